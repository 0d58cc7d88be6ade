// SPDX-License-Identifier: MIT
// Measures for the tests of the built-in sounds and of the rendered demo: levels, the share of
// the energy in a frequency band (through fourth-order Butterworth filters) and the level of one
// harmonic of a periodic stretch.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound_measures {

constexpr double RATE = 44100;
constexpr double PI = 3.14159265358979;

// One second-order section (RBJ cookbook form), run over a whole signal.
struct Biquad {
    double b0, b1, b2, a1, a2;
    static Biquad make(bool highpass, double hz, double q) {
        const double w = 2 * PI * hz / RATE;
        const double alpha = std::sin(w) / (2 * q);
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        const double k = highpass ? (1 + c) / 2 : (1 - c) / 2;
        return {k / a0, (highpass ? -2 * k : 2 * k) / a0, k / a0, -2 * c / a0, (1 - alpha) / a0};
    }
    std::vector<double> run(const std::vector<double>& x) const {
        std::vector<double> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            y[i] = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x[i], y2 = y1, y1 = y[i];
        }
        return y;
    }
};

// Fourth-order Butterworth lowpass or highpass.
inline std::vector<double> filtered(const std::vector<double>& x, bool highpass, double hz) {
    return Biquad::make(highpass, hz, 1.3065630).run(Biquad::make(highpass, hz, 0.5411961).run(x));
}

inline double energy(const std::vector<double>& x, size_t from = 0, size_t to = SIZE_MAX) {
    double e = 0;
    for (size_t i = from; i < x.size() && i < to; ++i) e += x[i] * x[i];
    return e;
}

inline double rms_db(const std::vector<double>& x, size_t from, size_t to) {
    const size_t n = (to < x.size() ? to : x.size()) - from;
    return 10 * std::log10(energy(x, from, to) / static_cast<double>(n) + 1e-30);
}

// Share of the energy above 20 Hz that lies between lo and hi Hz (0 or RATE: no edge).
inline double band_share(const std::vector<double>& x, double lo, double hi) {
    const std::vector<double> audible = filtered(x, true, 20);
    std::vector<double> band = audible;
    if (lo > 20) band = filtered(band, true, lo);
    if (hi < RATE / 2) band = filtered(band, false, hi);
    return energy(band) / (energy(audible) + 1e-30);
}

// Level in dB of harmonic h against the fundamental of a stretch holding whole periods of a tone
// (`periods` of them in `length` samples from `start`), from the discrete Fourier transform at
// the harmonics' own bins.
inline double harmonic_db(const std::vector<double>& x, size_t start, size_t length, int periods,
                          int h) {
    auto magnitude = [&](int bin) {
        double re = 0, im = 0;
        for (size_t n = 0; n < length; ++n) {
            const double phase =
                2 * PI * bin * static_cast<double>(n) / static_cast<double>(length);
            re += x[start + n] * std::cos(phase);
            im -= x[start + n] * std::sin(phase);
        }
        return std::hypot(re, im);
    };
    return 20 * std::log10(magnitude(h * periods) / magnitude(periods));
}

}  // namespace sound_measures
