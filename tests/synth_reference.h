// SPDX-License-Identifier: MIT
// The engine's shared rules written out a second time, straight from their definitions and
// without the engine's shortcuts (no cached coefficients, no tables of quotients, fmod where the
// definition says fmod), so that op tests can compute what an op must give without calling the
// code under test. Each function here is checked against hand-worked values in its own test.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace reference {

inline constexpr double PI = 3.14159265358979;  // the engine's literal constants
inline constexpr double SQRT2 = 1.4142135623;

// --- Filters: resonant two-pole lowpass and highpass with a history per index ---------------

struct Filters {
    double x1[30] = {}, x2[30] = {}, y1[30] = {}, y2[30] = {};

    // d = 0.5 cutoff clamped to [0, 0.5]: the cut-off over the sample rate.
    static double fraction(double cutoff) { return std::fmin(std::fmax(0.5 * cutoff, 0.0), 0.5); }

    double push(int i, double x, double y) {
        x2[i] = x1[i];
        x1[i] = x;
        y2[i] = y1[i];
        y1[i] = y;
        return y;
    }
    // k = 1 / tan(pi d), q = k (1 - r) sqrt2, g = 1 / (1 + q + k^2),
    // y = g x + 2g x1 + g x2 - 2g (1 - k^2) y1 - g (k^2 + 1 - q) y2.
    double lowpass(int i, double x, double cutoff, double r) {
        const double k = 1 / std::tan(PI * fraction(cutoff));
        const double q = k * (1 - r) * SQRT2;
        const double g = 1 / (1 + q + k * k);
        return push(i, x,
                    g * x + 2 * g * x1[i] + g * x2[i] - 2 * g * (1 - k * k) * y1[i] -
                        g * (k * k + 1 - q) * y2[i]);
    }
    // t = tan(pi d), q = t (1 - r) sqrt2, g = 1 / (1 + q + t^2),
    // y = g x - 2g x1 + g x2 - 2g (t^2 - 1) y1 - g (t^2 + 1 - q) y2.
    double highpass(int i, double x, double cutoff, double r) {
        const double t = std::tan(PI * fraction(cutoff));
        const double q = t * (1 - r) * SQRT2;
        const double g = 1 / (1 + q + t * t);
        return push(i, x,
                    g * x - 2 * g * x1[i] + g * x2[i] - 2 * g * (t * t - 1) * y1[i] -
                        g * (t * t + 1 - q) * y2[i]);
    }
};

// --- Knob curves and the render core's envelope --------------------------------------------

inline double exp6(double x) { return x > 0 ? std::exp((x - 1) * 6) : 0; }
inline double exp9(double x) { return x == 0 ? 0 : std::exp((x - 1) * 9); }

inline double attack_decay(double t, double a, double d, double s, double r) {
    if (t < 0) return 0;
    if (t < a) return t / a;
    if (t < a + d) return (1 - s) * (a + d - t) / d + s;
    return s * std::pow(r, (t - a - d) * 0.0001);
}

// --- Breakpoint lookups --------------------------------------------------------------------

using Points = std::vector<std::pair<double, double>>;  // (position, value)

// The first index whose position is not below x, or the count when x is past every point.
inline size_t first_not_below(const Points& t, double x) {
    size_t k = 0;
    while (k < t.size() && x > t[k].first) ++k;
    return k;
}

// The line through (a, ya) and (b, yb), evaluated at x.
inline double line(double a, double ya, double b, double yb, double x) {
    return ((b - x) * ya + (x - a) * yb) / (b - a);
}

inline double linear(const Points& t, double x) {
    const size_t k = first_not_below(t, x);
    if (k == 0) return t.front().second;
    if (k == t.size()) return t.back().second;
    return line(t[k - 1].first, t[k - 1].second, t[k].first, t[k].second, x);
}

inline double step(const Points& t, double x) {
    const size_t k = first_not_below(t, x);
    return k == 0 ? t.front().second : t[k - 1].second;
}

// The mean of the linear lookup at position + 0.1 j width for j = -10 .. 9, each wrapped into
// [0, 1): a window from position - width to position + 0.9 width.
inline double blur(const Points& t, double position, double width) {
    double sum = 0;
    for (int j = -10; j <= 9; ++j) {
        const double p = position + 0.1 * j * width;
        sum += linear(t, p - std::floor(p));
    }
    return sum / 20;
}

// Half the linear lookup plus half a smoothstep blend of the neighbouring segments' lines; the
// segment before the first is the last one moved to end at the first point, the segment after
// the last is the first one moved to start at the last point.
inline double smooth(const Points& t, double x) {
    const size_t n = t.size();
    const size_t k = first_not_below(t, x);
    if (k == 0) return t.front().second;
    if (k == n) return t.back().second;
    if (n == 2) return t.front().second;
    const auto X = [&t](size_t i) { return t[i].first; };
    const auto Y = [&t](size_t i) { return t[i].second; };
    double before;
    if (k == 1) {
        const double width = X(n - 1) - X(n - 2);
        before = width == 0 ? Y(n - 1) : line(X(0) - width, Y(n - 2), X(0), Y(0), x);
    } else {
        before = X(k - 1) == X(k - 2) ? Y(k - 1) : line(X(k - 2), Y(k - 2), X(k - 1), Y(k - 1), x);
    }
    double after;
    if (k == n - 1) {
        const double width = X(1) - X(0);
        after = width == 0 ? Y(1) : line(X(n - 1), Y(n - 1), X(n - 1) + width, Y(0), x);
    } else {
        after = X(k + 1) == X(k) ? Y(k) : line(X(k), Y(k), X(k + 1), Y(k + 1), x);
    }
    const auto smoothstep = [](double s) { return s < 0 ? 0 : s > 1 ? 1 : s * s * (3 - 2 * s); };
    const double f = X(k) - X(k - 1);
    const double u = smoothstep((X(k) - x) / f);
    const double v = smoothstep((x - X(k - 1)) / f);
    return 0.5 * (u * before + v * after) + 0.5 * linear(t, x);
}

// --- Delay lines ---------------------------------------------------------------------------

inline constexpr int LINE_LENGTH = 90000;

struct DelayLines {
    std::vector<std::vector<double>> lines =
        std::vector<std::vector<double>>(16, std::vector<double>(LINE_LENGTH, 0.0));
    int position = 0;  // the common write position

    // The sample written `delay` (clamped to 0 .. 89999) samples before the write position.
    double read(int line, double delay) const {
        delay = std::fmin(std::fmax(delay, 0.0), LINE_LENGTH - 1.0);
        const double p =
            std::fmod(std::fmod(position - delay, LINE_LENGTH) + LINE_LENGTH, LINE_LENGTH);
        const auto i = static_cast<int>(std::floor(p));
        const double f = p - i;
        const std::vector<double>& l = lines[line];
        return (1 - f) * l[i] + f * l[(i + 1) % LINE_LENGTH];
    }
    void write(int line, double v) { lines[line][position] = v; }
    void advance() { position = (position + 1) % LINE_LENGTH; }
};

}  // namespace reference
