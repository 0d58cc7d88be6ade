// SPDX-License-Identifier: MIT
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

namespace {

// The first point whose position is not below x, or the end when x is past every point.
const BreakpointPoint* first_not_below(const BreakpointTable& table, double x) {
    const BreakpointPoint* p = table.data();
    const BreakpointPoint* end = p + table.size();
    while (p != end && x > p->x) ++p;
    return p;
}

}  // namespace

int breakpoint_search(const BreakpointTable& table, double x) {
    return static_cast<int>(first_not_below(table, x) - table.data());
}

double breakpoint_linear(const BreakpointTable& table, double x) {
    const BreakpointPoint* p = first_not_below(table, x);
    if (p == table.data()) return p->y;
    if (p == table.data() + table.size()) return p[-1].y;
    return ((p->x - x) * p[-1].y + (x - p[-1].x) * p->y) / (p->x - p[-1].x);
}

double breakpoint_step(const BreakpointTable& table, double x) {
    const BreakpointPoint* p = first_not_below(table, x);
    return p == table.data() ? p->y : p[-1].y;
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
    const int n = static_cast<int>(t.size());
    const int k = breakpoint_search(t, x);
    if (k == 0) return t[0].y;
    if (k == n) return t[n - 1].y;
    if (n == 2) return t[0].y;

    // The line of the segment before the current one, extended to x (wrapping from the end).
    double c;
    if (k == 1) {
        const double d = t[n - 1].x - t[n - 2].x;
        c = d == 0 ? t[n - 1].y : ((t[0].x - x) * t[n - 2].y + (x - t[0].x + d) * t[0].y) / d;
    } else {
        const double d = t[k - 1].x - t[k - 2].x;
        c = d == 0 ? t[k - 1].y
                   : ((t[k - 1].x - x) * t[k - 2].y + (x - t[k - 2].x) * t[k - 1].y) / d;
    }
    // The line of the segment after the current one, extended to x (wrapping to the start).
    double d;
    if (k == n - 1 && k >= 2) {
        const double e = t[1].x - t[0].x;
        d = e == 0 ? t[1].y : ((t[n - 1].x - x + e) * t[n - 1].y + (x - t[n - 1].x) * t[0].y) / e;
    } else {
        const double e = t[k + 1].x - t[k].x;
        d = e == 0 ? t[k].y : ((x - t[k].x) * t[k + 1].y + (t[k + 1].x - x) * t[k].y) / e;
    }
    const double f = t[k].x - t[k - 1].x;
    const double u = (t[k].x - x) / f;
    const double v = (x - t[k - 1].x) / f;
    return 0.5 * (smoothstep(u) * c + smoothstep(v) * d) + 0.5 * lin;
}
