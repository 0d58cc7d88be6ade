// OP_EQUALIZER: a ten-band graphic equaliser realised as one zero-phase 257-tap FIR filter.
//
// Band gains use a scale where 200 is unity and one unit is 0.2 dB:
//   g = 100^((P - 200) * 0.005) - 0.01   (0 removes the band exactly, 200 gives 0.99).
// The taps are g_9 times a unit impulse plus, for each of the nine transition bands j,
// (g_j - g_{j+1}) times a linear-phase lowpass whose response falls along a raised cosine from
// lo_j to hi_j. That lowpass has the impulse response
//   h(n) = (sin(n wh) + sin(n wl)) / (2 pi n) * c^2 / (c^2 - n^2),  c = pi / (wh - wl),
// with (wl + wh) / (2 pi) at n = 0, truncated to +-128 taps without a window.
#include <cmath>

#include "app/sample_bank.h"
#include "synth/engine_state.h"
#include "synth/ops.h"
#include "synth/render.h"

namespace {

constexpr int EQ_BANDS = 10;
constexpr int EQ_CENTRE = (EQ_TAPS - 1) / 2;  // 128

// Lower and upper edges (Hz) of the transitions between neighbouring bands.
constexpr double EQ_BAND_LO_HZ[EQ_BANDS - 1] = {20, 100, 200, 400, 900, 1900, 3900, 7000, 15000};
constexpr double EQ_BAND_HI_HZ[EQ_BANDS - 1] = {80, 150, 300, 600, 1100, 2100, 4100, 9000, 17000};

double band_gain(double knob) { return std::pow(100.0, (knob - 200) * 0.005) - 0.01; }

double angular(double hz) { return 2 * ENGINE_PI * hz / 44100; }

}  // namespace

void setup_equalizer(OpRun& run) {
    double gain[EQ_BANDS];
    for (int j = EQ_BANDS - 1; j >= 0; --j) gain[j] = band_gain(run.op.p[j]);

    double* h = run.work.taps;
    for (int n = 0; n < EQ_TAPS; ++n) h[n] = 0;
    h[EQ_CENTRE] = gain[EQ_BANDS - 1];
    for (int j = EQ_BANDS - 2; j >= 0; --j) {
        const double lo = angular(EQ_BAND_LO_HZ[j]);
        const double hi = angular(EQ_BAND_HI_HZ[j]);
        const double d = (gain[j] - gain[j + 1]) / ENGINE_PI;
        h[EQ_CENTRE] += (lo + hi) * (d * 0.5);
        const double c = ENGINE_PI / (hi - lo);
        for (int n = 1; n <= EQ_CENTRE; ++n) {
            const double v = (std::sin(n * hi) + std::sin(n * lo)) *
                             ((1 / (c - n) - 1 / (c + n)) * 0.25 + 1.0 / (2 * n)) * d;
            h[EQ_CENTRE - n] += v;
            h[EQ_CENTRE + n] += v;
        }
    }
}

// out = sum over k = -128..128 of target[i + k] * H[128 + k], positions outside the slot being 0,
// clamped to [-1, 1]. The positions are whole samples, where the interpolated slot read is the
// sample itself, so the buffer is read directly; the sum runs in the same order.
double step_equalizer(OpRun& run, int32_t i, double) {
    const std::vector<double>& source = run.bank.slots[run.op.target];
    const auto length = static_cast<int32_t>(source.size());
    const double* h = run.work.taps;
    const int32_t first = i - EQ_CENTRE < 0 ? EQ_CENTRE - i : 0;
    const int32_t end = i + EQ_CENTRE > length - 1 ? EQ_CENTRE + length - i : EQ_TAPS;
    const int32_t offset = i - EQ_CENTRE;  // slot position of tap 0
    double out = 0;
    for (int32_t n = first; n < end; ++n) out += source[offset + n] * h[n];
    if (out > 1) out = 1;
    if (out < -1) out = -1;
    return out;
}
