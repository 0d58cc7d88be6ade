// SPDX-License-Identifier: MIT
// OP_BAND_COMPRESSOR and OP_BAND_SHAPER: the band split, the envelope and the level curves, with
// the band computed alongside from the engine's own filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/patch_set_builder.h"
#include "synth/curves.h"
#include "synth/engine_state.h"
#include "tests/synth_op_test_util.h"

namespace {

constexpr uint8_t TARGET = 9;
constexpr float UPPER_KNOB = 0.8f;  // lowpass at e^-1.2 of Nyquist, about 6.6 kHz
constexpr float LOWER_KNOB = 0.5f;  // highpass at e^-3 of Nyquist, about 1.1 kHz
constexpr float GAIN = 0.8f;
constexpr double TWO_PI = 2 * 3.14159265358979;
const double FLOOR = std::exp(-6.0);  // the six-curve's zero level

const Table IDENTITY = {{0, 0}, {1, 1}};
const Table FLAT_ZERO = {{0, 0}, {1, 0}};
const Table FLAT_ONE = {{0, 1}, {1, 1}};

// A 300 Hz part, mostly below the band, and a 3 kHz part inside it.
std::vector<double> two_tones(double amplitude, int length) {
    std::vector<double> x(length);
    for (int n = 0; n < length; ++n)
        x[n] = amplitude * (0.6 * std::sin(TWO_PI * 300 * n / 44100) +
                            0.4 * std::sin(TWO_PI * 3000 * n / 44100));
    return x;
}

// The band of each sample: the op's lowpass then highpass, run on a separate engine.
std::vector<double> band_of(const std::vector<double>& x) {
    EngineState e;
    std::vector<double> band(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        const double lp = lowpass_step(e, 0, x[n], curve_exp6(UPPER_KNOB), 0);
        band[n] = highpass_step(e, 1, lp, curve_exp6(LOWER_KNOB), 0);
    }
    return band;
}

enum class Kind { compressor, shaper };

struct BandCase {
    const char* name;
    Kind kind;
    float release_knob;  // compressor only
    const Table* curve;
    double amplitude;
    int first_checked;  // samples before this are the envelope's rise
    // The expected output from the sample, its band, and the band's running peak magnitude.
    double (*expected)(double x, double band, double peak);
};

double rest(double x, double band) { return x - band; }
double sign(double v) { return v < 0 ? -1 : 1; }

// clang-format off
const BandCase BAND_CASES[] = {
    {"compressor_identity_curve_keeps_the_input", Kind::compressor, 0.5f, &IDENTITY, 0.5, 50,
     [](double x, double, double) { return GAIN * x; }},
    {"shaper_identity_curve_keeps_the_input", Kind::shaper, 0, &IDENTITY, 0.5, 0,
     [](double x, double, double) { return GAIN * x; }},
    {"compressor_flat_zero_removes_the_band", Kind::compressor, 0.5f, &FLAT_ZERO, 0.5, 1,
     [](double x, double band, double) { return GAIN * rest(x, band); }},
    {"compressor_holding_release_divides_by_the_running_peak", Kind::compressor, 1, &FLAT_ONE,
     0.5, 1,
     [](double x, double band, double peak) { return GAIN * (rest(x, band) + band / peak); }},
    {"compressor_scales_a_band_above_one_to_unit_level", Kind::compressor, 1, &IDENTITY, 6, 1,
     [](double x, double band, double peak) {
         return GAIN * (rest(x, band) + band * std::min(peak, 1.0) / peak);
     }},
    {"shaper_flat_one_hard_clips_the_band", Kind::shaper, 0, &FLAT_ONE, 0.5, 0,
     [](double x, double band, double) {
         return std::fabs(band) <= FLOOR ? GAIN * x : GAIN * (rest(x, band) + sign(band));
     }},
    {"shaper_identity_clips_a_band_above_one", Kind::shaper, 0, &IDENTITY, 6, 0,
     [](double x, double band, double) {
         return GAIN * (rest(x, band) + std::clamp(band, -1.0, 1.0));
     }},
};
// clang-format on

struct BandOpTest : op_test::OpFixture {
    void render_band(Kind kind, float release_knob, const Table& curve) {
        PatchSetBuilder b;
        if (kind == Kind::compressor) {
            b.band_compressor(TARGET, {1, release_knob, UPPER_KNOB, LOWER_KNOB, GAIN, curve});
        } else {
            b.band_shaper(TARGET, {UPPER_KNOB, LOWER_KNOB, GAIN, curve});
        }
        render(b.take());
    }
};

class BandCurves : public BandOpTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BandCurves, ReshapeTheBandAndKeepTheRest) {
    const BandCase& c = GetParam();
    const std::vector<double> x = two_tones(c.amplitude, 4000);
    const std::vector<double> band = band_of(x);
    ASSERT_GT(*std::max_element(band.begin(), band.end()), 0.2 * c.amplitude);  // a real band
    fill(TARGET, x);
    render_band(c.kind, c.release_knob, *c.curve);
    ASSERT_EQ(slot(TARGET).size(), x.size());
    double peak = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        peak = std::max(peak, std::fabs(band[n]));
        if (static_cast<int>(n) < c.first_checked) continue;
        ASSERT_NEAR(slot(TARGET)[n], c.expected(x[n], band[n], peak), 1e-9) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BandCurves, ::testing::ValuesIn(BAND_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BandOpTest, SilentBandPassesTheInputTimesTheGain) {
    // A constant input: once the highpass has settled the band is (almost) silent.
    const std::vector<double> x(44100, 0.3);
    for (Kind kind : {Kind::compressor, Kind::shaper}) {
        fill(TARGET, x);
        render_band(kind, 0.5f, IDENTITY);
        for (size_t n = 22050; n < x.size(); ++n)
            ASSERT_NEAR(slot(TARGET)[n], GAIN * 0.3, 1e-9) << "sample " << n;
    }
    // Silence stays silence, the envelope staying at 0.
    fill(TARGET, std::vector<double>(100, 0.0));
    render_band(Kind::compressor, 0.5f, FLAT_ONE);
    for (double s : slot(TARGET)) ASSERT_EQ(s, 0.0);
}

// A burst then silence: E jumps to any higher |band| and falls towards P0 |band| by (1 - d) per
// sample, d = e^(-9 P1) (0 for P1 = 1, which holds the peak); with the band gone it falls by
// (1 - d) alone. The output (rest + band G / E) follows it; the curve flat at 1 makes G = 1.
struct ReleaseCase {
    float envelope_scale;  // P0
    float release_knob;    // P1
};

class CompressorRelease : public BandOpTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(CompressorRelease, LetsTheEnvelopeFallTowardsTheScaledBand) {
    const ReleaseCase& c = GetParam();
    std::vector<double> x = two_tones(0.5, 3000);
    std::fill(x.begin() + 1500, x.end(), 0.0);
    const std::vector<double> band = band_of(x);
    fill(TARGET, x);
    PatchSetBuilder b;
    b.band_compressor(TARGET,
                      {c.envelope_scale, c.release_knob, UPPER_KNOB, LOWER_KNOB, GAIN, FLAT_ONE});
    render(b.take());
    const double d = c.release_knob == 1 ? 0 : std::exp(-9 * double(c.release_knob));
    double e = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        e = std::max(e, std::fabs(band[n]));
        e = (1 - d) * e + d * double(c.envelope_scale) * std::fabs(band[n]);
        const double expected = e == 0 ? GAIN * x[n] : GAIN * (x[n] - band[n] + band[n] / e);
        ASSERT_NEAR(slot(TARGET)[n], expected, 1e-9) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompressorRelease,
                         ::testing::Values(ReleaseCase{1, 0.5f}, ReleaseCase{0.25f, 0.5f},
                                           ReleaseCase{0, 0.3f}, ReleaseCase{3, 0.4f},
                                           ReleaseCase{0.5f, 1}));

}  // namespace
