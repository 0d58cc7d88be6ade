// SPDX-License-Identifier: MIT
// OP_CURVE_RESONATOR: the input curve, the spring with its force curve, and the damping curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/patch_set_builder.h"
#include "synth/curves.h"
#include "tests/synth_op_test_util.h"

namespace {

constexpr uint8_t TARGET = 1;
const Table IDENTITY = {{0, 0}, {1, 1}};

struct ResonatorOpTest : op_test::OpFixture {
    void resonate(const std::vector<double>& input, const CurveResonator& r) {
        fill(TARGET, input);
        PatchSetBuilder b;
        b.curve_resonator(TARGET, r);
        render(b.take());
        ASSERT_EQ(slot(TARGET).size(), input.size());
    }
};

TEST_F(ResonatorOpTest, WithoutSpringOrDampingTheInputPassesClippedToUnit) {
    // Tables 2 and 3 are irrelevant here: the damping strength and the spring are both 0.
    const std::vector<double> input = {0,       0.5, -0.3, 1.5,  -2.0, 0.001,
                                       -0.0005, 0.9, 1.0,  -1.0, 0.2,  0};
    resonate(input, {0, 0, {{0, 0.4f}, {1, 0.9f}}, {{0, 1}, {1, 1}}, IDENTITY});
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(slot(TARGET)[i], std::clamp(input[i], -1.0, 1.0), 1e-12) << i;
}

TEST_F(ResonatorOpTest, ConstantInputHoldsTheShapedValueFromTheFirstSample) {
    // Input curve halves the log level: 0.5 becomes exp6(0.5 log6(0.5)).
    const Table halving = {{0, 0}, {1, 0.5f}};
    resonate(std::vector<double>(200, 0.5), {0, 0, IDENTITY, IDENTITY, halving});
    const double shaped = curve_exp6(0.5 * curve_log6(0.5));
    for (double s : slot(TARGET)) ASSERT_NEAR(s, shaped, 1e-12);
    // Negative input: the curve applies with odd symmetry.
    resonate(std::vector<double>(200, -0.5), {0, 0, IDENTITY, IDENTITY, halving});
    for (double s : slot(TARGET)) ASSERT_NEAR(s, -shaped, 1e-12);
}

TEST_F(ResonatorOpTest, InputCurveActsOnlyAboveTheSixCurvesFloor) {
    // Table 1 = (0, 0.5), (1, 1) maps a level l = (ln |x| + 6) / 6 to 0.5 + 0.5 l, and the
    // six-curve turns that back into exp(6 (0.5 l - 0.5)) = exp(0.5 ln |x|): the square root of
    // |x|, for e^-6 < |x| <= 1 (above 1 the level stays 1, so ±1). Samples at or below e^-6 pass
    // unchanged. With no spring and no damping the position follows the shaped input sample by
    // sample.
    const Table root = {{0, 0.5f}, {1, 1}};
    const double e = std::exp(1.0);
    // clang-format off
    struct Case {
        double x, shaped;
    } cases[] = {
        {std::pow(e, -5.5), std::pow(e, -2.75)},   {-std::pow(e, -5.5), -std::pow(e, -2.75)},
        {std::pow(e, -5.99), std::pow(e, -2.995)}, {std::pow(e, -6.01), std::pow(e, -6.01)},
        {std::pow(e, -6.5), std::pow(e, -6.5)},    {-std::pow(e, -7), -std::pow(e, -7)},
        {0.25, 0.5},                               {-0.01, -0.1},
        {0, 0},                                    {2, 1},
    };
    // clang-format on
    std::vector<double> input;
    for (const Case& c : cases) input.push_back(c.x);
    resonate(input, {0, 0, IDENTITY, IDENTITY, root});
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(slot(TARGET)[i], cases[i].shaped, 1e-12 + 1e-9 * std::fabs(cases[i].shaped))
            << "input " << cases[i].x;
}

TEST_F(ResonatorOpTest, SilentInputStaysSilent) {
    // Curves through the origin, a spring and some damping: nothing starts without input.
    resonate(
        std::vector<double>(2000, 0.0),
        {0.3f, 0.6f, {{0, 0}, {1, 0.8f}}, {{0, 0.2f}, {1, 0.9f}}, {{0, 0}, {0.5f, 0.7f}, {1, 1}}});
    for (double s : slot(TARGET)) ASSERT_EQ(s, 0.0);
}

// With a linear force curve the restoring force is the position itself (on the nine-curve's
// log scale, exp9(log9(W)) = W), so a step rings at about sqrt(k) radians per sample, k being
// the spring constant, and its amplitude shrinks by sqrt(0.999) per sample.
struct RingCase {
    float stiffness_knob;
};

class ResonatorRing : public ResonatorOpTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(ResonatorRing, StepRingsAtTheSpringFrequencyAndDecays) {
    const float knob = GetParam().stiffness_knob;
    const double k = 0.09 * curve_exp9(knob);
    const int length = 6000;
    std::vector<double> input(length, 0.5);
    input[0] = 0;
    resonate(input, {0, knob, IDENTITY, {{0, 0}, {1, 0}}, IDENTITY});
    const std::vector<double>& out = slot(TARGET);

    // Frequency from the upward zero crossings over the first 4000 samples.
    std::vector<double> crossings;
    for (int i = 2; i < 4000; ++i)
        if (out[i - 1] < 0 && out[i] >= 0)
            crossings.push_back(i - 1 + out[i - 1] / (out[i - 1] - out[i]));
    ASSERT_GE(crossings.size(), 5u);
    const double period = (crossings.back() - crossings.front()) / (crossings.size() - 1);
    EXPECT_NEAR(2 * 3.14159265358979 / period, std::sqrt(k), 0.02 * std::sqrt(k));

    // Amplitude: the largest magnitude around sample n follows 0.5 * 0.999^(n / 2).
    for (int n : {1000, 3000, 5000}) {
        double amplitude = 0;
        for (int i = n; i < n + static_cast<int>(period) + 1; ++i)
            amplitude = std::max(amplitude, std::fabs(out[i]));
        const double expected = 0.5 * std::pow(0.999, n / 2.0);
        EXPECT_NEAR(amplitude, expected, 0.05 * expected) << "around sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResonatorRing,
                         ::testing::Values(RingCase{0.8f}, RingCase{0.6f}, RingCase{0.95f}));

TEST_F(ResonatorOpTest, FullDampingFreezesThePosition) {
    // Damping strength exp9(1) = 1 and a damping curve flat at 1 give r = 0: W never moves.
    const std::vector<double> input = op_test::noise_from_seed_zero(500);
    resonate(input, {1, 0.7f, IDENTITY, {{0, 1}, {1, 1}}, IDENTITY});
    for (double s : slot(TARGET)) ASSERT_EQ(s, 0.0);
}

TEST_F(ResonatorOpTest, DampingGrowsWithVelocityThroughTheDampingCurve) {
    // No spring; damping strength 1 and a damping curve that is 0 at low velocities and rises
    // towards the top of its scale: a small step passes almost whole, a big step is cut.
    const Table rising = {{0, 0}, {0.7f, 0}, {1, 1}};
    const auto rising_at = [](double level) {
        return level <= 0.7f ? 0.0 : (level - double(0.7f)) / (1 - double(0.7f));
    };
    for (double step : {0.001, 0.005, 0.8}) {
        std::vector<double> input(50, step);
        input[0] = 0;
        resonate(input, {1, 0, IDENTITY, rising, IDENTITY});
        // a = step at sample 1; 100 a on the six-curve's log scale; r = 1 - |exp6(table(...))|.
        const double level = curve_log6(100 * step);
        const double r = 1 - curve_exp6(rising_at(level));
        EXPECT_NEAR(slot(TARGET)[1], r * step, 1e-12) << "step " << step;
    }
}

}  // namespace
