// SPDX-License-Identifier: MIT
// The render core: length rules, commit, OP_FREE, the scratch slot, and the shared helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "data/patch_set_builder.h"
#include "synth/engine_state.h"
#include "synth/render.h"
#include "synth/sample_bank.h"
#include "synth_op_test_util.h"

namespace {

using op_test::single_op;
using RenderFixture = op_test::OpFixture;

TEST_F(RenderFixture, DurationOpsTakeTheirLengthFromTheFirstParameter) {
    // 1.3 as a float is 1.2999999523..., so the length is 57329, not 57330.
    render(single_op(0x83, 3, {1.3f, 0.5f, 0.5f, 1.0f}, {57}));
    EXPECT_EQ(slot_length(bank, 3), 57329);
    render(single_op(0x05, 4, {0.5f, 0.5f, 0.5f, 1.0f}, {0}));
    EXPECT_EQ(slot_length(bank, 4), 22050);
}

TEST_F(RenderFixture, SequenceLengthFollowsRowsTicksAndTempo) {
    std::vector<uint8_t> bytes = {2, 16, 6};
    bytes.resize(3 + 16 * 2 * 5, 0);
    render(single_op(0x07, 9, {}, bytes, {120}));
    EXPECT_EQ(slot_length(bank, 9), 88200);  // 16 rows of 5512.5 samples
    bytes = {5, 16, 12};
    bytes.resize(3 + 16 * 5 * 5, 0);
    render(single_op(0x07, 7, {}, bytes, {108}));
    EXPECT_EQ(slot_length(bank, 7), 196000);  // 16 rows of 12250 samples
}

TEST_F(RenderFixture, CopyMixAndCropLengths) {
    fill(2, std::vector<double>(100, 0.5));
    fill(3, std::vector<double>(40, 0.25));
    render(single_op(0x08, 5, {}, {2}));
    EXPECT_EQ(slot_length(bank, 5), 100);
    render(single_op(0x09, 6, std::vector<float>(8, 1.0f), {3, 0, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slot_length(bank, 6), 100);
    render(single_op(0x09, 6, std::vector<float>(8, 1.0f), {0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slot_length(bank, 6), 0);  // no source: an empty result
    render(single_op(0x1D, 2, {}, {}, {10, 29}));
    EXPECT_EQ(slot_length(bank, 2), 20);
}

TEST_F(RenderFixture, ZeroLengthOpConsumesItsDataAndEmptiesItsSlot) {
    // A zero-duration sine, then an op whose data follows in the same streams.
    PatchSetData d;
    d.ops = {0x81, 0x08};
    d.slots = {3, 5};
    d.floats = {0.0f, 0.5f, 0.5f, 1.0f};
    d.bytes = {57, 2};
    fill(3, std::vector<double>(50, 1.0));
    fill(2, std::vector<double>(7, 1.0));
    render(d);
    EXPECT_EQ(slot_length(bank, 3), 0);
    EXPECT_EQ(slot_length(bank, 5), 7);  // the copy read its byte after the sine's
}

TEST_F(RenderFixture, FreeReleasesAFullSlotAndIgnoresAnEmptyOne) {
    fill(4, std::vector<double>(10, 1.0));
    PatchSetData d;
    d.ops = {0x1F, 0x1F};
    d.slots = {4, 5};
    render(d);
    EXPECT_EQ(slot_length(bank, 4), 0);
    EXPECT_EQ(slot_length(bank, 5), 0);
}

TEST_F(RenderFixture, OpWithoutRuleRendersSilenceAtTheTargetLength) {
    fill(8, std::vector<double>(33, 0.9));
    render(single_op(0x1C, 8));  // index 28 reads nothing
    ASSERT_EQ(slot_length(bank, 8), 33);
    for (double v : bank.slots[8]) EXPECT_EQ(v, 0.0);
}

TEST_F(RenderFixture, ScratchSlotIsEmptyAfterACallAndTheWritePositionRunsOn) {
    engine.delay_write_pos = 89990;
    render(single_op(0x83, 3, {0.001f, 0.5f, 0.5f, 1.0f}, {57}));  // 44 samples
    EXPECT_EQ(slot_length(bank, SCRATCH_SLOT), 0);
    EXPECT_EQ(engine.delay_write_pos, (89990 + 44) % 90000);
    EXPECT_TRUE(engine.delay.empty());  // delay lines live only during a call
}

TEST_F(RenderFixture, IdenticalOpsRenderIdenticalSamplesWhateverRanBefore) {
    PatchSetData d;
    d.ops = {0x05, 0x05};
    d.slots = {3, 4};
    d.floats = {0.01f, 0.5f, 0.5f, 1.0f, 0.01f, 0.5f, 0.5f, 1.0f};
    d.bytes = {0, 0};
    render(d);
    EXPECT_EQ(bank.slots[3], bank.slots[4]);
}

TEST(RenderHelpers, NoteFrequency) {
    EXPECT_DOUBLE_EQ(note_frequency(57), 440.0);
    EXPECT_DOUBLE_EQ(note_frequency(69), 880.0);
    EXPECT_NEAR(note_frequency(24), 65.406, 1e-3);
}

TEST(RenderHelpers, AttackDecayEnvelope) {
    struct Case {
        double t, a, d, s, r, expected;
    } cases[] = {
        {-1, 10, 10, 0.5, 0.5, 0},       {0, 0, 10, 0.5, 0.5, 1},      {5, 10, 10, 0.5, 0.5, 0.5},
        {10, 10, 10, 0.5, 0.5, 1},       {15, 10, 10, 0.5, 0.5, 0.75}, {20, 10, 10, 0.5, 0.5, 0.5},
        {10020, 10, 10, 0.5, 0.5, 0.25}, {0, 0, 0, 0.3, 0.5, 0.3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(attack_decay_envelope(c.t, c.a, c.d, c.s, c.r), c.expected, 1e-12) << c.t;
}

TEST(RenderHelpers, SlotReadLinear) {
    SampleBank bank;
    bank.slots[1] = {0.0, 1.0, -1.0, 0.5};
    struct Case {
        double p, expected;
    } cases[] = {{-0.1, 0},         {0, 0},   {0.5, 0.5}, {1.25, 0.5}, {3, 0.5},
                 {3.0 - 1e-9, 0.5}, {3.5, 0}, {100, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(slot_read_linear(bank, 1, c.p), c.expected, 1e-6) << c.p;
    EXPECT_EQ(slot_read_linear(bank, 2, 0), 0);  // an empty slot is silence
}

}  // namespace
