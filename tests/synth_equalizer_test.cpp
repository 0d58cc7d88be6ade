// SPDX-License-Identifier: MIT
// OP_EQUALIZER: the ten-band gains, the 257 zero-phase taps and the clamped FIR sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "data/patch_set_builder.h"
#include "tests/synth_op_test_util.h"

namespace {

constexpr double PI = 3.14159265358979;
constexpr int CENTRE = 128;
constexpr int TAPS = 257;

struct EqualizerOpTest : op_test::OpFixture {
    // The op's response to a unit impulse at `at` in a slot of `length` samples, measured with
    // an impulse of 0.1 so that no tap reaches the output clamp.
    std::vector<double> impulse_response(const Equalizer& eq, int length, int at) {
        std::vector<double> impulse(length, 0.0);
        impulse[at] = IMPULSE;
        fill(3, impulse);
        PatchSetBuilder b;
        b.equalizer(3, eq);
        render(b.take());
        std::vector<double> response = slot(3);
        for (double& s : response) s /= IMPULSE;
        return response;
    }
    static constexpr double IMPULSE = 0.1;
};

Equalizer flat(float value) {
    Equalizer eq;
    for (double& g : eq.band) g = value;
    return eq;
}

// A band's knob P stands for (P - 200) * 0.2 dB, an amplitude of 10^((P - 200) / 100), less
// 0.01 so that 0 removes the band: the gains of the knobs these tests use, worked out by hand.
struct KnobGain {
    float knob;
    double gain;
};
constexpr KnobGain KNOB_GAINS[] = {
    {0, 0.01 - 0.01},                 // 10^-2
    {100, 0.1 - 0.01},                // 10^-1
    {120, 0.158489319246111 - 0.01},  // 10^-0.8
    {150, 0.316227766016838 - 0.01},  // 10^-0.5 = 1 / sqrt(10)
    {170, 0.501187233627272 - 0.01},  // 10^-0.3
    {180, 0.630957344480193 - 0.01},  // 10^-0.2
    {190, 0.794328234724281 - 0.01},  // 10^-0.1
    {200, 1 - 0.01},                  // unity, less 0.01
    {210, 1.25892541179417 - 0.01},   // 10^0.1
    {230, 1.99526231496888 - 0.01},   // 10^0.3
    {240, 2.51188643150958 - 0.01},   // 10^0.4
    {250, 3.16227766016838 - 0.01},   // 10^0.5 = sqrt(10)
    {260, 3.98107170553497 - 0.01},   // 10^0.6
    {300, 10 - 0.01},                 // 10^1
};

double band_gain(float knob) {
    for (const KnobGain& k : KNOB_GAINS)
        if (k.knob == knob) return k.gain;
    ADD_FAILURE() << "no hand-worked gain for knob " << knob;
    return 0;
}

// The nine transitions between neighbouring bands, as a graphic equaliser's crossovers: each
// centred on its frequency, a raised cosine over the width around it (Hz).
struct Crossover {
    double centre_hz;
    double half_width_hz;
};
constexpr Crossover CROSSOVERS[9] = {{50, 30},    {125, 25},    {250, 50},
                                     {500, 100},  {1000, 100},  {2000, 100},
                                     {4000, 100}, {8000, 1000}, {16000, 1000}};

// The taps written out from the closed form of each transition band's raised-cosine lowpass,
//   h(n) = (sin(n wh) + sin(n wl)) / (2 pi n) * c^2 / (c^2 - n^2),  h(0) = (wl + wh) / (2 pi),
// weighted by the difference of the gains on either side, plus the top band's gain at n = 0.
std::vector<double> closed_form_taps(const Equalizer& eq) {
    std::vector<double> h(TAPS, 0.0);
    h[CENTRE] = band_gain(eq.band[9]);
    for (int j = 0; j < 9; ++j) {
        const double dg = band_gain(eq.band[j]) - band_gain(eq.band[j + 1]);
        const Crossover& x = CROSSOVERS[j];
        const double wl = 2 * PI * (x.centre_hz - x.half_width_hz) / 44100;
        const double wh = 2 * PI * (x.centre_hz + x.half_width_hz) / 44100;
        const double c = PI / (wh - wl);
        h[CENTRE] += dg * (wl + wh) / (2 * PI);
        for (int n = 1; n <= CENTRE; ++n) {
            const double v = dg * (std::sin(n * wh) + std::sin(n * wl)) / (2 * PI * n) * c * c /
                             (c * c - double(n) * n);
            h[CENTRE - n] += v;
            h[CENTRE + n] += v;
        }
    }
    return h;
}

double magnitude_at(const std::vector<double>& h, double hz) {
    std::complex<double> sum = 0;
    const double w = 2 * PI * hz / 44100;
    for (int n = 0; n < TAPS; ++n) sum += h[n] * std::polar(1.0, -w * (n - CENTRE));
    return std::abs(sum);
}

TEST_F(EqualizerOpTest, UnityKnobsScaleTheSlotByPoint99AndClamp) {
    fill(3, {0.0, 0.5, -0.25, 1.2, -3.0, 1.0, 0.75});
    PatchSetBuilder b;
    b.equalizer(3, flat(200));
    render(b.take());
    const std::vector<double> expected = {0.0, 0.495, -0.2475, 1.0, -1.0, 0.99, 0.7425};
    ASSERT_EQ(slot(3).size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(slot(3)[i], expected[i], 1e-15) << i;
}

TEST_F(EqualizerOpTest, FlatKnobsScaleTheSlotByTheirGain) {
    // All ten bands at one knob: the filter is that gain times a unit impulse. Values small
    // enough that no gain reaches the clamp.
    const std::vector<double> source = {0.0, 0.05, -0.025, 0.0625, -0.08, 0.01};
    for (const KnobGain& k : KNOB_GAINS) {
        SCOPED_TRACE(k.knob);
        fill(3, source);
        PatchSetBuilder b;
        b.equalizer(3, flat(k.knob));
        render(b.take());
        ASSERT_EQ(slot(3).size(), source.size());
        for (size_t i = 0; i < source.size(); ++i)
            EXPECT_NEAR(slot(3)[i], source[i] * k.gain, 1e-14) << i;
    }
}

TEST_F(EqualizerOpTest, ZeroKnobsSilenceTheSlot) {
    fill(3, std::vector<double>(1000, 0.7));
    PatchSetBuilder b;
    b.equalizer(3, flat(0));
    render(b.take());
    ASSERT_EQ(slot(3).size(), 1000u);
    for (double s : slot(3)) ASSERT_EQ(s, 0.0);
}

TEST_F(EqualizerOpTest, TapsMatchTheRaisedCosineBandsWithoutDelay) {
    const Equalizer eq = {{150, 230, 180, 260, 200, 120, 240, 210, 170, 190}};
    // An impulse in the middle of a long slot comes out as the taps themselves, centred on it.
    const int at = 1000;
    const std::vector<double> out = impulse_response(eq, 2000, at);
    const std::vector<double> h = closed_form_taps(eq);
    for (int i = 0; i < 2000; ++i) {
        const int n = CENTRE + at - i;  // output i = impulse * H[128 + (at - i)]
        const double expected = (n >= 0 && n < TAPS) ? h[n] : 0.0;
        ASSERT_NEAR(out[i], expected, 1e-12) << "sample " << i;
    }
}

// The response inside a band follows that band's knob while the others stay at unity, and a
// distant band is left alone. The 257 taps resolve bands from a few hundred hertz up.
struct BandCase {
    int band;
    double probe_hz;
};

class EqualizerBands : public EqualizerOpTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(EqualizerBands, SetTheGainInsideTheirBand) {
    const BandCase c = GetParam();
    for (float knob : {100.0f, 250.0f}) {
        Equalizer eq = flat(200);
        eq.band[c.band] = knob;
        const std::vector<double> out = impulse_response(eq, 600, 300);
        const std::vector<double> h(out.begin() + 300 - CENTRE, out.begin() + 300 + CENTRE + 1);
        // The taps are truncated without a window: allow a ripple of 5 % of the gain step.
        const double ripple = 0.05 * std::fabs(band_gain(knob) - 0.99) + 0.01;
        EXPECT_NEAR(magnitude_at(h, c.probe_hz), band_gain(knob), ripple) << "knob " << knob;
        EXPECT_NEAR(magnitude_at(h, 12000), 0.99, 0.03) << "band 8, knob " << knob;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EqualizerBands,
                         ::testing::Values(BandCase{4, 750}, BandCase{5, 1500}, BandCase{6, 3000},
                                           BandCase{7, 5500}, BandCase{9, 19000}));

TEST_F(EqualizerOpTest, EdgeOutputsSeeOnlyTheSamplesInsideTheSlot) {
    const Equalizer eq = {{150, 230, 180, 260, 200, 120, 240, 210, 170, 190}};
    const std::vector<double> h = closed_form_taps(eq);
    // An impulse at sample 0 reaches outputs 0..128 only; output 0 is then H[128].
    std::vector<double> out = impulse_response(eq, 400, 0);
    for (int i = 0; i < 400; ++i)
        ASSERT_NEAR(out[i], i <= CENTRE ? h[CENTRE - i] : 0.0, 1e-12) << "sample " << i;
    // An impulse at the last sample reaches the last 129 outputs only.
    out = impulse_response(eq, 400, 399);
    for (int i = 0; i < 400; ++i)
        ASSERT_NEAR(out[i], i >= 399 - CENTRE ? h[CENTRE + 399 - i] : 0.0, 1e-12) << i;
}

TEST_F(EqualizerOpTest, EveryOutputIsTheInterpolatedReadSumInTapOrder) {
    // The sum over k = -128..128 of slot_read_linear(target, i + k) * H[128 + k], to the bit,
    // at the slot's ends and in between. Knobs up to 200 keep every tap below the clamp.
    const Equalizer eq = {{120, 200, 170, 180, 200, 150, 190, 200, 160, 195}};
    // The op's own taps: its response to a unit impulse is exactly 1 * H plus zeros.
    std::vector<double> impulse(600, 0.0);
    impulse[300] = 1;
    fill(3, impulse);
    PatchSetBuilder taps;
    taps.equalizer(3, eq);
    render(taps.take());
    const std::vector<double> h(slot(3).begin() + 300 - CENTRE, slot(3).begin() + 300 + CENTRE + 1);

    SampleBank original;
    original.slots[3] = op_test::noise_from_seed_zero(1031);
    fill(3, original.slots[3]);
    PatchSetBuilder b;
    b.equalizer(3, eq);
    render(b.take());
    ASSERT_EQ(slot(3).size(), original.slots[3].size());
    for (int i = 0; i < slot_length(original, 3); ++i) {
        double sum = 0;
        for (int k = -CENTRE; k <= CENTRE; ++k)
            sum += slot_read_linear(original, 3, i + k) * h[CENTRE + k];
        ASSERT_EQ(slot(3)[i], std::clamp(sum, -1.0, 1.0)) << "sample " << i;
    }
}

TEST_F(EqualizerOpTest, KeepsTheSlotLengthAndLeavesShortSlotsFiltered) {
    // A slot shorter than the filter: every output is a partial sum over the slot's samples.
    const Equalizer eq = {{200, 200, 200, 200, 200, 200, 200, 200, 200, 100}};
    const std::vector<double> source = {0.1, -0.2, 0.3, 0.05, -0.4};
    fill(3, source);
    PatchSetBuilder b;
    b.equalizer(3, eq);
    render(b.take());
    const std::vector<double> h = closed_form_taps(eq);
    ASSERT_EQ(slot(3).size(), source.size());
    for (int i = 0; i < 5; ++i) {
        double expected = 0;
        for (int k = 0; k < 5; ++k) expected += source[k] * h[CENTRE + k - i];
        EXPECT_NEAR(slot(3)[i], expected, 1e-12) << i;
    }
}

}  // namespace
