#include "synth/curves.h"

#include <cmath>

double int_power(double x, int32_t n) {
    // Square and multiply over the bits of |n|, lowest first.
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double r = 1;
    double b = x;
    for (;;) {
        if (m & 1u) r *= b;
        m >>= 1;
        if (m == 0) break;
        b *= b;
    }
    return n < 0 ? 1 / r : r;
}

double curve_exp9(double x) { return x == 0 ? 0 : std::exp((x - 1) * 9); }

double curve_exp6(double x) { return x > 0 ? std::exp((x - 1) * 6) : 0; }

namespace {

// The inverse of exp((x - 1) * scale), odd, limited to [-1, 1].
double curve_log(double x, double scale) {
    if (x == 0) return 0;
    const double a = std::fmin(std::fabs(x), 1.0);
    double r = (std::log(a) + scale) / scale;
    if (r < 0) r = 0;
    return x < 0 ? -r : r;
}

}  // namespace

double curve_log9(double x) { return curve_log(x, 9); }
double curve_log6(double x) { return curve_log(x, 6); }

int breakpoint_search(const BreakpointTable& table, double x) {
    int k = 0;
    while (k < table.n && x > table.x[k]) ++k;
    return k;
}

double breakpoint_linear(const BreakpointTable& t, double x) {
    const int k = breakpoint_search(t, x);
    if (k == 0) return t.y[0];
    if (k == t.n) return t.y[t.n - 1];
    return ((t.x[k] - x) * t.y[k - 1] + (x - t.x[k - 1]) * t.y[k]) / (t.x[k] - t.x[k - 1]);
}

double breakpoint_step(const BreakpointTable& t, double x) {
    const int k = breakpoint_search(t, x);
    return k == 0 ? t.y[0] : t.y[k - 1];
}

double breakpoint_blur(const BreakpointTable& table, double position, double width) {
    double sum = 0;
    for (int j = -10; j < 10; ++j) {
        double p = position + 0.1 * j * width;
        p -= std::floor(p);
        sum += 0.05 * breakpoint_linear(table, p);
    }
    return sum;
}

namespace {

// 3t^2 - 2t^3 on [0, 1], held at 0 and 1 outside.
double smoothstep(double t) {
    if (t < 0) return 0;
    if (t > 1) return 1;
    return 3 * t * t - 2 * t * t * t;
}

}  // namespace

double breakpoint_smooth(const BreakpointTable& t, double x) {
    const double lin = breakpoint_linear(t, x);
    const int n = t.n;
    const int k = breakpoint_search(t, x);
    if (k == 0) return t.y[0];
    if (k == n) return t.y[n - 1];
    if (n == 2) return t.y[0];

    // The line of the segment before the current one, extended to x (wrapping from the end).
    double c;
    if (k == 1) {
        const double d = t.x[n - 1] - t.x[n - 2];
        c = d == 0 ? t.y[n - 1]
                   : ((t.x[0] - x) * t.y[n - 2] + (x - t.x[0] + d) * t.y[0]) / d;
    } else {
        const double d = t.x[k - 1] - t.x[k - 2];
        c = d == 0 ? t.y[k - 1]
                   : ((t.x[k - 1] - x) * t.y[k - 2] + (x - t.x[k - 2]) * t.y[k - 1]) / d;
    }
    // The line of the segment after the current one, extended to x (wrapping to the start).
    double d;
    if (k == n - 1 && k >= 2) {
        const double e = t.x[1] - t.x[0];
        d = e == 0 ? t.y[1]
                   : ((t.x[n - 1] - x + e) * t.y[n - 1] + (x - t.x[n - 1]) * t.y[0]) / e;
    } else {
        const double e = t.x[k + 1] - t.x[k];
        d = e == 0 ? t.y[k] : ((x - t.x[k]) * t.y[k + 1] + (t.x[k + 1] - x) * t.y[k]) / e;
    }
    const double f = t.x[k] - t.x[k - 1];
    const double u = (t.x[k] - x) / f;
    const double v = (x - t.x[k - 1]) / f;
    return 0.5 * (smoothstep(u) * c + smoothstep(v) * d) + 0.5 * lin;
}
