// SPDX-License-Identifier: MIT
// OP_ENSEMBLE and OP_FLANGER: delay line 1 with moving taps, feedback, the dry and wet mix and the
// 22 Hz highpass. The expected outputs are built from plain arrays: a tap d samples back reads
// the line input at the fractional index i - d, linearly interpolated, and 0 before the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/patch_set_builder.h"
#include "synth/engine_state.h"
#include "synth/patch_set.h"
#include "tests/synth_op_test_util.h"

namespace {

constexpr uint8_t TARGET = 8;
constexpr double TWO_PI = 2 * 3.14159265358979;
constexpr double DC_BLOCK = 0.001;

// v at fractional index p, with v = 0 before index 0.
double interpolate(const std::vector<double>& v, double p) {
    const auto k = static_cast<long>(std::floor(p));
    const double f = p - k;
    const auto at = [&v](long n) { return n < 0 ? 0.0 : v[n]; };
    return (1 - f) * at(k) + f * at(k + 1);
}

// The 22 Hz highpass applied to a whole signal.
std::vector<double> dc_blocked(const std::vector<double>& v) {
    EngineState e;
    std::vector<double> out(v.size());
    for (size_t n = 0; n < v.size(); ++n) out[n] = highpass_step(e, 0, v[n], DC_BLOCK, 0);
    return out;
}

std::vector<double> test_signal(int length) {
    std::vector<double> x(length);
    for (int n = 0; n < length; ++n)
        x[n] = 0.5 * std::sin(TWO_PI * 440 * n / 44100) + 0.3 * std::sin(TWO_PI * 1230 * n / 44100);
    return x;
}

void expect_near_all(const std::vector<double>& actual, const std::vector<double>& expected,
                     double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t n = 0; n < actual.size(); ++n)
        ASSERT_NEAR(actual[n], expected[n], tolerance) << "sample " << n;
}

struct ModulatedDelayOpTest : op_test::OpFixture {
    void ensemble(const std::vector<double>& x, const Ensemble& e) {
        fill(TARGET, x);
        PatchSetBuilder b;
        b.ensemble(TARGET, e);
        render(b.take());
    }
    void flanger(const std::vector<double>& x, float rate_hz, float delay_a_ms, float delay_b_ms,
                 float feedback, float wet) {
        fill(TARGET, x);
        render(op_test::single_op(OP_FLANGER, TARGET,
                                  {rate_hz, delay_a_ms, delay_b_ms, feedback, wet}));
    }
};

// --- Ensemble ------------------------------------------------------------------------------

TEST_F(ModulatedDelayOpTest, EnsembleWithoutWetOrFeedbackIsTheHighpassAlone) {
    const std::vector<double> x = test_signal(5000);
    ensemble(x, {2, 5, 0.5f, 1, 0, 0, 6});
    expect_near_all(slot(TARGET), dc_blocked(x), 1e-15);
}

TEST_F(ModulatedDelayOpTest, EnsembleFixedVoicesSitOneStepApartWithFeedback) {
    // No delay wander and no level wander: voice k taps (k + 1) * 44.1 * P1 + 1 samples back.
    const std::vector<double> x = test_signal(3000);
    const float spacing_ms = 1;
    const double feedback = double(0.4f);
    ensemble(x, {0, spacing_ms, 0, 1, float(feedback), 0.75f, 3});
    std::vector<double> line(x.size()), wet_mix(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double acc = 0;
        for (int k = 0; k < 3; ++k) acc += interpolate(line, i - ((k + 1) * 44.1 + 1));
        const double avg = acc / 3;
        line[i] = x[i] + feedback * avg;
        wet_mix[i] = 0.25 * x[i] + 0.75 * avg;
    }
    expect_near_all(slot(TARGET), dc_blocked(wet_mix), 1e-9);
}

TEST_F(ModulatedDelayOpTest, EnsembleWithoutLevelWanderIgnoresTheWanderRange) {
    // P3 only sets the walk bounds: with P0 = 0 and P2 = 0 it cannot change the sound.
    const std::vector<double> x = test_signal(4000);
    ensemble(x, {0, 3, 0, 0.4f, 0.2f, 0.5f, 4});
    const std::vector<double> narrow = slot(TARGET);
    ensemble(x, {0, 3, 0, 1.0f, 0.2f, 0.5f, 4});
    EXPECT_EQ(slot(TARGET), narrow);
    ensemble(x, {0, 3, 0.5f, 1.0f, 0.2f, 0.5f, 4});
    EXPECT_NE(slot(TARGET), narrow);  // with level wander the walks are heard
}

// The draws of one sample come voice by voice, the delay walk k before the level walk 6 + k.
// With every voice one sample behind a constant input, the output shows the level walks:
// level = 1 - P2 + 1.5 P2 v / Q, v clamped to 0..Q.
TEST_F(ModulatedDelayOpTest, EnsembleDrawsTwoValuesPerVoiceDelayWalkFirst) {
    const int voices = 2;
    const float wander = 0.6f;
    const int length = 3000;
    const std::vector<double> x(length, 1.0);
    ensemble(x, {0, 0, wander, 1, 0, 1, voices});  // Q = 5

    EngineState gen;
    engine_srand(gen, 0);
    int level_walk[voices] = {};
    std::vector<double> wet(length);
    for (int i = 0; i < length; ++i) {
        double acc = 0;
        for (int k = 0; k < voices; ++k) {
            engine_rand(gen);  // the delay walk of voice k (no delay wander: P0 = 0)
            const int r = engine_rand(gen);
            int& v = level_walk[k];
            v += r / 32767.0 > 0.5 ? 1 : -1;
            v = std::clamp(v, 0, 5);
            const double tap = i >= 1 ? 1.0 : 0.0;
            acc += tap * (1 - double(wander) + 1.5 * double(wander) * v / 5);
        }
        wet[i] = acc / voices;
    }
    expect_near_all(slot(TARGET), dc_blocked(wet), 1e-12);
}

TEST_F(ModulatedDelayOpTest, EnsembleDelayWanderFollowsTheSmoothedCircleWalk) {
    // One voice, delay 1 + 44.1 P0 m samples with m = LP(sin(2 pi w / M)); a ramp input shows
    // the delay directly. M = 20 makes the circle short enough to be travelled in a second.
    const int length = 44100;
    std::vector<double> x(length);
    for (int n = 0; n < length; ++n) x[n] = n / 44100.0;
    const float depth_ms = 2;
    ensemble(x, {depth_ms, 0, 0, 0.2f, 0, 1, 1});  // M = 20, Q = 1

    EngineState gen, lp;
    engine_srand(gen, 0);
    int w = 0;
    // The line is written after the read: a delay just under one sample interpolates towards
    // the not yet written (still cleared) element at the write position.
    std::vector<double> line(length, 0.0), wet(length);
    double largest = 0;
    for (int i = 0; i < length; ++i) {
        w += engine_rand(gen) / 32767.0 > 0.5 ? 1 : -1;
        w = (w + 20) % 20;
        engine_rand(gen);  // the level walk
        const double m = lowpass_step(lp, 0, std::sin(TWO_PI * w / 20), 0.0001, 0);
        largest = std::max(largest, std::fabs(m));
        wet[i] = interpolate(line, i - (1 + 44.1 * depth_ms * m));
        line[i] = x[i];
    }
    ASSERT_GT(largest, 0.05);  // the wander is audible in this stretch
    expect_near_all(slot(TARGET), dc_blocked(wet), 1e-9);
}

TEST_F(ModulatedDelayOpTest, EnsembleGuardsVoiceCountsOutsideTheWalkBank) {
    // Zero voices mix nothing; more than fourteen would need walk counters that do not exist
    // and render as fourteen.
    const std::vector<double> x = test_signal(2000);
    ensemble(x, {1, 2, 0.3f, 1, 0.3f, 0.5f, 0});
    std::vector<double> dry(x.size());
    for (size_t n = 0; n < x.size(); ++n) dry[n] = 0.5 * x[n];
    expect_near_all(slot(TARGET), dc_blocked(dry), 1e-15);
    ensemble(x, {1, 2, 0.3f, 1, 0.3f, 0.5f, 14});
    const std::vector<double> fourteen = slot(TARGET);
    ensemble(x, {1, 2, 0.3f, 1, 0.3f, 0.5f, 200});
    EXPECT_EQ(slot(TARGET), fourteen);
}

TEST_F(ModulatedDelayOpTest, EnsembleWanderRangesBelowOneStepHoldTheWalksStill) {
    // P3 below 0.01 leaves no circle to walk (M = 0): the delay does not wander.
    const std::vector<double> x = test_signal(3000);
    ensemble(x, {0, 2, 0, 1, 0.3f, 0.6f, 3});
    const std::vector<double> fixed = slot(TARGET);
    ensemble(x, {1.5f, 2, 0, 0.005f, 0.3f, 0.6f, 3});
    expect_near_all(slot(TARGET), fixed, 0);
    // P3 below 0.2 leaves no level steps (Q = 0): every voice sits at 1 - P2.
    ensemble(x, {0, 2, 0, 1, 0, 1, 3});
    const std::vector<double> unit = slot(TARGET);
    ensemble(x, {0, 2, 0.5f, 0.1f, 0, 1, 3});
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(slot(TARGET)[n], 0.5 * unit[n], 1e-12) << "sample " << n;
}

// --- Flanger -------------------------------------------------------------------------------

struct FlangerCase {
    const char* name;
    float rate_hz;     // P0
    float delay_a_ms;  // P1
    float delay_b_ms;  // P2
    float feedback;    // P3
    float wet;         // P4: the mix is 1 - P4/2 dry, P4/2 wet
};

const FlangerCase FLANGER_CASES[] = {
    {"dry_only_is_the_highpass_alone", 3, 1, 4, 0, 0},
    {"equal_ends_make_a_fixed_comb", 3, 1, 1, 0.5f, 2},
    {"no_rate_holds_the_middle_of_the_range", 0, 1, 3, 0, 2},
    {"sweep_with_feedback_and_mix", 50, 1, 3, 0.3f, 1},
    {"sweep_from_the_longer_end", 20, 4, 0.5f, 0, 1.5f},
};

class FlangerSweeps : public ModulatedDelayOpTest,
                      public ::testing::WithParamInterface<FlangerCase> {};

// delay = 44.1 ((P1 + P2) / 2 + (P2 - P1) / 2 sin(2 pi phase)), the phase starting at 0 and
// advancing by P0 / 44100 after the read; the line takes x + P3 tap.
TEST_P(FlangerSweeps, FollowTheSineSweptDelay) {
    const FlangerCase& c = GetParam();
    const std::vector<double> x = test_signal(4000);
    flanger(x, c.rate_hz, c.delay_a_ms, c.delay_b_ms, c.feedback, c.wet);
    const double p1 = c.delay_a_ms, p2 = c.delay_b_ms, half_wet = double(c.wet) / 2;
    std::vector<double> line(x.size()), mix(x.size());
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double delay = 44.1 * ((p1 + p2) / 2 + (p2 - p1) / 2 * std::sin(TWO_PI * phase));
        const double tap = interpolate(line, i - delay);
        phase += double(c.rate_hz) / 44100;
        phase -= std::floor(phase);
        line[i] = x[i] + double(c.feedback) * tap;
        mix[i] = (1 - half_wet) * x[i] + half_wet * tap;
    }
    expect_near_all(slot(TARGET), dc_blocked(mix), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlangerSweeps, ::testing::ValuesIn(FLANGER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
