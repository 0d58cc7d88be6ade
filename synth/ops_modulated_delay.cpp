// SPDX-License-Identifier: MIT
// OP_ENSEMBLE and OP_FLANGER: the input feeds delay line 1 and is mixed with delayed copies
// whose delays move, part of the delayed signal is fed back into the line, and the mix of dry
// and wet loses its DC through a highpass at 0.001 of Nyquist (about 22 Hz). Both read the line
// before they write it, so a delay of d samples hears the line input of d samples earlier.
#include <algorithm>
#include <cmath>

#include "synth/engine_state.h"
#include "synth/ops.h"

namespace {

constexpr int MODULATED_LINE = 1;
constexpr double DC_BLOCK_CUTOFF = 0.001;
constexpr double SAMPLES_PER_MS = 44.1;

// Ensemble state: voice k uses walk k (delay wander), walk ENSEMBLE_LEVEL_WALKS + k (level
// wander) and FilterState k; the output highpass uses FilterState ENSEMBLE_OUTPUT_FILTER.
constexpr int ENSEMBLE_LEVEL_WALKS = 6;
constexpr int ENSEMBLE_OUTPUT_FILTER = 6;
// Voices beyond this would use walk counters that do not exist.
constexpr int ENSEMBLE_MAX_VOICES = WALK_STATES - ENSEMBLE_LEVEL_WALKS;
static_assert(ENSEMBLE_MAX_VOICES <= ENSEMBLE_VOICE_SLOTS);
constexpr double ENSEMBLE_WANDER_CUTOFF = 0.0001;  // about 2.2 Hz

constexpr int FLANGER_OUTPUT_FILTER = 0;

// (w + M) mod M for M >= 1. A walk that was on the circle has stepped to -1 or M at most,
// which a single add or subtract brings back; anything else takes the division.
int32_t wrap_walk(int32_t w, int32_t steps) {
    if (w >= 0 && w < steps) return w;
    if (w == -1) return steps - 1;
    if (w == steps) return 0;
    return (w + steps) % steps;
}

// The tap gain of a voice at level-walk position v (0..Q).
double ensemble_level(const Ensemble& p, int32_t levels, int32_t v) {
    const double wander = levels >= 1 ? 1.5 * p.level_wander * v / levels : 0;
    return 1 - p.level_wander + wander;
}

// The walk bounds: M = trunc(100 wander_range) steps on the delay walk's circle, and the level
// walk's top Q = trunc(5 wander_range).
int32_t circle_steps(const Ensemble& p) { return static_cast<int32_t>(100 * p.wander_range); }
int32_t level_steps(const Ensemble& p) { return static_cast<int32_t>(5 * p.wander_range); }

}  // namespace

// The wander's sine at each of the M positions of the circle, when the circle is small enough;
// the tap gains of the level walk's positions and the fixed parts of the voices' delays, which
// step_ensemble would otherwise work out per sample, with the same operations in the same order.
void setup_ensemble(OpRun& run) {
    const Ensemble& p = params_of<Ensemble>(run.op);
    EnsembleWork& work = start_work<EnsembleWork>(run.work);
    const int32_t levels = level_steps(p);
    if (levels < ENSEMBLE_LEVEL_TABLE) {
        for (int32_t v = 0; v <= std::max(levels, 0); ++v)
            work.level[v] = ensemble_level(p, levels, v);
    }
    for (int k = 0; k < ENSEMBLE_MAX_VOICES; ++k)
        work.base_delay[k] = (k + 1) * SAMPLES_PER_MS * p.spacing_ms + 1;
    work.delay_scale = SAMPLES_PER_MS * p.depth_ms;
    const int32_t steps = circle_steps(p);
    if (steps < 1 || steps > ENSEMBLE_SINE_TABLE) return;
    for (int32_t w = 0; w < steps; ++w) work.sine[w] = std::sin(2 * ENGINE_PI * w / steps);
}

// Voice k wanders on a circle of M steps, smoothed by a lowpass: m = LP(sin(2 pi w / M)); it taps
// the line (k + 1) spacing_ms plus one sample back, moved by up to depth_ms either way, at a
// level 1 - level_wander + 1.5 level_wander v / Q, v being its second walk clamped to 0..Q. The
// voices' average is fed back into the line times `feedback` and mixed in at the `wet` share.
double step_ensemble(OpRun& run, int32_t, double x) {
    const Ensemble& p = params_of<Ensemble>(run.op);
    EngineState& engine = run.engine;
    const int voices = std::min<int>(p.voices, ENSEMBLE_MAX_VOICES);
    const int32_t steps = circle_steps(p);
    const int32_t levels = level_steps(p);
    const EnsembleWork& work = work_of<EnsembleWork>(run.work);
    double acc = 0;
    for (int k = 0; k < voices; ++k) {
        int32_t& w = engine.walk_state[k];
        random_walk_step(engine, k);
        w = steps >= 1 ? wrap_walk(w, steps) : 0;
        const double wave = steps < 1                      ? 0.0  // sin(0)
                            : steps <= ENSEMBLE_SINE_TABLE ? work.sine[w]
                                                           : std::sin(2 * ENGINE_PI * w / steps);
        const double m = lowpass_step(engine, k, wave, ENSEMBLE_WANDER_CUTOFF, 0);

        int32_t& v = engine.walk_state[ENSEMBLE_LEVEL_WALKS + k];
        random_walk_step(engine, ENSEMBLE_LEVEL_WALKS + k);
        if (v > levels) v = levels;
        if (v < 0) v = 0;

        const double delay = work.base_delay[k] + work.delay_scale * m;
        const double tap = delay_read(engine, MODULATED_LINE, delay);
        const double gain =
            levels < ENSEMBLE_LEVEL_TABLE ? work.level[v] : ensemble_level(p, levels, v);
        acc = acc + tap * gain;
    }
    const double avg = voices > 0 ? acc / voices : 0;
    delay_write(engine, MODULATED_LINE, x + p.feedback * avg);
    return highpass_step(engine, ENSEMBLE_OUTPUT_FILTER, (1 - p.wet) * x + p.wet * avg,
                         DC_BLOCK_CUTOFF, 0);
}

// The sweep phase runs in osc_phase at rate_hz, from 0, the middle of the range:
//   delay = 44.1 ((a + b) / 2 + (b - a) / 2 sin(2 pi phase)) samples, a and b the delays in ms
// at the two ends. The tap is fed back times `feedback`; the mix is 1 - wet / 2 dry, wet / 2 wet.
double step_flanger(OpRun& run, int32_t, double x) {
    const Flanger& p = params_of<Flanger>(run.op);
    EngineState& engine = run.engine;
    double& phase = osc_phase(engine);
    const double s = std::sin(2 * ENGINE_PI * phase);
    const double delay = SAMPLES_PER_MS * ((p.delay_a_ms + p.delay_b_ms) / 2 +
                                           (p.delay_b_ms - p.delay_a_ms) / 2 * s);
    const double tap = delay_read(engine, MODULATED_LINE, delay);
    phase = phase + p.rate_hz / 44100;
    phase = phase - std::floor(phase);
    delay_write(engine, MODULATED_LINE, x + p.feedback * tap);
    return highpass_step(engine, FLANGER_OUTPUT_FILTER, (1 - p.wet / 2) * x + (p.wet / 2) * tap,
                         DC_BLOCK_CUTOFF, 0);
}
