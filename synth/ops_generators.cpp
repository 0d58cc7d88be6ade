// Generators that create sound from nothing: the noise-and-tone voice, shaped white noise and the
// pitched shaped sine. None reads a bank slot; the length of each is trunc(P0 * 44100).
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

// P: duration, sine Hz, tone decay s, tone fall, tone sustain, filter attack s, filter fall root,
// lowpass knob, highpass knob, lowpass env amount, highpass env amount, resonance, noise level,
// sine level. B: sine multiplier, noise multiplier, sine routing, filter order.
//   env1 (filter) = linear rise over P5 s, then a fall by P6^2 per 10000 samples
//   env2 (tone)   = 1 falling linearly to P4 over P2 s, then by P3 per 10000 samples
//   in  = env1 B1 P12 noise + B2 sine  ->  HP(0) -> LP(1) [-> HP(2) -> LP(3) when B3 = 0]
//   out = (1 - B2) sine + clamp(filtered, -1, 1)
// The sine's phase (osc_phase) advances by P1 env2 / 44100 after each sample, so its pitch
// follows its level.
double step_noise_tone(OpRun& run, int32_t i, double) {
    const double* p = run.op.p;
    const int* b = run.op.b;
    EngineState& engine = run.engine;
    const double t = i;
    const double env1 = attack_decay_envelope(t, p[5] * 1000 * SAMPLES_PER_MS, 0, 1, p[6] * p[6]);
    const double env2 = attack_decay_envelope(t, 0, p[2] * 1000 * SAMPLES_PER_MS, p[4], p[3]);

    double& phase = osc_phase(engine);
    const double sine = std::sin(2 * ENGINE_PI * phase) * (b[0] * p[13]) * env2;
    const double noise = white_noise(engine);  // drawn every sample, whatever B1 is

    const double hp_cutoff = curve_exp6(p[8]) * (p[10] * env1 + 1);
    const double lp_cutoff = curve_exp6(p[7]) * (p[9] * env1 + 1);
    const double resonance = p[11];
    const double in = env1 * b[1] * p[12] * noise + b[2] * sine;
    double y = highpass_step(engine, 0, in, hp_cutoff, resonance);
    y = lowpass_step(engine, 1, y, lp_cutoff, resonance);
    if (b[3] == 0) {
        y = highpass_step(engine, 2, y, hp_cutoff, resonance);
        y = lowpass_step(engine, 3, y, lp_cutoff, resonance);
    }
    y = clamp_unit(y);

    phase += p[1] * env2 / 44100;
    phase -= std::floor(phase);
    return (1 - b[2]) * sine + y;
}

// White noise through the wave-shaping stage: out = shape(noise, P2) * P3. The skew stage has
// nothing to bend here (the noise has no phase), so it is left out.
double step_shaped_noise(OpRun& run, int32_t, double) {
    const double* p = run.op.p;
    return shape_wave(white_noise(run.engine), p[2]) * p[3];
}

// A sine at note_frequency(B0), its phase skewed by P1 and its wave shaped by P2:
// out = shape(sin(2 pi skew(osc_phase, P1)), P2) * P3. The render core advances osc_phase.
double step_shaped_sine(OpRun& run, int32_t, double) {
    const double* p = run.op.p;
    const double w = skew_phase(osc_phase(run.engine), p[1]);
    return shape_wave(std::sin(w * 2 * ENGINE_PI), p[2]) * p[3];
}
