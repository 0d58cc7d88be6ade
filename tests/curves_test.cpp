// SPDX-License-Identifier: MIT
// Knob curves and breakpoint lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "synth/curves.h"
#include "tests/synth_reference.h"

namespace {

BreakpointTable table(std::initializer_list<std::pair<double, double>> points) {
    BreakpointTable t;
    for (auto [x, y] : points) t.push_back({x, y});
    return t;
}

struct CurveCase {
    const char* name;
    double (*curve)(double);
    double in;
    double out;
};

class KnobCurves : public ::testing::TestWithParam<CurveCase> {};

TEST_P(KnobCurves, MapsKnownValues) {
    const CurveCase& c = GetParam();
    EXPECT_NEAR(c.curve(c.in), c.out, 1e-12) << c.name << "(" << c.in << ")";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Values, KnobCurves,
    ::testing::Values(CurveCase{"exp9", curve_exp9, 0, 0}, CurveCase{"exp9", curve_exp9, 1, 1},
                      CurveCase{"exp9", curve_exp9, -1, std::exp(-18.0)},
                      CurveCase{"exp9", curve_exp9, 0.5, std::exp(-4.5)},
                      CurveCase{"exp6", curve_exp6, -1, 0}, CurveCase{"exp6", curve_exp6, 0, 0},
                      CurveCase{"exp6", curve_exp6, 1, 1},
                      CurveCase{"log9", curve_log9, 2, 1}, CurveCase{"log9", curve_log9, -2, -1},
                      CurveCase{"log9", curve_log9, std::exp(-10.0), 0},
                      CurveCase{"log9", curve_log9, 0, 0},
                      CurveCase{"log6", curve_log6, std::exp(-3.0), 0.5},
                      CurveCase{"log6", curve_log6, -std::exp(-3.0), -0.5}));
// clang-format on

TEST(KnobCurves, LogInvertsExp) {
    for (double k : {0.05, 0.3, 0.77, 1.0}) {
        EXPECT_NEAR(curve_log9(curve_exp9(k)), k, 1e-12);
        EXPECT_NEAR(curve_log6(curve_exp6(k)), k, 1e-12);
    }
}

TEST(KnobCurves, NegativeBelowThresholdGivesNegativeZero) {
    EXPECT_TRUE(std::signbit(curve_log9(-std::exp(-12.0))));
}

TEST(IntPower, SquaresAndMultiplies) {
    EXPECT_EQ(int_power(2, -2), 0.25);
    EXPECT_EQ(int_power(0, 0), 1);
    EXPECT_EQ(int_power(-3, 3), -27);
    EXPECT_EQ(int_power(1.5, 5), 1.5 * 1.5 * 1.5 * 1.5 * 1.5);
    EXPECT_TRUE(std::isinf(int_power(0, -1)));
}

TEST(Breakpoints, OnePointTableIsConstantInEveryLookup) {
    const BreakpointTable t = table({{0.3, 0.7}});
    for (double x : {-1.0, 0.0, 0.3, 0.5, 2.0}) {
        EXPECT_EQ(breakpoint_linear(t, x), 0.7);
        EXPECT_EQ(breakpoint_step(t, x), 0.7);
        EXPECT_EQ(breakpoint_smooth(t, x), 0.7);
        EXPECT_NEAR(breakpoint_blur(t, x, 0.2), 0.7, 1e-12);
    }
}

TEST(Breakpoints, LinearAndStepAtAndBetweenPoints) {
    const BreakpointTable t = table({{0, 0}, {0.5, 1}, {1, -1}});
    struct Case {
        double x, linear, step;
    } cases[] = {
        {-0.5, 0, 0}, {0, 0, 0}, {0.25, 0.5, 0}, {0.5, 1, 0}, {0.75, 0, 1}, {1, -1, 1}, {3, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(breakpoint_linear(t, c.x), c.linear) << c.x;
        EXPECT_DOUBLE_EQ(breakpoint_step(t, c.x), c.step) << c.x;
    }
    EXPECT_EQ(breakpoint_search(t, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Breakpoints, EqualPositionsYieldTheFirstOfThem) {
    const BreakpointTable t = table({{0, 0}, {0.5, 2}, {0.5, 4}, {1, 4}});
    EXPECT_EQ(breakpoint_linear(t, 0.5), 2);
}

TEST(Breakpoints, BlurWithoutWidthIsTheWrappedLinearLookup) {
    const BreakpointTable t = table({{0, 0}, {0.5, 1}, {1, 0}});
    EXPECT_NEAR(breakpoint_blur(t, 0.25, 0), breakpoint_linear(t, 0.25), 1e-12);
    EXPECT_NEAR(breakpoint_blur(t, 1.25, 0), breakpoint_linear(t, 0.25), 1e-12);
}

// Hand-worked values of the blurred and smoothed lookups, checked against the engine and against
// the tests' own reference lookups (which the op tests then use for their expected values).
struct LookupCase {
    const char* name;
    reference::Points points;
    double x;      // position
    double width;  // blur width
    double value;  // worked out by hand from the lookup's definition
};

BreakpointTable table_of(const reference::Points& points) {
    BreakpointTable t;
    for (auto [x, y] : points) t.push_back({x, y});
    return t;
}

const reference::Points RAMP = {{0, 0}, {1, 1}};

// On the ramp the linear lookup is the position itself, so the blur is the mean of the twenty
// wrapped positions p + 0.1 j w, j = -10 .. 9, a window from p - w to p + 0.9 w.
const LookupCase BLUR_CASES[] = {
    // 0.5 + 0.02 j: mean 0.5 + 0.02 * (-0.5).
    {"inside_the_cycle", RAMP, 0.5, 0.2, 0.49},
    // j = -10 .. -3 wrap to 0.85 .. 0.99 (sum 7.36), j = -2 .. 9 give 0.01 .. 0.23 (sum 1.44).
    {"wrapping_below_zero", RAMP, 0.05, 0.2, 0.44},
    // j = -10 .. 1 give 0.42 .. 0.97 (sum 8.34), j = 2 .. 9 wrap to 0.02 .. 0.37 (sum 1.56).
    {"wrapping_above_one", RAMP, 0.92, 0.5, 0.495},
    {"no_width_reads_the_wrapped_position", RAMP, 1.25, 0, 0.25},
    // A triangle read at 0.3 .. 0.68: 2p for the first eleven, 2 - 2p for the other nine.
    {"triangle", {{0, 0}, {0.5, 1}, {1, 0}}, 0.5, 0.2, 0.8},
};

class BlurLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BlurLookup, AveragesTwentyTapsOverItsWindow) {
    const LookupCase& c = GetParam();
    EXPECT_NEAR(breakpoint_blur(table_of(c.points), c.x, c.width), c.value, 1e-12);
    EXPECT_NEAR(reference::blur(c.points, c.x, c.width), c.value, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlurLookup, ::testing::ValuesIn(BLUR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// X = 0, 0.2, 0.6, 1 and Y = 0.4, 1, 0.5, 2. On the first segment the line before it is the last
// segment moved to end at X[0]: through (-0.4, 0.5) and (0, 0.4). On the last segment the line
// after it is the first segment moved to start at X[3]: through (1, 2) and (1.2, 0.4).
const reference::Points WAVY = {{0, 0.4}, {0.2, 1}, {0.6, 0.5}, {1, 2}};

const LookupCase SMOOTH_CASES[] = {
    // k = 1, u = 0.75, v = 0.25: c = 0.3875, d = 1.1875, S(u) = 0.84375, S(v) = 0.15625,
    // linear 0.55: 0.5 (0.84375 c + 0.15625 d) + 0.275.
    {"first_segment_near_its_start", WAVY, 0.05, 0, 0.53125},
    // k = 1, u = v = 0.5: c = 0.375, d = 1.125, linear 0.7.
    {"first_segment_middle", WAVY, 0.1, 0, 0.725},
    // k = 2: c through (0, 0.4), (0.2, 1) gives 1.6; d through (0.6, 0.5), (1, 2) gives -0.25.
    {"middle_segment", WAVY, 0.4, 0, 0.7125},
    // k = 3, u = v = 0.5: c through (0.2, 1), (0.6, 0.5) gives 0.25, d = 3.6, linear 1.25.
    {"last_segment_middle", WAVY, 0.8, 0, 1.5875},
    // k = 3, u = 0.25, v = 0.75: c = 0.125, d = 2.8, linear 1.625.
    {"last_segment_near_its_end", WAVY, 0.9, 0, 2.003515625},
    // X[3] = X[2]: the line before the first segment falls back to Y[3] = 2; d = 1.25.
    {"first_segment_after_a_vertical_end", {{0, 0}, {0.5, 1}, {1, 0.5}, {1, 2}}, 0.25, 0, 1.0625},
    // X[1] = X[0]: the line after the last segment falls back to Y[1] = 3; c = -1.5.
    {"last_segment_after_a_vertical_start", {{0, 1}, {0, 3}, {0.5, 0}, {1, 2}}, 0.75, 0, 0.875},
};

class SmoothLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SmoothLookup, BlendsTheNeighbouringLinesWrappingAtTheEnds) {
    const LookupCase& c = GetParam();
    EXPECT_NEAR(breakpoint_smooth(table_of(c.points), c.x), c.value, 1e-12);
    EXPECT_NEAR(reference::smooth(c.points, c.x), c.value, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothLookup, ::testing::ValuesIn(SMOOTH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Breakpoints, SmoothOfTwoPointsIsAStep) {
    const BreakpointTable t = table({{0.2, 1}, {0.6, 3}});
    EXPECT_EQ(breakpoint_smooth(t, 0.1), 1);
    EXPECT_EQ(breakpoint_smooth(t, 0.4), 1);
    EXPECT_EQ(breakpoint_smooth(t, 0.6), 1);
    EXPECT_EQ(breakpoint_smooth(t, 0.61), 3);
}

TEST(Breakpoints, SmoothOfAStraightLineEqualsLinearAwayFromTheEnds) {
    const BreakpointTable t = table({{0, 0}, {0.25, 0.5}, {0.5, 1}, {0.75, 1.5}, {1, 2}});
    for (double x : {0.3, 0.4, 0.5, 0.6, 0.7}) {
        EXPECT_NEAR(breakpoint_smooth(t, x), breakpoint_linear(t, x), 1e-12) << x;
    }
}

TEST(Breakpoints, SmoothHitsInteriorPoints) {
    const BreakpointTable t = table({{0, 0}, {0.3, 1}, {0.6, -0.5}, {1, 0.2}});
    EXPECT_NEAR(breakpoint_smooth(t, 0.3), 1, 1e-12);
    EXPECT_NEAR(breakpoint_smooth(t, 0.6), -0.5, 1e-12);
}

TEST(Breakpoints, OddExtensionMirrorsNegativeInputs) {
    auto square = [](double s) { return s * s + 1; };
    EXPECT_EQ(odd_extension(square, 2.0), 5);
    EXPECT_EQ(odd_extension(square, -2.0), -5);
    EXPECT_EQ(odd_extension(square, 0.0), 1);
}

}  // namespace
