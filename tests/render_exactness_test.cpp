// SPDX-License-Identifier: MIT
// The fast paths of the render engine against the plain per-sample rules they replace: every
// sample must be the same double, bit for bit, not merely close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "data/patch_set_builder.h"
#include "synth/engine_state.h"
#include "synth/op_data.h"
#include "synth/ops.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

// A deterministic signal with both signs, silence, full-scale peaks and values past full scale.
std::vector<double> test_signal(int32_t length) {
    std::vector<double> v(static_cast<size_t>(length));
    uint32_t state = 12345;
    for (int32_t i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        const double r = (static_cast<int32_t>(state >> 8) - (1 << 23)) / double(1 << 23);
        v[static_cast<size_t>(i)] = (i % 97 < 5) ? 0.0 : (i % 211 == 0 ? 1.7 * r : r);
    }
    return v;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RenderExactness, WalkStepsUpExactlyWhenTheDrawIsAboveHalfRange) {
    // Every draw the generator can give: the integer threshold against the division it replaces.
    for (int r = 0; r <= 32767; ++r) ASSERT_EQ(r >= WALK_UP_FROM, r / 32767.0 > 0.5) << r;
}

struct EqualizerCase {
    int32_t length;
    float gains[10];
};

TEST(RenderExactness, EqualizerBlocksMatchThePlainSum) {
    // Slots shorter than the filter, lengths around the 16-sample blocks and the 128-sample edges,
    // flat and strongly shaped bands (gain 0 removes a band, high gains clip); the blocks as the
    // build's target compiles them and, where the CPU has it, in AVX2.
    const EqualizerCase cases[] = {
        {0, {200, 200, 200, 200, 200, 200, 200, 200, 200, 200}},
        {1, {150, 190, 200, 205, 205, 200, 195, 190, 180, 170}},
        {200, {0, 100, 170, 195, 200, 205, 205, 200, 195, 180}},
        {256, {210, 210, 205, 200, 195, 190, 185, 180, 170, 160}},
        {257, {180, 200, 205, 200, 200, 200, 200, 198, 195, 190}},
        {273, {255, 0, 255, 0, 255, 0, 255, 0, 255, 0}},
        {4099, {150, 190, 200, 205, 205, 200, 195, 190, 180, 170}},
        {4112, {260, 240, 230, 220, 210, 210, 220, 230, 240, 260}},
    };
    for (const EqualizerCase& c : cases) {
        SCOPED_TRACE(c.length);
        auto bank = std::make_unique<SampleBank>();
        auto engine = std::make_unique<EngineState>();
        auto op = std::make_unique<OpData>();
        auto work = std::make_unique<OpWork>();
        op->code = OP_EQUALIZER;
        op->target = 5;
        Equalizer eq;
        for (int j = 0; j < 10; ++j) eq.band[j] = c.gains[j];
        op->params = eq;
        bank->slots[5] = test_signal(c.length);
        OpRun run{*op, *engine, *bank, *work};
        setup_equalizer(run);
        run.len = c.length;

        const std::vector<double>& source = bank->slots[5];
        for (const bool avx2 : {false, true}) {
            if (avx2 && !equalizer_has_avx2()) continue;
            SCOPED_TRACE(avx2 ? "avx2" : "plain target");
            std::vector<double> fast(static_cast<size_t>(c.length), -9.0);
            render_equalizer_on(run, fast.data(), avx2);
            int mismatches = 0;
            for (int32_t i = 0; i < c.length; ++i) {
                const double plain = std::clamp(
                    equalizer_sum(source, work_of<EqualizerWork>(*work).taps, i), -1.0, 1.0);
                if (!same_bits(fast[static_cast<size_t>(i)], plain)) ++mismatches;
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

TEST(RenderExactness, CombReverbWithHelperThreadsMatchesTheSampleRule) {
    // The modulation computed ahead in blocks of 2048 on one to six helpers, against the
    // per-sample rule: lengths inside one block, on a block edge and past it, and a write
    // position that wraps during the op.
    PatchSetBuilder b;
    b.comb_reverb(6, {29, 35, 41, 300, 10, 0.7f, 0.3f, 50, 0.3f});
    const PatchSetData set = b.take();
    for (int32_t length : {1500, 4096, 6001}) {
        SCOPED_TRACE(length);
        auto reference = std::make_unique<SampleBank>();
        reference->slots[6] = test_signal(length);
        auto plain = std::make_unique<EngineState>();
        plain->delay_write_pos = 88000;
        render_patch_set(set.view(), *reference, *plain);
        for (int helpers : {1, 2, 3, 6}) {
            SCOPED_TRACE(helpers);
            auto bank = std::make_unique<SampleBank>();
            bank->slots[6] = test_signal(length);
            auto engine = std::make_unique<EngineState>();
            engine->delay_write_pos = 88000;
            engine->helper_threads = helpers;
            render_patch_set(set.view(), *bank, *engine);
            ASSERT_EQ(bank->slots[6].size(), reference->slots[6].size());
            int mismatches = 0;
            for (size_t i = 0; i < bank->slots[6].size(); ++i)
                if (!same_bits(bank->slots[6][i], reference->slots[6][i])) ++mismatches;
            EXPECT_EQ(mismatches, 0);
            EXPECT_EQ(engine->delay_write_pos, plain->delay_write_pos);
        }
    }
}

}  // namespace
