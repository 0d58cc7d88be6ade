// SPDX-License-Identifier: MIT
// Additive harmonic oscillator: one cycle of 63 harmonics, shaped by a spectral envelope
// (table 1), a sinusoidal ripple across the spectrum and a roll-off law, stored as a 128-point
// table and played at note_frequency(note).
#include <cmath>

#include "synth/curves.h"
#include "synth/engine_state.h"
#include "synth/ops.h"

namespace {

// Harmonic n sits at h = 5n - 3 on a stretched spectral axis, read on the envelope at h / 320.
double spectral_point(int n) { return 5.0 * n - 3; }
constexpr double SPECTRAL_AXIS = 320;

// Amplitude scaling of harmonic n by the roll-off law 0..3; other laws leave it unchanged.
double roll_off(double v, int n, int law) {
    switch (law) {
    case 0: return 0.15 * v;
    case 1: return v * 0.5 / n;
    case 2: return v / (static_cast<double>(n) * n);
    case 3: return v / std::log(100.0 * (n - 1) + 10);
    default: return v;
    }
}

}  // namespace

// T[i] = sum over j = 1..63 of c_j cos(2 pi j (i + 1) / 128) + s_j sin(2 pi j (i + 1) / 128),
// with the running sum clamped to [-1, 1] before each addition (not after the last): the table
// is limited while it is summed rather than rescaled. T[127] is the value at phase 0.
void build_harmonic_table(const double* cos_coefficients, const double* sin_coefficients,
                          double* table) {
    for (int i = 0; i < HARMONIC_TABLE_SIZE; ++i) {
        const double cycle_position = (i + 1) / static_cast<double>(HARMONIC_TABLE_SIZE);
        double sum = 0;
        for (int j = 1; j <= HARMONICS; ++j) {
            if (sum < -1) sum = -1;
            if (sum > 1) sum = 1;
            const double angle = 2 * ENGINE_PI * j * cycle_position;
            sum += cos_coefficients[j] * std::cos(angle) + sin_coefficients[j] * std::sin(angle);
        }
        table[i] = sum;
    }
}

// Harmonic n contributes a_n sin(w + theta_n), with (P = random_share, S = phase_step,
// D, R, O = ripple depth, rate and offset)
//   theta_n = 2 pi P r / 32767 + (1 - P) n S pi                  (one draw r per harmonic)
//   a_n     = amplitude roll_off(envelope(h / 320) |1 - D/2 + D/2 sin(2 pi (0.1 R h + O))|).
void setup_harmonic_osc(OpRun& run) {
    const HarmonicOsc& p = params_of<HarmonicOsc>(run.op);
    HarmonicWork& w = start_work<HarmonicWork>(run.work);
    double progressive = 0;
    for (int n = 1; n <= HARMONICS; ++n) {
        const double h = spectral_point(n);
        progressive += p.phase_step * ENGINE_PI;
        const int r = engine_rand(run.engine);
        const double theta =
            2 * ENGINE_PI * p.random_share * r / 32767 + (1 - p.random_share) * progressive;
        const double wave = std::sin(2 * ENGINE_PI * (0.1 * p.ripple_rate * h + p.ripple_offset));
        const double ripple = std::fabs(1 - p.ripple_depth / 2 + (p.ripple_depth / 2) * wave);
        const double v = breakpoint_linear(p.envelope, h / SPECTRAL_AXIS) * ripple;
        const double a = roll_off(v, n, p.roll_off) * p.amplitude;
        w.cos_coefficients[n] = a * std::sin(theta);
        w.sin_coefficients[n] = a * std::cos(theta);
    }
    build_harmonic_table(w.cos_coefficients, w.sin_coefficients, w.table);
}

// The table read at osc_phase with linear interpolation between neighbouring points, wrapping
// from T[127] to T[0]. No envelope, no clipping.
double step_harmonic_osc(OpRun& run, int32_t, double) {
    const double size = HARMONIC_TABLE_SIZE;
    const double p = std::fmod(std::fmod(osc_phase(run.engine) * size, size) + size, size);
    const auto i = static_cast<int>(std::floor(p));
    const double f = p - i;
    const double* t = work_of<HarmonicWork>(run.work).table;
    return (1 - f) * t[i] + f * t[(i + 1) % HARMONIC_TABLE_SIZE];
}
