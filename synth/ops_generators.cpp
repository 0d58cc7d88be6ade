// SPDX-License-Identifier: MIT
// Generators that create sound from nothing: the noise-and-tone voice, shaped white noise and the
// pitched shaped sine. None reads a bank slot; the length of each is trunc(duration * 44100).
#include <cmath>

#include "synth/engine_state.h"
#include "synth/ops.h"
#include "synth/render.h"

namespace {

constexpr double SAMPLES_PER_MS = 44.1;

// A draw of the engine's generator mapped to [-1, 1].
double white_noise(EngineState& engine) { return 2.0 * engine_rand(engine) / 32767.0 - 1.0; }

double clamp_unit(double v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }

double sixth_power(double v) {
    const double v2 = v * v;
    return v2 * v2 * v2;
}

// Phase skew: 0.5 leaves p linear; above it blends towards p^6, below towards 1 - (p - 1)^6.
double skew_phase(double p, double skew) {
    if (skew > 0.5) return p * ((1 - skew) * 2) + sixth_power(p) * ((skew - 0.5) * 2);
    return p * (skew * 2) + (1 - sixth_power(p - 1)) * ((0.5 - skew) * 2);
}

// Wave shaping: 0.5 leaves s; below it blends in s^5 (narrower peaks), above it a rounded
// clipping curve 1 - (|s| - 1)^6 applied to the magnitude (towards a square).
double shape_wave(double s, double shape) {
    if (shape < 0.5) {
        const double s2 = s * s;
        return s * (shape * 2) + s2 * s2 * s * ((0.5 - shape) * 2);
    }
    const double a = std::fabs(s);
    const double m = (1 - sixth_power(a - 1)) * ((shape - 0.5) * 2) + a * ((1 - shape) * 2);
    return s >= 0 ? m : -m;
}

}  // namespace

//   env1 (filter) = linear rise over filter_attack s, then a fall by filter_fall_root^2 per
//                   10000 samples
//   env2 (tone)   = 1 falling linearly to tone_sustain over tone_decay s, then by tone_fall per
//                   10000 samples
//   in  = env1 noise_multiplier noise_level noise + sine_routing sine
//         -> HP(0) -> LP(1) [-> HP(2) -> LP(3) when filter_order = 0]
//   out = (1 - sine_routing) sine + clamp(filtered, -1, 1)
// Each cut-off is curve_exp6 of its knob times (its envelope amount env1 + 1). The sine's phase
// (osc_phase) advances by frequency env2 / 44100 after each sample, so its pitch follows its
// level.
double step_noise_tone(OpRun& run, int32_t i, double) {
    const NoiseTone& p = params_of<NoiseTone>(run.op);
    EngineState& engine = run.engine;
    const double t = i;
    const double env1 = attack_decay_envelope(t, p.filter_attack * 1000 * SAMPLES_PER_MS, 0, 1,
                                              p.filter_fall_root * p.filter_fall_root);
    const double env2 = attack_decay_envelope(t, 0, p.tone_decay * 1000 * SAMPLES_PER_MS,
                                              p.tone_sustain, p.tone_fall);

    double& phase = osc_phase(engine);
    const double sine = std::sin(2 * ENGINE_PI * phase) * (p.sine_multiplier * p.sine_level) * env2;
    const double noise = white_noise(engine);  // drawn every sample, whatever the multiplier is

    const double hp_cutoff = curve_exp6(p.highpass_knob) * (p.highpass_env_amount * env1 + 1);
    const double lp_cutoff = curve_exp6(p.lowpass_knob) * (p.lowpass_env_amount * env1 + 1);
    const double resonance = p.resonance;
    const double in = env1 * p.noise_multiplier * p.noise_level * noise + p.sine_routing * sine;
    double y = highpass_step(engine, 0, in, hp_cutoff, resonance);
    y = lowpass_step(engine, 1, y, lp_cutoff, resonance);
    if (p.filter_order == 0) {
        y = highpass_step(engine, 2, y, hp_cutoff, resonance);
        y = lowpass_step(engine, 3, y, lp_cutoff, resonance);
    }
    y = clamp_unit(y);

    phase += p.frequency * env2 / 44100;
    phase -= std::floor(phase);
    return (1 - p.sine_routing) * sine + y;
}

// White noise through the wave-shaping stage: out = shape(noise, shape) * level. The skew stage
// has nothing to bend here (the noise has no phase), so it is left out.
double step_shaped_noise(OpRun& run, int32_t, double) {
    const ShapedOsc& p = params_of<ShapedOsc>(run.op);
    return shape_wave(white_noise(run.engine), p.shape) * p.level;
}

// A sine at note_frequency(note), its phase skewed and its wave shaped:
// out = shape(sin(2 pi skew(osc_phase))) * level. The render core advances osc_phase.
double step_shaped_sine(OpRun& run, int32_t, double) {
    const ShapedOsc& p = params_of<ShapedOsc>(run.op);
    const double w = skew_phase(osc_phase(run.engine), p.skew);
    return shape_wave(std::sin(w * 2 * ENGINE_PI), p.shape) * p.level;
}
