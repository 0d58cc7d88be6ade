// SPDX-License-Identifier: MIT
// Render calls and slot moves split over worker threads: the bank and the write position must end
// exactly as when the calls run one after another, whatever reads which slot.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "data/patch_set_builder.h"
#include "synth/engine_state.h"
#include "synth/render.h"
#include "synth/render_graph.h"
#include "synth/sample_bank.h"

namespace {

// Appends one op with its floats and bytes as they are read.
void raw_op(PatchSetData& d, uint8_t code, uint8_t slot, std::vector<float> floats,
            std::vector<uint8_t> bytes) {
    d.ops.push_back(code);
    d.slots.push_back(slot);
    d.floats.insert(d.floats.end(), floats.begin(), floats.end());
    d.bytes.insert(d.bytes.end(), bytes.begin(), bytes.end());
}

constexpr float SECONDS = 0.05f;

// Two sources, a delay-line effect on one, and every op kind that reads other slots: mix,
// cross-modulation, copy, a sequence; a free, a reverse, a normalise; moves in between.
struct Program {
    std::vector<PatchSetData> sets;
    std::vector<RenderStep> steps;
};

Program cross_reading_program() {
    Program p;
    {
        PatchSetBuilder b;
        b.comb_reverb(3, {20, 25, 30, 300, 5, 0.8f, 0.2f, 20, 0.5f});  // on an empty slot: LEN 0
        b.shaped_noise(3, {SECONDS, 0.5f, 0.5f, 0.8f, 48});
        b.shaped_sine(OP_SHAPED_SINE, 4, {SECONDS * 1.5f, 0.6f, 0.4f, 0.7f, 60});
        b.comb_reverb(3, {20, 25, 30, 300, 5, 0.8f, 0.2f, 20, 0.5f});
        b.ensemble(4, {1, 2, 0.2f, 0.5f, 0.1f, 0.4f, 3});
        PatchSetData d = b.take();
        raw_op(d, OP_MIX, 5, {0.5f, 0.25f, 0, 0, 0, 0, 0, 0}, {3, 4, 0, 0, 0, 0, 0, 0});
        raw_op(d, OP_CROSS_MODULATE, 4, {0.3f, 0.5f, 0.4f, 0.5f, 2, 10, 0.5f, 0.9f, 0.5f, 1}, {3});
        raw_op(d, OP_FREE, 3, {}, {});
        raw_op(d, OP_REVERSE, 5, {}, {});
        p.sets.push_back(std::move(d));
    }
    {
        PatchSetBuilder b;
        b.copy(6, 12);
        b.ring_reverb(4, {0.6f, 0.9f, 0.4f, 0.5f, 300, 0.4f, 1});
        b.sequence(8, 2, 6, 120, {"C-4 4 50  | G-4 6 30", "--- . ..  | C-5 12 40"});
        PatchSetData d = b.take();
        raw_op(d, OP_NORMALISE, 6, {}, {});
        raw_op(d, OP_INVERT, 12, {}, {});
        p.sets.push_back(std::move(d));
    }
    p.steps = {{p.sets[0].view(), 5, 12}, {p.sets[1].view(), 4, 13}};
    return p;
}

void render_in_order(const Program& p, SampleBank& bank, EngineState& engine) {
    for (const RenderStep& s : p.steps) {
        render_patch_set(s.set, bank, engine);
        if (s.move_from != 0) move_slot(bank, s.move_from, s.move_to);
    }
}

bool same_bank(const SampleBank& a, const SampleBank& b) {
    for (int s = 0; s < BANK_SLOTS; ++s) {
        if (a.slots[s].size() != b.slots[s].size()) return false;
        if (!a.slots[s].empty() &&
            std::memcmp(a.slots[s].data(), b.slots[s].data(), a.slots[s].size() * sizeof(double)))
            return false;
    }
    return true;
}

bool step_counter(int step, void* context) {
    auto* order = static_cast<std::vector<int>*>(context);
    order->push_back(step);
    return true;
}

TEST(RenderGraph, ParallelRenderEqualsTheCallsInOrder) {
    const Program p = cross_reading_program();
    auto expected = std::make_unique<SampleBank>();
    auto sequential = std::make_unique<EngineState>();
    sequential->delay_write_pos = 89000;  // the write position wraps during the program
    render_in_order(p, *expected, *sequential);
    ASSERT_FALSE(expected->slots[12].empty());
    ASSERT_FALSE(expected->slots[13].empty());
    ASSERT_FALSE(expected->slots[8].empty());

    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        auto bank = std::make_unique<SampleBank>();
        auto engine = std::make_unique<EngineState>();
        engine->delay_write_pos = 89000;
        std::vector<int> reported;
        ASSERT_TRUE(render_steps_in_parallel(p.steps.data(), static_cast<int>(p.steps.size()),
                                             *bank, *engine, threads, step_counter, &reported));
        EXPECT_TRUE(same_bank(*bank, *expected));
        EXPECT_EQ(engine->delay_write_pos, sequential->delay_write_pos);
        EXPECT_EQ(reported, (std::vector<int>{0, 1}));
    }
}

TEST(RenderGraph, StartingBankContentIsReadAndKept) {
    // Slot 9 holds a sound before the program: an effect reads it, slot 10 keeps its own.
    PatchSetBuilder b;
    b.ensemble(9, {1, 2, 0.2f, 0.5f, 0.1f, 0.4f, 2});
    b.copy(11, 10);
    const PatchSetData d = b.take();
    const RenderStep step{d.view()};
    auto start = std::make_unique<SampleBank>();
    start->slots[9] = std::vector<double>(3000, 0.25);
    start->slots[10] = {0.5, -0.5, 0.125};

    auto expected = std::make_unique<SampleBank>(*start);
    auto sequential = std::make_unique<EngineState>();
    render_patch_set(step.set, *expected, *sequential);
    auto bank = std::make_unique<SampleBank>(*start);
    auto engine = std::make_unique<EngineState>();
    ASSERT_TRUE(render_steps_in_parallel(&step, 1, *bank, *engine, 4, nullptr, nullptr));
    EXPECT_TRUE(same_bank(*bank, *expected));
}

TEST(RenderGraph, StepsThatTouchTheScratchSlotAreLeftToTheSequentialRender) {
    // Each of these could see the scratch slot that the calls share; the bank stays as it was.
    PatchSetData copy_from_scratch;
    raw_op(copy_from_scratch, OP_COPY, 3, {}, {0});
    PatchSetData mix_outside_bank;
    raw_op(mix_outside_bank, OP_MIX, 3, {1, 1, 0, 0, 0, 0, 0, 0}, {2, 25, 0, 0, 0, 0, 0, 0});
    PatchSetData target_scratch;
    raw_op(target_scratch, OP_INVERT, 0, {}, {});
    PatchSetData harmless;
    raw_op(harmless, OP_INVERT, 2, {}, {});
    const RenderStep cases[] = {
        {copy_from_scratch.view()},
        {mix_outside_bank.view()},
        {target_scratch.view()},
        {harmless.view(), 2, SCRATCH_SLOT},
    };
    for (const RenderStep& step : cases) {
        auto bank = std::make_unique<SampleBank>();
        bank->slots[2] = {0.1, 0.2};
        auto engine = std::make_unique<EngineState>();
        EXPECT_FALSE(render_steps_in_parallel(&step, 1, *bank, *engine, 4, nullptr, nullptr));
        EXPECT_EQ(bank->slots[2], (std::vector<double>{0.1, 0.2}));
    }
}

}  // namespace
