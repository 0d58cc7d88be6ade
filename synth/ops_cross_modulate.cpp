// SPDX-License-Identifier: MIT
// OP_CROSS_MODULATE: replays the target slot with its read position pushed back and forth by a
// modulator slot, and ring-modulates it by the same slot, both under an attack-decay envelope.
// The read position runs in osc_phase (0 at op start, not wrapped); it advances by
//   m * 20 * depth * (depth's share under the envelope) + 1
// per sample, m being the modulator's sample i, before the target is read there.
#include "synth/engine_state.h"
#include "synth/ops.h"
#include "synth/render.h"

namespace {

// The envelope's share of the modulation depth: a positive amount lets the envelope raise the
// depth from 1 - amount to 1, a negative one lower it from 1 to 1 + amount.
double depth_under_envelope(double amount, double env) {
    if (amount >= 0) return (1 - amount) + amount * env;
    return (amount + 1) - amount * (1 - env);
}

}  // namespace

double step_cross_modulate(OpRun& run, int32_t i, double) {
    const CrossModulate& p = params_of<CrossModulate>(run.op);
    const double env =
        attack_decay_envelope(i, p.attack_ms * 44.1, p.decay_ms * 44.1, p.sustain, p.fall);
    const double m = slot_read_linear(run.bank, p.modulator, i);
    const double share = depth_under_envelope(p.depth_env_amount, env);
    double& position = osc_phase(run.engine);
    position = position + (m * 20 * p.depth * share + 1);
    const double v = slot_read_linear(run.bank, run.op.target, position);
    const double a = ((1 - p.ring_env_amount) + p.ring_env_amount * env) * p.ring_amount;
    return (v * (1 - a) + a * v * m) * (env * p.level_env_amount + (1 - p.level_env_amount)) *
           p.level;
}
