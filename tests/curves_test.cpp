// Knob curves and breakpoint lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "synth/curves.h"

namespace {

BreakpointTable table(std::initializer_list<std::pair<double, double>> points) {
    BreakpointTable t;
    for (auto [x, y] : points) {
        t.x[t.n] = x;
        t.y[t.n] = y;
        ++t.n;
    }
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
