// SPDX-License-Identifier: MIT
// Shared engine primitives: the generator, the two-pole filters, delay lines and the modulated comb.
#include <gtest/gtest.h>

#include <cmath>

#include "synth/engine_state.h"
#include "tests/synth_reference.h"

namespace {

struct EngineFixture : ::testing::Test {
    EngineState engine;
    void SetUp() override {
        allocate_delay_lines(engine);
        reset_engine_for_op(engine);
    }
};

TEST_F(EngineFixture, GeneratorRestartsOneFixedSequenceFromSeedZero) {
    // The classic 15-bit LCG from seed 0.
    const int expected[] = {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285};
    for (int value : expected) EXPECT_EQ(engine_rand(engine), value);
    engine_srand(engine, 0);
    EXPECT_EQ(engine_rand(engine), 38);
}

TEST_F(EngineFixture, GeneratorStaysWithin15Bits) {
    for (int k = 0; k < 100000; ++k) {
        const int r = engine_rand(engine);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

struct FilterCase {
    double cutoff;
    double resonance;
};

class FilterSettling : public ::testing::TestWithParam<FilterCase> {};

// A constant settles to itself through the lowpass and to 0 through the highpass; an alternating
// signal the other way round.
TEST_P(FilterSettling, ConstantAndNyquistSettle) {
    const auto [cutoff, resonance] = GetParam();
    EngineState e;
    double lp = 0, hp = 0, lp_alt = 0, hp_alt = 0;
    for (int k = 0; k < 200000; ++k) {
        const double alt = (k % 2 == 0) ? 1.0 : -1.0;
        lp = lowpass_step(e, 0, 1.0, cutoff, resonance);
        hp = highpass_step(e, 1, 1.0, cutoff, resonance);
        lp_alt = lowpass_step(e, 2, alt, cutoff, resonance);
        hp_alt = highpass_step(e, 3, alt, cutoff, resonance);
        if (k % 2 == 0) hp_alt = std::fabs(hp_alt);
    }
    EXPECT_NEAR(lp, 1.0, 1e-6);
    EXPECT_NEAR(hp, 0.0, 1e-6);
    EXPECT_NEAR(lp_alt, 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(hp_alt), 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(CutoffsAndResonances, FilterSettling,
                         ::testing::Values(FilterCase{0.01, 0}, FilterCase{0.1, 0.5},
                                           FilterCase{0.5, 0}, FilterCase{0.9, 0.9},
                                           FilterCase{0.3, 0.99}));

// The first outputs for a unit step from a silent history, worked out from the filter equations
// at a cut-off of 0.5 (d = 0.25, so k = t = tan(pi / 4) = 1 and the y1 terms vanish):
//   g = 1 / (2 + q), q = (1 - r) sqrt2, with sqrt2 = 1.4142135623;
//   lowpass  y0 = g, y1 = 3g, y2 = 4g - g (2 - q) y0;
//   highpass y0 = g, y1 = -g, y2 = -g (2 - q) y0.
// (tan of the engine's pi / 4 is 1 to within a few units of the last place.)
struct StepCase {
    const char* name;
    bool highpass;
    double resonance;
};

class FilterStepResponse : public ::testing::TestWithParam<StepCase> {};

TEST_P(FilterStepResponse, FollowsTheEquationsAtAQuarterOfTheSampleRate) {
    const StepCase& c = GetParam();
    const double q = (1 - c.resonance) * 1.4142135623;
    const double g = 1 / (2 + q);
    const double expected[3] = {g, c.highpass ? -g : 3 * g,
                                c.highpass ? -g * (2 - q) * g : 4 * g - g * (2 - q) * g};
    EngineState e;
    for (int n = 0; n < 3; ++n) {
        const double y = c.highpass ? highpass_step(e, 7, 1.0, 0.5, c.resonance)
                                    : lowpass_step(e, 7, 1.0, 0.5, c.resonance);
        EXPECT_NEAR(y, expected[n], 1e-12) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterStepResponse,
                         ::testing::Values(StepCase{"lowpass", false, 0},
                                           StepCase{"lowpass_resonant", false, 0.5},
                                           StepCase{"highpass", true, 0},
                                           StepCase{"highpass_resonant", true, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut-offs across the range (those outside [0, 1] clamped), resonances from flat to nearly
// undamped, with settings that change from call to call as a swept filter's do: every output
// against the equations evaluated afresh.
struct ResponseCase {
    const char* name;
    bool highpass;
    double cutoff_from, cutoff_to;  // swept linearly across the signal
    double resonance;
};

class FilterResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(FilterResponse, MatchesTheEquationsSampleBySample) {
    const ResponseCase& c = GetParam();
    EngineState e;
    reference::Filters expected;
    const int length = 2000;
    for (int n = 0; n < length; ++n) {
        const double x = 0.8 * std::sin(0.07 * n) + 0.3 * ((n * 7919) % 13 - 6) / 6.0;
        const double cutoff = c.cutoff_from + (c.cutoff_to - c.cutoff_from) * n / length;
        const double y = c.highpass ? highpass_step(e, 3, x, cutoff, c.resonance)
                                    : lowpass_step(e, 3, x, cutoff, c.resonance);
        const double want = c.highpass ? expected.highpass(3, x, cutoff, c.resonance)
                                       : expected.lowpass(3, x, cutoff, c.resonance);
        ASSERT_NEAR(y, want, 1e-12 * (1 + std::fabs(want))) << "sample " << n;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterResponse,
    ::testing::Values(ResponseCase{"lowpass_fixed", false, 0.2, 0.2, 0},
                      ResponseCase{"lowpass_resonant", false, 0.05, 0.05, 0.7},
                      ResponseCase{"lowpass_swept", false, 0.9, 0.01, 0.3},
                      ResponseCase{"lowpass_above_one", false, 1.5, 3, 0.2},
                      ResponseCase{"highpass_fixed", true, 0.2, 0.2, 0},
                      ResponseCase{"highpass_resonant", true, 0.3, 0.3, 0.9},
                      ResponseCase{"highpass_swept", true, 0.001, 0.6, 0.1},
                      ResponseCase{"highpass_below_zero", true, -1, -0.5, 0.4}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(EngineFixture, LowpassAndHighpassOnOneIndexShareOneHistory) {
    EngineState separate;
    const double a = lowpass_step(engine, 5, 0.7, 0.3, 0.2);
    const double b = highpass_step(engine, 5, -0.4, 0.3, 0.2);
    // The highpass on index 5 saw the lowpass's history; on a fresh index it would not.
    const double fresh = highpass_step(separate, 5, -0.4, 0.3, 0.2);
    EXPECT_NE(b, fresh);
    EXPECT_EQ(engine.filters.x1[5], -0.4);
    EXPECT_EQ(engine.filters.x2[5], 0.7);
    EXPECT_EQ(engine.filters.y2[5], a);
}

TEST_F(EngineFixture, CutoffOutsideRangeIsClamped) {
    EngineState other;
    EXPECT_EQ(lowpass_step(engine, 0, 0.5, 3.0, 0), lowpass_step(other, 0, 0.5, 1.0, 0));
}

TEST_F(EngineFixture, LowpassAtZeroCutoffHoldsItsLastOutput) {
    // From a silent history a closed lowpass outputs silence, whatever the input.
    for (double cutoff : {0.0, -2.0}) {
        EngineState closed;
        for (double x : {1.0, -0.5, 0.25}) EXPECT_EQ(lowpass_step(closed, 0, x, cutoff, 0.3), 0.0);
    }
    // Shut on a moving signal, it holds the last value it gave, for as long as it stays shut,
    // and opens again from there.
    EngineState e;
    double last = 0;
    for (int n = 0; n < 50; ++n) last = lowpass_step(e, 4, std::sin(0.3 * n), 0.2, 0.1);
    ASSERT_GT(std::fabs(last), 0.1);
    for (int n = 0; n < 100000; ++n) ASSERT_EQ(lowpass_step(e, 4, 0.7, 0.0, 0.1), last) << n;
    EXPECT_EQ(e.filters.y1[4], last);
    EXPECT_EQ(e.filters.y2[4], last);
    for (int n = 0; n < 2000; ++n) {
        const double y = lowpass_step(e, 4, 0.7, 0.2, 0.1);
        ASSERT_LT(std::fabs(y - 0.7), std::fabs(last - 0.7) + 0.2) << n;
    }
    EXPECT_NEAR(lowpass_step(e, 4, 0.7, 0.2, 0.1), 0.7, 1e-6);
}

TEST_F(EngineFixture, DelayReadPositions) {
    // Write 1, 2, 3 at successive positions, then read back relative to the next position.
    for (int v = 1; v <= 3; ++v) {
        delay_write(engine, 4, v);
        engine.delay_write_pos = (engine.delay_write_pos + 1) % DELAY_LINE_LENGTH;
    }
    EXPECT_DOUBLE_EQ(delay_read(engine, 4, 1), 3);
    EXPECT_DOUBLE_EQ(delay_read(engine, 4, 1.5), 2.5);
    EXPECT_DOUBLE_EQ(delay_read(engine, 4, 3), 1);
    EXPECT_DOUBLE_EQ(delay_read(engine, 4, -5), delay_read(engine, 4, 0));
    EXPECT_DOUBLE_EQ(delay_read(engine, 4, 1e9), delay_read(engine, 4, DELAY_LINE_LENGTH - 1));
}

// Line 5 holds its own index at every position (L[k] = k), the write position is 1000: each delay
// reads the position 1000 - delay, wrapped into the line, interpolated between neighbours, with
// the delay clamped to 0 .. 89999.
struct DelayCase {
    double delay;
    double value;
};

TEST_F(EngineFixture, DelayReadClampsWrapsAndInterpolates) {
    double* line = engine.delay.samples + 5 * static_cast<size_t>(DELAY_LINE_LENGTH);
    for (int k = 0; k < DELAY_LINE_LENGTH; ++k) line[k] = k;
    engine.delay.written |= 1u << 5;
    engine.delay_write_pos = 1000;
    // clang-format off
    const DelayCase cases[] = {
        {0, 1000},          // the write position itself
        {1, 999},           {1.25, 998.75},     {1000, 0},
        {1000.5, 44999.5},  // half of L[89999] and half of L[0]
        {1001, 89999},      {89998.5, 1001.5},
        {89999, 1001},      // the longest delay: one position past the write position
        {89999.5, 1001},    {90000, 1001},      {250000, 1001}, {1e9, 1001},  // clamped to 89999
        {-3, 1000},         {-0.5, 1000},                                       // clamped to 0
    };
    // clang-format on
    for (const DelayCase& c : cases)
        EXPECT_DOUBLE_EQ(delay_read(engine, 5, c.delay), c.value) << "delay " << c.delay;
}

TEST_F(EngineFixture, DelayReadWrapsBelowPositionZero) {
    engine.delay_write_pos = DELAY_LINE_LENGTH - 1;
    delay_write(engine, 2, 0.25);
    engine.delay_write_pos = 0;
    EXPECT_DOUBLE_EQ(delay_read(engine, 2, 1), 0.25);
}

TEST_F(EngineFixture, PerOpResetClearsEverythingButTheWritePosition) {
    engine.delay_write_pos = 1234;
    delay_write(engine, 7, 1.0);
    engine.phase_block[3] = 0.5;
    engine.walk_state[9] = 4;
    lowpass_step(engine, 2, 1.0, 0.2, 0);
    engine_rand(engine);
    reset_engine_for_op(engine);
    EXPECT_EQ(engine.delay_write_pos, 1234);
    EXPECT_EQ(delay_read(engine, 7, 0), 0.0);
    EXPECT_EQ(engine.phase_block[3], 0.0);
    EXPECT_EQ(engine.walk_state[9], 0);
    EXPECT_EQ(engine.filters.y1[2], 0.0);
    EXPECT_EQ(engine_rand(engine), 38);
}

// One step of the modulated comb with delay D, decay T, rate R and depth M on walk and filter
// `index` and line `line`: its two halves, as the comb reverb takes them.
double comb_step(EngineState& engine, int index, int line, double x, double delay, double decay,
                 double rate, double depth) {
    const double cutoff = rate / (delay * 22050.0);
    const CombModulation m = comb_modulation(engine, index, delay, decay, cutoff, depth);
    return comb_signal(engine, line, x, m);
}

TEST_F(EngineFixture, CombWithoutDepthIsAPlainCombAndStillWalks) {
    // Depth 0: an impulse comes back after D samples scaled by (1 - e) with e = exp(-6 D / T).
    const double d = 10, t = 1000;
    const double e = std::exp(-6 * d / t);
    double out[25];
    for (int k = 0; k < 25; ++k) {
        out[k] = comb_step(engine, 11, 1, k == 0 ? 1.0 : 0.0, d, t, 50, 0);
        engine.delay_write_pos = (engine.delay_write_pos + 1) % DELAY_LINE_LENGTH;
    }
    EXPECT_DOUBLE_EQ(out[0], 0);
    EXPECT_NEAR(out[10], 1.0 * (1 - e), 1e-12);
    EXPECT_NEAR(out[20], -e * (1 - e), 1e-12);  // negative feedback
    EXPECT_NE(engine.walk_state[11], 0);        // 25 draws moved the walk (values 0..99)
}

TEST_F(EngineFixture, CombWithZeroDecayPassesInputIntoTheLineAndReturnsZero) {
    EXPECT_EQ(comb_step(engine, 10, 1, 0.8, 5, 0, 50, 0.2), 0.0);
    EXPECT_EQ(delay_read(engine, 1, 0), 0.8);
}

}  // namespace
