// SPDX-License-Identifier: MIT
// OP_CURVE_RESONATOR: a nonlinear mass and spring driven by the changes of its shaped input.
// State (run.state[], 0 at op start): W the position and output, L the velocity, V the previous
// shaped input. Per sample, all curves applied as odd extensions on log magnitude scales:
//   x = exp6(table1(log6(x)))              when |x| > e^-6 (input transfer curve)
//   L = L - 0.09 exp9(stiffness) exp9(table3(log9(W)))     (restoring force)
//   a = L + (x - V)
//   r = 1 - exp9(damping) |exp6(table2(log6(100 a)))|       (damping against velocity)
//   W = W + r a;  L = 0.999 r L;  V = x;  out = W
#include <cmath>

#include "synth/curves.h"
#include "synth/ops.h"

namespace {

// The odd extension of curve_exp(table(curve_log(s))) for one table and one curve pair.
template <typename Exp, typename Log>
double through_curve(const BreakpointTable& table, Exp curve_exp, Log curve_log, double s) {
    const double level =
        odd_extension([&table](double v) { return breakpoint_linear(table, v); }, curve_log(s));
    return odd_extension(curve_exp, level);
}

}  // namespace

double step_curve_resonator(OpRun& run, int32_t, double x) {
    const CurveResonator& p = params_of<CurveResonator>(run.op);
    double& position = run.state[0];
    double& velocity = run.state[1];
    double& previous_input = run.state[2];

    if (std::log(std::fabs(x)) > -6) x = through_curve(p.input_curve, curve_exp6, curve_log6, x);
    const double force = through_curve(p.force_curve, curve_exp9, curve_log9, position);
    velocity = velocity - 0.09 * curve_exp9(p.stiffness_knob) * force;
    const double a = velocity + (x - previous_input);
    const double k = through_curve(p.damping_curve, curve_exp6, curve_log6, 100 * a);
    const double r = 1 - curve_exp9(p.damping_knob) * std::fabs(k);
    position = position + r * a;
    velocity = 0.999 * r * velocity;
    previous_input = x;
    return position;
}
