// SPDX-License-Identifier: MIT
// Op kinds driven by breakpoint table 1: four oscillators that read it as one cycle of a waveform
// at osc_phase, and three transforms of the target slot that read it as an envelope against the
// relative position t = i / LEN: a gain envelope, a swept resonant filter and a speed envelope.
#include <cmath>

#include "synth/curves.h"
#include "synth/engine_state.h"
#include "synth/ops.h"
#include "synth/render.h"

namespace {

double clamp_unit(double v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }

double relative_position(const OpRun& run, int32_t i) { return static_cast<double>(i) / run.len; }

}  // namespace

// out = amplitude * lookup(cycle, osc_phase): linear (0x8A), step (0x8B), smoothed (0x8C) or
// blurred over blur_width (0x8D). The render core advances osc_phase at note_frequency(note).
double step_curve_osc(OpRun& run, int32_t, double) {
    const CurveOsc& p = params_of<CurveOsc>(run.op);
    const double phase = osc_phase(run.engine);
    double value = 0;
    switch (run.op.code) {
    case OP_CURVE_OSC_LINEAR: value = breakpoint_linear(p.cycle, phase); break;
    case OP_CURVE_OSC_STEP: value = breakpoint_step(p.cycle, phase); break;
    case OP_CURVE_OSC_SMOOTH: value = breakpoint_smooth(p.cycle, phase); break;
    case OP_CURVE_OSC_BLUR: value = breakpoint_blur(p.cycle, phase, p.blur_width); break;
    default: break;
    }
    return p.amplitude * value;
}

// out = clamp(x * 10^(decades - 1) * shape(t)): a gain in decades around 1. The constant gain is
// computed on the first sample and kept in state[0].
double step_gain_envelope(OpRun& run, int32_t i, double x) {
    const GainEnvelope& p = params_of<GainEnvelope>(run.op);
    if (i == 0) run.state[0] = std::pow(10.0, p.decades - 1);
    const double envelope = breakpoint_linear(p.shape, relative_position(run, i));
    return clamp_unit(x * run.state[0] * envelope);
}

// A resonant two-pole filter (FilterState 0) with cut-off cutoff(t)^4 of Nyquist and resonance
// resonance(t); the lowpass, or the highpass when `highpass` is not 0. The output is clipped to
// ±1, which bounds it even when a resonance above 1 makes the filter unstable.
double step_swept_filter(OpRun& run, int32_t i, double x) {
    const SweptFilter& p = params_of<SweptFilter>(run.op);
    const double t = relative_position(run, i);
    const double a = breakpoint_linear(p.cutoff, t);
    const double a2 = a * a;
    const double cutoff = a2 * a2;
    const double resonance = breakpoint_linear(p.resonance, t);
    const double y = p.highpass == 0 ? lowpass_step(run.engine, 0, x, cutoff, resonance)
                                     : highpass_step(run.engine, 0, x, cutoff, resonance);
    return clamp_unit(y);
}

// Replays the target slot (as it was before the op) from a read position in osc_phase, in
// samples, that moves by 1 + speed_amount * speed(t) per sample. Positions outside the slot read
// 0, so a fast replay ends in silence and a backward one falls silent below 0. The next position
// is (position + 1) + speed_amount * speed(t), added in that order: adding the step's sum instead
// rounds differently in the last bits, which callers' patch sets would hear as other samples.
double step_speed_envelope(OpRun& run, int32_t i, double) {
    const SpeedEnvelope& p = params_of<SpeedEnvelope>(run.op);
    double& position = osc_phase(run.engine);
    const double value = slot_read_linear(run.bank, run.op.target, position);
    position =
        position + 1 + p.speed_amount * breakpoint_linear(p.speed, relative_position(run, i));
    return clamp_unit(value);
}
