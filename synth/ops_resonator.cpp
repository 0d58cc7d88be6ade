// OP_CURVE_RESONATOR: a nonlinear mass and spring driven by the changes of its shaped input.
// State (run.state[], 0 at op start): W the position and output, L the velocity, V the previous
// shaped input. Per sample, all curves applied as odd extensions on log magnitude scales:
//   x = exp6(table1(log6(x)))              when |x| > e^-6 (input transfer curve)
//   L = L - 0.09 exp9(P1) exp9(table3(log9(W)))        (restoring force)
//   a = L + (x - V)
//   r = 1 - exp9(P0) |exp6(table2(log6(100 a)))|      (damping against velocity)
//   W = W + r a;  L = 0.999 r L;  V = x;  out = W
#include <cmath>

#include "synth/curves.h"
#include "synth/ops.h"

namespace {

constexpr int INPUT_CURVE = 0;    // table 1
constexpr int DAMPING_CURVE = 1;  // table 2
constexpr int FORCE_CURVE = 2;    // table 3

// The odd extension of curve_exp(table(curve_log(s))) for one table and one curve pair.
template <typename Exp, typename Log>
double through_curve(const BreakpointTable& table, Exp curve_exp, Log curve_log, double s) {
    const double level = odd_extension(
        [&table](double v) { return breakpoint_linear(table, v); }, curve_log(s));
    return odd_extension(curve_exp, level);
}

}  // namespace

double step_curve_resonator(OpRun& run, int32_t, double x) {
    const double* p = run.op.p;
    const BreakpointTable* tables = run.op.tables;
    double& position = run.state[0];
    double& velocity = run.state[1];
    double& previous_input = run.state[2];

    if (std::log(std::fabs(x)) > -6)
        x = through_curve(tables[INPUT_CURVE], curve_exp6, curve_log6, x);
    const double force = through_curve(tables[FORCE_CURVE], curve_exp9, curve_log9, position);
    velocity = velocity - 0.09 * curve_exp9(p[1]) * force;
    const double a = velocity + (x - previous_input);
    const double k = through_curve(tables[DAMPING_CURVE], curve_exp6, curve_log6, 100 * a);
    const double r = 1 - curve_exp9(p[0]) * std::fabs(k);
    position = position + r * a;
    velocity = 0.999 * r * velocity;
    previous_input = x;
    return position;
}
