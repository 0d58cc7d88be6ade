// SPDX-License-Identifier: MIT
// Curve oscillators, the gain envelope, the swept filter and the speed envelope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/patch_set_builder.h"
#include "synth/curves.h"
#include "tests/synth_op_test_util.h"
#include "tests/synth_reference.h"

namespace {

using op_test::OpFixture;
using op_test::single_op;

using Points = std::vector<std::pair<float, float>>;

void append_points(PatchSetData& d, const Points& points) {
    for (auto [x, y] : points) {
        d.floats.push_back(x);
        d.floats.push_back(y);
    }
}

// P0 duration, P1 amplitude, P2 blur width; B0 note, B1 point count; table 1.
PatchSetData curve_osc(uint8_t code, uint8_t slot, float seconds, float amplitude, float blur,
                       uint8_t note, const Points& points) {
    PatchSetData d = single_op(code, slot, {seconds, amplitude, blur},
                               {note, static_cast<uint8_t>(points.size())});
    append_points(d, points);
    return d;
}

// P0; B0 (no effect), B1 point count; table 1.
PatchSetData speed_envelope(uint8_t slot, float speed, const Points& points) {
    PatchSetData d = single_op(0x18, slot, {speed}, {0, static_cast<uint8_t>(points.size())});
    append_points(d, points);
    return d;
}

// The points as the op reads them: single-precision values widened to double.
reference::Points widened(const Points& points) {
    reference::Points t;
    for (auto [x, y] : points) t.emplace_back(x, y);
    return t;
}

std::vector<double> test_signal(int length) {
    std::vector<double> v(length);
    for (int i = 0; i < length; ++i) v[i] = 0.9 * std::sin(0.05 * i) + 0.05 * std::cos(1.3 * i);
    return v;
}

// --- curve oscillators ---------------------------------------------------------------------

TEST_F(OpFixture, LinearCurveOscillatorWithARisingLineIsASawtooth) {
    render(curve_osc(0x8A, 3, 0.05f, 0.8f, 0, 45, {{0, -1}, {1, 1}}));
    const std::vector<double> phases = op_test::pitched_phases(45, 2205);
    ASSERT_EQ(slot(3).size(), phases.size());
    for (size_t i = 0; i < phases.size(); ++i)
        ASSERT_NEAR(slot(3)[i], static_cast<double>(0.8f) * (2 * phases[i] - 1), 1e-12) << i;
}

TEST_F(OpFixture, StepCurveOscillatorIsASquareHighThroughHalfACycle) {
    render(curve_osc(0x8B, 3, 0.05f, 1, 0, 69, {{0, 1}, {0.5f, -1}}));
    const std::vector<double> phases = op_test::pitched_phases(69, 2205);
    ASSERT_EQ(slot(3).size(), phases.size());
    for (size_t i = 0; i < phases.size(); ++i)
        ASSERT_EQ(slot(3)[i], phases[i] <= 0.5 ? 1.0 : -1.0) << i;
}

TEST_F(OpFixture, BlurredCurveOscillatorWithoutWidthEqualsTheLinearOne) {
    const Points points = {{0, 0.2f}, {0.3f, -0.9f}, {0.7f, 0.6f}, {1, 0.2f}};
    PatchSetData d = curve_osc(0x8A, 3, 0.05f, 0.7f, 0, 52, points);
    const PatchSetData blur = curve_osc(0x8D, 4, 0.05f, 0.7f, 0, 52, points);
    d.ops.push_back(blur.ops[0]);
    d.slots.push_back(blur.slots[0]);
    d.floats.insert(d.floats.end(), blur.floats.begin(), blur.floats.end());
    d.bytes.insert(d.bytes.end(), blur.bytes.begin(), blur.bytes.end());
    render(d);
    ASSERT_EQ(slot(3).size(), slot(4).size());
    for (size_t i = 0; i < slot(3).size(); ++i) ASSERT_NEAR(slot(3)[i], slot(4)[i], 1e-12) << i;
}

struct OscCase {
    uint8_t code;
    float blur;
};

class CurveOscillators : public OpFixture, public ::testing::WithParamInterface<OscCase> {};

TEST_P(CurveOscillators, ReadTheirLookupOfTable1AtThePitchedPhase) {
    const OscCase& c = GetParam();
    const Points points = {{0, 0.3f}, {0.25f, -0.8f}, {0.5f, 0.1f}, {0.8f, 0.9f}, {1, -0.4f}};
    render(curve_osc(c.code, 3, 0.05f, 1.5f, c.blur, 60, points));
    const reference::Points t = widened(points);
    const std::vector<double> phases = op_test::pitched_phases(60, slot_length(bank, 3));
    ASSERT_EQ(slot(3).size(), 2205u);
    for (size_t i = 0; i < phases.size(); ++i) {
        double v = 0;
        switch (c.code) {
        case 0x8A: v = reference::linear(t, phases[i]); break;
        case 0x8B: v = reference::step(t, phases[i]); break;
        case 0x8C: v = reference::smooth(t, phases[i]); break;
        default: v = reference::blur(t, phases[i], double(c.blur)); break;
        }
        ASSERT_NEAR(slot(3)[i], 1.5 * v, 1e-12) << i;
    }
    // The first sample reads the table at phase 0.
    EXPECT_NEAR(slot(3)[0], 1.5 * (c.code == 0x8D ? reference::blur(t, 0, c.blur) : 0.3f), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurveOscillators,
                         ::testing::Values(OscCase{0x8A, 0}, OscCase{0x8B, 0}, OscCase{0x8C, 0},
                                           OscCase{0x8D, 0}, OscCase{0x8D, 0.2f}));

TEST_F(OpFixture, SmoothCurveOscillatorOfTwoPointsIsAStep) {
    render(curve_osc(0x8C, 3, 0.05f, 1, 0, 57, {{0, -1}, {0.5f, 1}}));
    const std::vector<double> phases = op_test::pitched_phases(57, 2205);
    ASSERT_EQ(slot(3).size(), phases.size());
    for (size_t i = 0; i < phases.size(); ++i)
        ASSERT_EQ(slot(3)[i], phases[i] <= 0.5 ? -1.0 : 1.0) << i;
}

// --- gain envelope -------------------------------------------------------------------------

struct GainCase {
    float decades;
    Table shape;
    double (*gain)(double t);  // expected factor at relative position t
};

const GainCase GAIN_CASES[] = {
    {1, {{0, 1}, {1, 1}}, [](double) { return 1.0; }},
    {2, {{0, 1}, {1, 1}}, [](double) { return 10.0; }},
    {0, {{0, 1}, {1, 1}}, [](double) { return 0.1; }},
    {1, {{0, 0}, {1, 1}}, [](double t) { return t; }},
    {1, {{0, 1}, {0.5f, 0}, {1, 0}}, [](double t) { return t < 0.5 ? 1 - 2 * t : 0.0; }},
};

class GainEnvelopeCases : public OpFixture, public ::testing::WithParamInterface<GainCase> {};

TEST_P(GainEnvelopeCases, ScaleTheSlotAcrossItsLengthAndClip) {
    const GainCase& c = GetParam();
    std::vector<double> input = test_signal(1000);
    input[10] = 1.7;
    input[20] = -3;
    fill(4, input);
    PatchSetBuilder b;
    b.gain_envelope(4, {c.decades, c.shape});
    render(b.take());
    ASSERT_EQ(slot(4).size(), input.size());
    for (int i = 0; i < 1000; ++i) {
        const double expected = std::clamp(input[i] * c.gain(i / 1000.0), -1.0, 1.0);
        ASSERT_NEAR(slot(4)[i], expected, 1e-12) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GainEnvelopeCases, ::testing::ValuesIn(GAIN_CASES));

// --- swept filter --------------------------------------------------------------------------

struct SweepCase {
    uint8_t mode;
    bool highpass;
};

class SweptFilterModes : public OpFixture, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweptFilterModes, FlatTablesFilterAtAFixedCutoff) {
    // Table 1 at 0.5: cut-off 0.5^4 = 0.0625 of Nyquist; table 2 at 0: no resonance.
    const SweepCase& c = GetParam();
    const std::vector<double> input = test_signal(3000);
    fill(5, input);
    PatchSetBuilder b;
    b.swept_filter(5, {c.mode, {{0, 0.5f}, {1, 0.5f}}, {{0, 0}, {1, 0}}});
    render(b.take());
    EngineState reference;
    reset_engine_for_op(reference);
    ASSERT_EQ(slot(5).size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        const double y = c.highpass ? highpass_step(reference, 0, input[i], 0.0625, 0)
                                    : lowpass_step(reference, 0, input[i], 0.0625, 0);
        ASSERT_NEAR(slot(5)[i], std::clamp(y, -1.0, 1.0), 1e-12) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SweptFilterModes,
                         ::testing::Values(SweepCase{0, false}, SweepCase{1, true},
                                           SweepCase{200, true}));

TEST_F(OpFixture, SweptFilterFollowsItsTablesAcrossTheSlot) {
    // Cut-off falling from full band to nothing: white noise passes at the start and dies out.
    fill(5, op_test::noise_from_seed_zero(44100));
    PatchSetBuilder b;
    b.swept_filter(5, {0, {{0, 1}, {1, 0}}, {{0, 0.2f}, {1, 0.2f}}});
    render(b.take());
    const double start = op_test::rms(slot(5), 0, 4410);
    const double end = op_test::rms(slot(5), 39690, 44100);
    EXPECT_GT(start, 0.4);
    EXPECT_LT(end, 0.1 * start);
}

TEST_F(OpFixture, SweptLowpassShutToZeroHoldsInsteadOfRunningAway) {
    // A 100 Hz sine under a lowpass at 0.5^4 of Nyquist that shuts at once half-way through:
    // from there on the output holds the value it had reached, instead of running off to ±1.
    const int length = 20000;
    std::vector<double> input(length);
    for (int n = 0; n < length; ++n)
        input[n] = 0.8 * std::sin(2 * 3.14159265358979 * 100 * n / 44100);
    fill(5, input);
    PatchSetBuilder b;
    b.swept_filter(5, {0, {{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}, {1, 0}}, {{0, 0.2f}, {1, 0.2f}}});
    render(b.take());
    ASSERT_EQ(slot(5).size(), input.size());
    const double held = slot(5)[length / 2];  // t = 0.5 is the last sample at the open cut-off
    EXPECT_GT(std::fabs(held), 0.01);
    EXPECT_LT(std::fabs(held), 0.9);
    for (int n = length / 2 + 1; n < length; ++n) ASSERT_EQ(slot(5)[n], held) << n;
}

TEST_F(OpFixture, SweptFilterOutputIsClippedEvenWhenUnstable) {
    fill(5, test_signal(20000));
    PatchSetBuilder b;
    b.swept_filter(5, {0, {{0, 0.7f}, {1, 0.7f}}, {{0, 1.2f}, {1, 1.2f}}});
    render(b.take());
    EXPECT_EQ(op_test::peak(slot(5)), 1.0);
}

// --- speed envelope ------------------------------------------------------------------------

TEST_F(OpFixture, SpeedEnvelopeAtZeroCopiesTheSlotClipped) {
    std::vector<double> input = test_signal(500);
    input[7] = 2.5;
    input[499] = -1.5;
    fill(6, input);
    render(speed_envelope(6, 0, {{0, 0.3f}, {1, -4}}));
    ASSERT_EQ(slot(6).size(), input.size());
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(slot(6)[i], std::clamp(input[i], -1.0, 1.0)) << i;
}

TEST_F(OpFixture, SpeedEnvelopeAtHalfSpeedStretchesTheStartAndDropsTheEnd) {
    const std::vector<double> input = test_signal(400);
    fill(6, input);
    render(speed_envelope(6, -0.5f, {{0, 1}, {1, 1}}));
    ASSERT_EQ(slot(6).size(), 400u);
    for (int m = 0; m < 200; ++m) {
        ASSERT_DOUBLE_EQ(slot(6)[2 * m], input[m]) << m;
        ASSERT_NEAR(slot(6)[2 * m + 1], (input[m] + input[m + 1]) / 2, 1e-12) << m;
    }
}

TEST_F(OpFixture, SpeedEnvelopeAtDoubleSpeedEndsInSilence) {
    const std::vector<double> input = test_signal(300);
    fill(6, input);
    render(speed_envelope(6, 1, {{0, 1}, {1, 1}}));
    ASSERT_EQ(slot(6).size(), 300u);
    for (int i = 0; i < 150; ++i) ASSERT_DOUBLE_EQ(slot(6)[i], input[2 * i]) << i;
    for (int i = 150; i < 300; ++i) ASSERT_EQ(slot(6)[i], 0.0) << i;
}

TEST_F(OpFixture, SpeedEnvelopeRunningBackwardsFallsSilentBelowZero) {
    fill(6, test_signal(100));
    render(speed_envelope(6, -2, {{0, 1}, {1, 1}}));  // speed -1 from position 0
    ASSERT_EQ(slot(6).size(), 100u);
    EXPECT_DOUBLE_EQ(slot(6)[0], test_signal(100)[0]);
    for (int i = 1; i < 100; ++i) ASSERT_EQ(slot(6)[i], 0.0) << i;
}

TEST_F(OpFixture, SpeedEnvelopeSpeedFollowsTable1) {
    // Speed 1 + 1 * table(t), the table rising 0 -> 1: the read position is the running sum.
    const std::vector<double> input = test_signal(1000);
    fill(6, input);
    render(speed_envelope(6, 1, {{0, 0}, {1, 1}}));
    ASSERT_EQ(slot(6).size(), 1000u);
    double position = 0;
    for (int i = 0; i < 1000; ++i) {
        double expected = 0;
        if (position <= 999) {
            const int k = static_cast<int>(std::floor(position));
            const double f = position - k;
            expected = k == 999 ? input[999] : (1 - f) * input[k] + f * input[k + 1];
        }
        ASSERT_NEAR(slot(6)[i], expected, 1e-12) << i;
        position += 1 + i / 1000.0;
    }
}

// The read position moves as (position + 1) + P0 * speed. With a step of 1.03 (P0 0.1, speed
// 0.3) that sum rounds differently from position + (1 + P0 * speed) in the last bits, and the
// samples read there differ: every sample must be the one the first grouping reads.
TEST_F(OpFixture, SpeedEnvelopeAddsOneToThePositionThenTheSpeedStep) {
    const std::vector<double> input = test_signal(3000);
    fill(6, input);
    SampleBank before;
    before.slots[6] = input;
    render(speed_envelope(6, 0.1f, {{0, 0.3f}, {1, 0.3f}}));
    ASSERT_EQ(slot(6).size(), input.size());
    const double step = static_cast<double>(0.1f) * static_cast<double>(0.3f);
    double position = 0;  // as the op groups it
    double summed = 0;    // with the step's sum added at once
    int differing = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        const double expected = std::clamp(slot_read_linear(before, 6, position), -1.0, 1.0);
        ASSERT_EQ(slot(6)[i], expected) << i;
        if (std::clamp(slot_read_linear(before, 6, summed), -1.0, 1.0) != expected) ++differing;
        position = position + 1 + step;
        summed += 1 + step;
    }
    EXPECT_GT(differing, 0);  // the parameter set tells the two groupings apart
}

}  // namespace
