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

double band_gain(float knob) { return std::pow(100.0, (double(knob) - 200) * 0.005) - 0.01; }

// The taps written out from the closed form of each transition band's raised-cosine lowpass,
//   h(n) = (sin(n wh) + sin(n wl)) / (2 pi n) * c^2 / (c^2 - n^2),  h(0) = (wl + wh) / (2 pi),
// weighted by the difference of the gains on either side, plus the top band's gain at n = 0.
std::vector<double> closed_form_taps(const Equalizer& eq) {
    const double lo_hz[9] = {20, 100, 200, 400, 900, 1900, 3900, 7000, 15000};
    const double hi_hz[9] = {80, 150, 300, 600, 1100, 2100, 4100, 9000, 17000};
    std::vector<double> h(TAPS, 0.0);
    h[CENTRE] = band_gain(eq.band[9]);
    for (int j = 0; j < 9; ++j) {
        const double dg = band_gain(eq.band[j]) - band_gain(eq.band[j + 1]);
        const double wl = 2 * PI * lo_hz[j] / 44100;
        const double wh = 2 * PI * hi_hz[j] / 44100;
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
