// SPDX-License-Identifier: MIT
// OP_CROSS_MODULATE: position modulation, ring modulation and the envelope on both, through the
// render core.
#include <gtest/gtest.h>

#include <vector>

#include "synth/patch_set.h"
#include "tests/synth_op_test_util.h"

namespace {

constexpr uint8_t TARGET = 3;
constexpr uint8_t MODULATOR = 5;

struct CrossModulation {
    float depth = 0;           // P0: 20 * P0 samples of movement per unit of modulator
    float depth_envelope = 0;  // P1
    float ring = 0;            // P2
    float ring_envelope = 0;   // P3
    float attack_ms = 0;       // P4
    float decay_ms = 0;        // P5
    float sustain = 1;         // P6
    float fall = 1;            // P7
    float level_envelope = 0;  // P8
    float level = 1;           // P9
    uint8_t modulator = MODULATOR;
};

PatchSetData cross_modulate(const CrossModulation& c) {
    return op_test::single_op(OP_CROSS_MODULATE, TARGET,
                              {c.depth, c.depth_envelope, c.ring, c.ring_envelope, c.attack_ms,
                               c.decay_ms, c.sustain, c.fall, c.level_envelope, c.level},
                              {c.modulator});
}

// n / 1000 at sample n: linear interpolation reads it back exactly as position / 1000.
std::vector<double> ramp(int length) {
    std::vector<double> r(length);
    for (int n = 0; n < length; ++n) r[n] = n / 1000.0;
    return r;
}

struct CrossModulateOpTest : op_test::OpFixture {};

TEST_F(CrossModulateOpTest, WithoutModulationTheSlotComesOutOneSampleEarlier) {
    const std::vector<double> source = {0.1, -0.2, 0.3, -0.4, 0.5, 0.6};
    fill(TARGET, source);
    fill(MODULATOR, {0.9, -0.9, 0.9, -0.9, 0.9, 0.9});
    render(cross_modulate({}));
    ASSERT_EQ(slot(TARGET).size(), source.size());
    for (size_t i = 0; i + 1 < source.size(); ++i) EXPECT_EQ(slot(TARGET)[i], source[i + 1]) << i;
    EXPECT_EQ(slot(TARGET).back(), 0.0);
}

TEST_F(CrossModulateOpTest, FullRingAmountMultipliesByTheModulator) {
    const std::vector<double> source = {0.1, -0.2, 0.3, -0.4, 0.5, 0.6};
    const std::vector<double> modulator = {0.5, -1.0, 0.25, 2.0};  // shorter: 0 beyond its end
    fill(TARGET, source);
    fill(MODULATOR, modulator);
    CrossModulation c;
    c.ring = 1;
    render(cross_modulate(c));
    for (size_t i = 0; i < source.size(); ++i) {
        const double next = i + 1 < source.size() ? source[i + 1] : 0.0;
        const double m = i < modulator.size() ? modulator[i] : 0.0;
        EXPECT_DOUBLE_EQ(slot(TARGET)[i], next * m) << i;
    }
}

// The read position advances by m * 20 * P0 * depth + 1 per sample, the depth set by the
// envelope amount P1 and a constant envelope (no attack or decay: the level is the sustain).
// With m = 0.25 and P0 = 0.25 the full depth moves the position by 2.25 per sample.
struct DepthCase {
    const char* name;
    float depth_envelope;
    float sustain;
    double depth;
};

const DepthCase DEPTH_CASES[] = {
    {"no_envelope_amount", 0.0f, 0.3f, 1.0},
    {"positive_amount_envelope_closed", 1.0f, 0.0f, 0.0},
    {"positive_amount_envelope_open", 1.0f, 1.0f, 1.0},
    {"half_positive_amount_closed", 0.5f, 0.0f, 0.5},
    {"negative_amount_envelope_open", -1.0f, 1.0f, 0.0},
    {"negative_amount_envelope_closed", -1.0f, 0.0f, 1.0},
    {"half_negative_amount_open", -0.5f, 1.0f, 0.5},
};

class CrossModulateDepth : public CrossModulateOpTest,
                           public ::testing::WithParamInterface<DepthCase> {};

TEST_P(CrossModulateDepth, ScalesThePositionStep) {
    const DepthCase& d = GetParam();
    fill(TARGET, ramp(1000));
    fill(MODULATOR, std::vector<double>(1000, 0.25));
    CrossModulation c;
    c.depth = 0.25f;
    c.depth_envelope = d.depth_envelope;
    c.sustain = d.sustain;
    c.level_envelope = 0;
    render(cross_modulate(c));
    const double step = 0.25 * 20 * 0.25 * d.depth + 1;
    for (int i = 0; i < 1000; ++i) {
        const double position = (i + 1) * step;
        const double expected = position <= 999 ? position / 1000 : 0.0;
        ASSERT_NEAR(slot(TARGET)[i], expected, 1e-12) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrossModulateDepth, ::testing::ValuesIn(DEPTH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrossModulateOpTest, NegativeModulatorPullsThePositionBackToSilence) {
    // A step of 1 - 2 = -1 per sample moves the position before the slot's start.
    fill(TARGET, ramp(100));
    fill(MODULATOR, std::vector<double>(100, -0.5));
    CrossModulation c;
    c.depth = 0.2f;  // m * 20 * P0 = -2.0000000298...
    render(cross_modulate(c));
    for (double s : slot(TARGET)) ASSERT_EQ(s, 0.0);
}

TEST_F(CrossModulateOpTest, EnvelopeShapesTheOutputLevelAndTheRingAmount) {
    // Attack 1 ms (44.1 samples), decay 2 ms to sustain 0.5, then a fall by 0.5 per 10000
    // samples; the envelope scales the level fully (P8 = 1) and opens the ring (P3 = 1).
    const int length = 400;
    std::vector<double> source(length, 0.5);
    std::vector<double> modulator(length);
    for (int n = 0; n < length; ++n) modulator[n] = (n % 2 == 0) ? 0.8 : -0.6;
    fill(TARGET, source);
    fill(MODULATOR, modulator);
    CrossModulation c;
    c.ring = 1;
    c.ring_envelope = 1;
    c.attack_ms = 1;
    c.decay_ms = 2;
    c.sustain = 0.5f;
    c.fall = 0.5f;
    c.level_envelope = 1;
    c.level = 0.8f;
    render(cross_modulate(c));
    for (int i = 0; i < length; ++i) {
        const double env = attack_decay_envelope(i, 44.1, 88.2, 0.5, 0.5);
        const double v = i + 1 < length ? 0.5 : 0.0;
        const double a = env;  // ring amount: P3 = 1, P2 = 1
        const double expected = (v * (1 - a) + a * v * modulator[i]) * env * double(0.8f);
        ASSERT_NEAR(slot(TARGET)[i], expected, 1e-12) << "sample " << i;
    }
}

TEST_F(CrossModulateOpTest, EmptyModulatorLeavesThePlainShift) {
    CrossModulation c;
    c.depth = 3;
    c.modulator = 12;  // never rendered: m = 0 throughout, so the position does not move
    fill(TARGET, {0.25, 0.5, 0.75});
    render(cross_modulate(c));
    EXPECT_EQ(slot(TARGET), (std::vector<double>{0.5, 0.75, 0}));
    // The ring at full amount multiplies by m = 0.
    c.ring = 1;
    fill(TARGET, {0.25, 0.5, 0.75});
    render(cross_modulate(c));
    EXPECT_EQ(slot(TARGET), (std::vector<double>{0, 0, 0}));
}

}  // namespace
