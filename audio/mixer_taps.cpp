// SPDX-License-Identifier: MIT
// The tap tables: Catmull-Rom cubic weights, and Kaiser-windowed sinc kernels per band of steps,
// each row normalised to a sum of 1 so that a constant signal stays constant at every phase.
#include "audio/mixer_taps.h"

#include <cmath>
#include <mutex>

namespace {

constexpr int32_t CUBIC_TAPS = 4;
constexpr int32_t CUBIC_PHASE_BITS = 10;  // 1024 rows

// Sinc bands: band 0 holds steps up to 1, band b > 0 steps up to 2^(b / 4), the last band also
// every step above. A band's taps grow with its top step s (8 x ceil(1.25 s)) so that the kernel
// spans about ten output frames at every step; rows are fewer where taps are many.
constexpr int32_t SINC_BANDS = 9;
constexpr int32_t SINC_BANDS_PER_OCTAVE = 4;
// Cut-off as a share of the sample's Nyquist frequency (steps up to 1) or of the output's (the
// bands above), and the Kaiser window's shape: beta 7.5 keeps side lobes near -75 dB.
constexpr double SINC_CUTOFF = 0.88;
constexpr double SINC_HIGH_CUTOFF = 0.88;
constexpr double KAISER_BETA = 7.5;

constexpr int32_t band_taps(int32_t band) {
    if (band == 0) return TAP_GROUP;
    // ceil(1.25 x 2^(band / 4)) for band 1..8: 2^(b/4) = 1.19 1.41 1.68 2 2.38 2.83 3.36 4
    constexpr int32_t groups[SINC_BANDS] = {1, 2, 2, 3, 3, 3, 4, 5, 5};
    return TAP_GROUP * groups[band];
}
constexpr int32_t band_phase_bits(int32_t band) {
    return band == 0 ? 10 : band_taps(band) <= 3 * TAP_GROUP ? 9 : 8;
}
constexpr int32_t table_floats(int32_t taps, int32_t phase_bits) { return taps << phase_bits; }
constexpr int32_t sinc_floats() {
    int32_t total = 0;
    for (int32_t b = 0; b < SINC_BANDS; ++b)
        total += table_floats(band_taps(b), band_phase_bits(b));
    return total;
}

// Written once by prepare_tap_tables, read only from then on.
struct Tables {
    alignas(32) float cubic[table_floats(CUBIC_TAPS, CUBIC_PHASE_BITS)];
    alignas(32) float sinc[sinc_floats()];
    TapTable cubic_table;
    TapTable sinc_tables[SINC_BANDS];
    uint64_t band_top[SINC_BANDS];  // largest step (32.32) of each band
};
Tables tables;
std::once_flag tables_made;

// Zeroth-order modified Bessel function of the first kind, by its power series.
double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// Writes one row per phase: weights[k] for entry index - before + k at distance x_k = k - before
// - phase from the position, normalised to a sum of 1.
template <typename Weight>
void fill_rows(float* rows, int32_t taps, int32_t phase_bits, Weight weight) {
    const int32_t phases = 1 << phase_bits;
    double row[64];
    for (int32_t p = 0; p < phases; ++p) {
        const double phase = static_cast<double>(p) / phases;
        double sum = 0.0;
        for (int32_t k = 0; k < taps; ++k) {
            row[k] = weight(static_cast<double>(k - taps_before(taps)) - phase, phase, k);
            sum += row[k];
        }
        for (int32_t k = 0; k < taps; ++k) rows[p * taps + k] = static_cast<float>(row[k] / sum);
    }
}

// h(x) = fc sinc(fc x) w(x): fc the cut-off as a share of the sample rate's Nyquist frequency,
// w the Kaiser window over the kernel's half width.
double windowed_sinc(double x, double cutoff, double half_width) {
    const double pi = 3.14159265358979323846;
    const double ratio = x / half_width;
    if (ratio <= -1.0 || ratio >= 1.0) return 0.0;
    const double window = bessel_i0(KAISER_BETA * std::sqrt(1.0 - ratio * ratio));
    const double sinc = x == 0.0 ? cutoff : std::sin(pi * cutoff * x) / (pi * x);
    return sinc * window;
}

void make_tables() {
    fill_rows(tables.cubic, CUBIC_TAPS, CUBIC_PHASE_BITS, [](double, double t, int32_t k) {
        // Catmull-Rom weights of entries -1, 0, 1, 2 at t = 0..1.
        const double t2 = t * t;
        const double t3 = t2 * t;
        switch (k) {
        case 0: return 0.5 * (-t3 + 2.0 * t2 - t);
        case 1: return 0.5 * (3.0 * t3 - 5.0 * t2 + 2.0);
        case 2: return 0.5 * (-3.0 * t3 + 4.0 * t2 + t);
        default: return 0.5 * (t3 - t2);
        }
    });
    tables.cubic_table = {tables.cubic, CUBIC_TAPS, 32 - CUBIC_PHASE_BITS};

    float* rows = tables.sinc;
    for (int32_t b = 0; b < SINC_BANDS; ++b) {
        const int32_t taps = band_taps(b);
        const int32_t bits = band_phase_bits(b);
        const double top_step = std::exp2(static_cast<double>(b) / SINC_BANDS_PER_OCTAVE);
        const double cutoff = b == 0 ? SINC_CUTOFF : SINC_HIGH_CUTOFF / top_step;
        const double half_width = taps / 2.0;
        fill_rows(rows, taps, bits,
                  [&](double x, double, int32_t) { return windowed_sinc(x, cutoff, half_width); });
        tables.sinc_tables[b] = {rows, taps, 32 - bits};
        tables.band_top[b] = static_cast<uint64_t>(std::ldexp(top_step, 32));
        rows += table_floats(taps, bits);
    }
}

}  // namespace

void prepare_tap_tables() { std::call_once(tables_made, make_tables); }

const TapTable& cubic_table() {
    prepare_tap_tables();
    return tables.cubic_table;
}

const TapTable& sinc_table(uint64_t step) {
    prepare_tap_tables();
    int32_t band = 0;
    while (band < SINC_BANDS - 1 && step > tables.band_top[band]) ++band;
    return tables.sinc_tables[band];
}
