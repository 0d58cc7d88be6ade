// SPDX-License-Identifier: MIT
// Knob curves (knob value to gain and back) and breakpoint-table lookups. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

struct BreakpointPoint {
    double x;  // position
    double y;  // value
};

// Points in the order given; a lookup needs at least one. Positions are not sorted or checked.
// An op's table holds up to 255 points (its count is one byte).
using BreakpointTable = std::vector<BreakpointPoint>;

double int_power(double x, int32_t n);
// exp((x - 1) * 9), and exactly 0 for x == 0.
double curve_exp9(double x);
// exp((x - 1) * 6) for x > 0, 0 otherwise.
double curve_exp6(double x);
// Odd inverses: |x| >= 1 -> +-1, |x| <= e^-9 (e^-6) -> 0.
double curve_log9(double x);
double curve_log6(double x);

// f(s) for s >= 0 and -f(-s) for s < 0.
template <typename F>
inline double odd_extension(F f, double s) {
    return s < 0 ? -f(-s) : f(s);
}

// Smallest k with !(x > X[k]), or n when x is beyond every point. NaN stops at 0.
int breakpoint_search(const BreakpointTable& table, double x);
double breakpoint_linear(const BreakpointTable& table, double x);
double breakpoint_step(const BreakpointTable& table, double x);
// 20-tap average of the linear lookup over [position - width, position + 0.9 width], wrapped.
double breakpoint_blur(const BreakpointTable& table, double position, double width);
double breakpoint_smooth(const BreakpointTable& table, double x);
