// SPDX-License-Identifier: MIT
// OP_COMB_REVERB and OP_RING_REVERB through the render core: dry and wet mix, the input filters,
// the pre-delay loop and its wander, comb echoes, and the ring's taps and stage timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "data/patch_set_builder.h"
#include "synth/curves.h"
#include "synth/engine_state.h"
#include "tests/synth_op_test_util.h"
#include "tests/synth_reference.h"

namespace {

constexpr uint8_t TARGET = 4;
constexpr double TWO_PI = 2 * 3.14159265358979;
constexpr double SLOW = 0.0001;  // the 2.2 Hz filters, as a fraction of Nyquist

std::vector<double> test_signal(int length) {
    std::vector<double> x(length);
    for (int n = 0; n < length; ++n)
        x[n] = 0.5 * std::sin(TWO_PI * 440 * n / 44100) + 0.3 * std::sin(TWO_PI * 3100 * n / 44100);
    return x;
}

std::vector<double> impulse(int length) {
    std::vector<double> x(length, 0.0);
    x[0] = 1;
    return x;
}

// v at fractional index p, 0 before the start.
double interpolate(const std::vector<double>& v, double p) {
    const auto k = static_cast<long>(std::floor(p));
    const double f = p - k;
    const auto at = [&v](long n) { return n < 0 ? 0.0 : v[n]; };
    return (1 - f) * at(k) + f * at(k + 1);
}

void expect_near_all(const std::vector<double>& actual, const std::vector<double>& expected,
                     double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t n = 0; n < actual.size(); ++n)
        ASSERT_NEAR(actual[n], expected[n], tolerance) << "sample " << n;
}

double window_peak(const std::vector<double>& v, int from, int to) {
    double p = 0;
    for (int n = from; n < to; ++n) p = std::max(p, std::fabs(v[n]));
    return p;
}

struct ReverbOpTest : op_test::OpFixture {
    void comb_reverb(const std::vector<double>& x, const CombReverb& c) {
        fill(TARGET, x);
        PatchSetBuilder b;
        b.comb_reverb(TARGET, c);
        render(b.take());
    }
    void ring_reverb(const std::vector<double>& x, const RingReverb& r) {
        fill(TARGET, x);
        PatchSetBuilder b;
        b.ring_reverb(TARGET, r);
        render(b.take());
    }
};

// The input filters of the comb reverb: low-cut at P6^5, high-cut at P5^5, then a DC block.
struct InputFilters {
    EngineState e;
    double low_cut, high_cut;
    double operator()(double v) {
        v = highpass_step(e, 0, v, low_cut, 0);
        v = lowpass_step(e, 1, v, high_cut, 0);
        return highpass_step(e, 2, v, SLOW, 0);
    }
};

// --- Comb reverb ---------------------------------------------------------------------------

TEST_F(ReverbOpTest, CombReverbWithoutWetShareOutputsTheInputExactly) {
    const std::vector<double> x = test_signal(6000);
    comb_reverb(x, {30, 37, 41, 800, 20, 0.9f, 0.3f, 40, 0});
    EXPECT_EQ(slot(TARGET), x);
}

TEST_F(ReverbOpTest, CombReverbWithoutDecayLeavesTheFilteredInput) {
    // P3 = 0 silences every comb, and with P7 = 0 the pre-delay's feedback gain is 0 as well.
    const std::vector<double> x = test_signal(4000);
    comb_reverb(x, {30, 37, 41, 0, 20, 0.9f, 0.3f, 0, 0.75f});
    InputFilters filters{{}, int_power(double(0.3f), 5), int_power(double(0.9f), 5)};
    std::vector<double> expected(x.size());
    for (size_t n = 0; n < x.size(); ++n) expected[n] = 0.25 * x[n] + 0.75 * filters(x[n]);
    expect_near_all(slot(TARGET), expected, 1e-12);
}

TEST_F(ReverbOpTest, CombReverbPreDelayLoopWandersWithWalkThreeDrawnFirst) {
    // Combs silent (P3 = 0); the pre-delay of 10 ms is fed back with exp(-6 P4 / (0.5 P3 + P7))
    // and lengthened by 2 % times the smoothed walk 3, whose draw comes first of the seven of a
    // sample (walks 10 to 15 still draw inside the silent combs).
    const int length = 30000;
    const std::vector<double> x = test_signal(length);
    const float predelay = 10, feedback_ms = 50;
    comb_reverb(x, {30, 37, 41, 0, predelay, 0.9f, 0.3f, feedback_ms, 1});

    EngineState gen, walk_filter;
    engine_srand(gen, 0);
    InputFilters filters{{}, int_power(double(0.3f), 5), int_power(double(0.9f), 5)};
    const double gain = std::exp(-6.0 * predelay / feedback_ms);
    std::vector<double> line(length, 0.0), expected(length);
    int w = 0;
    double largest_m = 0;
    for (int i = 0; i < length; ++i) {
        w += engine_rand(gen) / 32767.0 > 0.5 ? 1 : -1;
        w = std::clamp(w, 0, 100);
        for (int comb = 0; comb < 6; ++comb) engine_rand(gen);
        const double m = lowpass_step(walk_filter, 3, w / 100.0, SLOW, 0);
        largest_m = std::max(largest_m, m);
        const double pre = interpolate(line, i - (1 + 0.02 * m) * 44.1 * predelay);
        const double v = filters(x[i] + pre * gain);
        line[i] = v;
        expected[i] = v;
    }
    ASSERT_GT(largest_m, 0.01);  // the wander moves the delay by a noticeable fraction
    expect_near_all(slot(TARGET), expected, 1e-9);
}

TEST_F(ReverbOpTest, CombReverbFirstEchoArrivesAfterTheShortestComb) {
    // Combs 1 to 3 are 37.1 samples per ms long, combs 4 to 6 44.1: with all sizes 10 ms the
    // first echo is at 371 samples and the second group's at 441. The pre-delay is out of the way.
    const std::vector<double> x = impulse(3000);
    comb_reverb(x, {10, 10, 10, 500, 60, 1, 0, 0.001f, 1});
    const std::vector<double>& out = slot(TARGET);
    EXPECT_GT(out[0], 0.9);
    EXPECT_LT(window_peak(out, 5, 369), 1e-3);
    EXPECT_GT(window_peak(out, 369, 374), 0.05);
    EXPECT_LT(window_peak(out, 376, 439), 1e-3);
    EXPECT_GT(window_peak(out, 439, 444), 0.05);
}

// OP_COMB_REVERB written out from its definition: the pre-delay with its wander, the input
// filters, the cascade of six modulated combs and the wet mix, on delay lines and filters of its
// own. The random walks draw from the engine's generator in the op's order.
struct ExpectedCombReverb {
    reference::DelayLines lines;
    reference::Filters filters;
    int walk[20] = {};
    EngineState generator;
    double size[3], decay_ms, predelay_ms, high_cut, low_cut, predelay_feedback_ms, wet;

    explicit ExpectedCombReverb(const CombReverb& p)
        : size{p.size_a_ms, p.size_b_ms, p.size_c_ms}, decay_ms(p.decay_ms),
          predelay_ms(p.predelay_ms), high_cut(p.high_cut), low_cut(p.low_cut),
          predelay_feedback_ms(p.predelay_feedback_ms), wet(p.wet) {
        engine_srand(generator, 0);
    }

    // Up by one when a draw / 32767 is above 0.5, down by one otherwise.
    void walk_step(int index) { walk[index] += engine_rand(generator) / 32767.0 > 0.5 ? 1 : -1; }

    // A feedback comb of delay D whose delay wanders by depth M, driven by walk `index` on its
    // circle of 100 steps, smoothed at R / D hertz; the feedback falls by e^-6 over T samples.
    double modulated_comb(int index, int line, double x, double delay, double decay, double rate,
                          double depth) {
        walk_step(index);
        walk[index] = (walk[index] + 100) % 100;
        const double s = filters.lowpass(index, walk[index] / 100.0, rate / (delay * 22050), 0);
        const double m = 1 + depth * std::sin(2 * reference::PI * s);
        const double e = std::exp(-6 * delay * m / decay);
        const double tap = lines.read(line, delay * m);
        lines.write(line, x - tap * e);
        return e == 0 ? 0 : tap * e * (1 / e - 1);
    }

    double step(double x) {
        walk_step(3);
        walk[3] = std::clamp(walk[3], 0, 100);
        const double m = filters.lowpass(3, walk[3] / 100.0, SLOW, 0);
        const double pre = lines.read(7, (1 + 0.02 * m) * 44.1 * predelay_ms);
        double v = x + pre * std::exp(-6 * predelay_ms / (0.5 * decay_ms + predelay_feedback_ms));
        v = filters.highpass(0, v, std::pow(low_cut, 5), 0);
        v = filters.lowpass(1, v, std::pow(high_cut, 5), 0);
        v = filters.highpass(2, v, SLOW, 0);
        for (int k = 0; k < 6; ++k) {
            const double samples_per_ms = k < 3 ? 37.1 : 44.1;
            v = v + modulated_comb(10 + k, 1 + k, v, samples_per_ms * size[k % 3], 44.1 * decay_ms,
                                   50, 0.2);
        }
        lines.write(7, v);
        lines.advance();
        return (1 - wet) * x + wet * v;
    }
};

struct CombReverbCase {
    const char* name;
    CombReverb params;
};

const CombReverbCase COMB_REVERB_CASES[] = {
    // Short combs, whose wanders move fastest, under a strong pre-delay loop: its gain is
    // exp(-6 P4 / (0.5 P3 + P7)) = exp(-0.6).
    {"short_combs_strong_predelay", {5, 7, 11, 300, 3, 0.9f, 0.2f, -120, 0.8f}},
    // The kick's room: the pre-delay loop at e^-6.
    {"kick_room", {29, 35, 41, 250, 10, 0.7f, 0.3f, 10 - 125, 0.5f}},
    // Narrow input band (high-cut 0.5^5, low-cut 0.6^5 of Nyquist), long decay.
    {"narrow_band_long_decay", {13, 17, 19, 900, 20, 0.5f, 0.6f, -300, 1}},
};

class CombReverbSamples : public ReverbOpTest,
                          public ::testing::WithParamInterface<CombReverbCase> {};

TEST_P(CombReverbSamples, FollowThePreDelayFiltersAndCombCascade) {
    const CombReverb& p = GetParam().params;
    const int length = 20000;
    std::vector<double> x = test_signal(length);
    x[100] += 1;
    comb_reverb(x, p);
    auto expected = std::make_unique<ExpectedCombReverb>(p);
    ASSERT_EQ(slot(TARGET).size(), x.size());
    for (int n = 0; n < length; ++n) {
        const double want = expected->step(x[n]);
        ASSERT_NEAR(slot(TARGET)[n], want, 1e-9 * (1 + std::fabs(want))) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CombReverbSamples, ::testing::ValuesIn(COMB_REVERB_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReverbOpTest, CombReverbLongerDecayRingsLonger) {
    // The cascade of running sums boosts each comb's peaks by up to 2 / (1 + e); a long
    // pre-delay keeps its feedback low enough for the loop to stay stable.
    std::vector<double> tails;
    for (float decay_ms : {150.0f, 600.0f}) {
        comb_reverb(impulse(44100), {23, 29, 31, decay_ms, 100, 0.95f, 0.2f, 0, 1});
        tails.push_back(op_test::rms(slot(TARGET), 22050, 44100));
        for (double s : slot(TARGET)) ASSERT_TRUE(std::isfinite(s));
    }
    EXPECT_GT(tails[1], 10 * tails[0]);
}

// --- Ring reverb ---------------------------------------------------------------------------

TEST_F(ReverbOpTest, RingReverbWithoutWetShareIsTheClippedHighpass) {
    std::vector<double> x = test_signal(5000);
    for (double& s : x) s *= 3;  // well above full scale
    ring_reverb(x, {0.7f, 0.9f, 0.3f, 0.6f, 900, 0, 1});
    EngineState e;
    std::vector<double> expected(x.size());
    for (size_t n = 0; n < x.size(); ++n)
        expected[n] = std::clamp(highpass_step(e, 0, x[n], SLOW, 0), -1.0, 1.0);
    expect_near_all(slot(TARGET), expected, 1e-12);
    EXPECT_EQ(op_test::peak(slot(TARGET)), 1.0);
}

// An impulse into a ring of size P4 = 100 with P1 = 1, P2 = 1 and P0 = 0.5: stage k's first tap
// is 100 (1 - 0.5^(k+1)) samples back, its second 100 (1 - 0.5^(k+6)), and the input taps are
// 39, 63, 81, 100 and 22 samples back. Everything is stored at the advanced write position, so a
// value computed at sample j is heard by a delay d at sample j + d + 1. Up to sample 123 the
// stages sum to: the five input taps, stage 0 hearing stage 4's input tap (first tap at 74,
// second tap spread over 122 and 123) and stage 1 hearing stage 0's input tap at 116.
struct RingCase {
    uint8_t sign_mode;  // B0
    float feedback;     // P3
    double q;           // gain of the first taps
};

class RingReverbTaps : public ReverbOpTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingReverbTaps, FollowTheSignModeAndFeedback) {
    const RingCase c = GetParam();
    const int length = 124;
    ring_reverb(impulse(length), {0.5f, 1, 1, c.feedback, 100, 1, c.sign_mode});
    std::vector<double> stages(length, 0.0);
    stages[23] = 0.1;                                  // stage 4's input tap (0.22 P4 + 1)
    stages[40] = -0.2;                                 // stage 0
    stages[64] = 0.3;                                  // stage 1
    stages[82] = -0.4;                                 // stage 2
    stages[101] = 0.5;                                 // stage 3
    stages[74] += c.q * 0.1;                           // stage 0, first tap (50) on stage 4
    stages[116] += c.q * -0.2;                         // stage 1, first tap (75) on stage 0
    stages[122] += double(c.feedback) * 0.1 * 0.5625;  // stage 0, second tap (98.4375)
    stages[123] += double(c.feedback) * 0.1 * 0.4375;
    EngineState e;
    std::vector<double> expected(length);
    for (int n = 0; n < length; ++n) expected[n] = highpass_step(e, 0, 0.2 * stages[n], SLOW, 0);
    expect_near_all(slot(TARGET), expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, RingReverbTaps,
                         ::testing::Values(RingCase{0, 0, 1}, RingCase{1, 0, -1},
                                           RingCase{0, 0.25f, 0.75}, RingCase{1, 0.25f, -0.75},
                                           RingCase{2, 0.25f, 0.75}));

TEST_F(ReverbOpTest, RingReverbTailStaysBoundedAndMixesDryAndWet) {
    const std::vector<double> x = test_signal(44100);
    ring_reverb(x, {0.8f, 0.95f, 0.4f, 0.7f, 2000, 0.5f, 1});
    const std::vector<double> wet = slot(TARGET);
    for (double s : wet) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= 1);
    // The first samples hold only the dry half: the earliest input tap is 0.22 P4 + 1 = 441 back.
    EngineState e;
    for (int n = 0; n < 441; ++n)
        ASSERT_NEAR(wet[n], highpass_step(e, 0, 0.5 * x[n], SLOW, 0), 1e-12) << n;
    double difference = 0;
    for (int n = 441; n < 2000; ++n)
        difference =
            std::max(difference, std::fabs(wet[n] - highpass_step(e, 0, 0.5 * x[n], SLOW, 0)));
    EXPECT_GT(difference, 1e-3);
}

}  // namespace
