// SPDX-License-Identifier: MIT
// Reverse, crop, invert and normalise.
#include <gtest/gtest.h>

#include <vector>

#include "tests/synth_op_test_util.h"

namespace {

using op_test::OpFixture;
using op_test::single_op;

constexpr uint8_t REVERSE = 0x1B;
constexpr uint8_t CROP = 0x1D;
constexpr uint8_t INVERT = 0x5A;
constexpr uint8_t NORMALISE = 0x5C;

const std::vector<double> SAMPLES = {0.1, -0.2, 0.3, -0.4, 0.5, 0.6, -0.7, 0.8, 0.05, -0.9};

// One patch set of several ops on the same slot, each reading what the previous one committed.
PatchSetData ops_on_slot(uint8_t slot, std::vector<uint8_t> codes) {
    PatchSetData d;
    d.ops = std::move(codes);
    d.slots.assign(d.ops.size(), slot);
    return d;
}

TEST_F(OpFixture, ReverseRunsTheSlotBackwards) {
    fill(3, SAMPLES);
    render(single_op(REVERSE, 3));
    EXPECT_EQ(slot(3), std::vector<double>(SAMPLES.rbegin(), SAMPLES.rend()));
}

TEST_F(OpFixture, InvertNegatesEverySample) {
    fill(3, SAMPLES);
    render(single_op(INVERT, 3));
    ASSERT_EQ(slot(3).size(), SAMPLES.size());
    for (size_t i = 0; i < SAMPLES.size(); ++i) EXPECT_EQ(slot(3)[i], -SAMPLES[i]);
}

class EditTwice : public OpFixture, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(EditTwice, RestoresTheSlot) {
    fill(3, SAMPLES);
    render(ops_on_slot(3, {GetParam(), GetParam()}));
    EXPECT_EQ(slot(3), SAMPLES);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditTwice, ::testing::Values(REVERSE, INVERT));

struct CropCase {
    int32_t first;
    int32_t last;
    std::vector<double> expected;
};

const CropCase CROP_CASES[] = {
    {0, 9, SAMPLES},
    {4, 4, {0.5}},
    {0, 0, {0.1}},
    {9, 9, {-0.9}},
    {2, 5, {0.3, -0.4, 0.5, 0.6}},
    // A range reaching past the slot reads silence there instead of past the buffer.
    {8, 11, {0.05, -0.9, 0, 0}},
};

class CropRanges : public OpFixture, public ::testing::WithParamInterface<CropCase> {};

TEST_P(CropRanges, KeepTheInclusiveRange) {
    const CropCase& c = GetParam();
    fill(3, SAMPLES);
    render(single_op(CROP, 3, {}, {}, {c.first, c.last}));
    EXPECT_EQ(slot(3), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CropRanges, ::testing::ValuesIn(CROP_CASES));

TEST_F(OpFixture, CropTakesItsTwoIntsInOrderFromTheIntStream) {
    fill(3, SAMPLES);
    fill(4, SAMPLES);
    PatchSetData d = ops_on_slot(3, {CROP, CROP});
    d.slots[1] = 4;
    d.ints = {1, 3, 6, 7};
    render(d);
    EXPECT_EQ(slot(3), (std::vector<double>{-0.2, 0.3, -0.4}));
    EXPECT_EQ(slot(4), (std::vector<double>{-0.7, 0.8}));
}

struct NormaliseCase {
    std::vector<double> input;
    std::vector<double> expected;
};

const NormaliseCase NORMALISE_CASES[] = {
    {{0.25, -0.125, 0.0625}, {1, -0.5, 0.25}},
    {{0.1, -0.5, 0.25}, {0.2, -1, 0.5}},  // a negative peak becomes -1
    {{2.0, -4.0}, {0.5, -1}},             // also scales down
    {{0, 0, 0}, {0, 0, 0}},               // silent: gain 0
    {{}, {}},
};

class NormaliseCases : public OpFixture, public ::testing::WithParamInterface<NormaliseCase> {};

TEST_P(NormaliseCases, ScaleThePeakToFullLevel) {
    const NormaliseCase& c = GetParam();
    fill(3, c.input);
    render(single_op(NORMALISE, 3));
    EXPECT_EQ(slot(3), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormaliseCases, ::testing::ValuesIn(NORMALISE_CASES));

}  // namespace
