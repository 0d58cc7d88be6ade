// SPDX-License-Identifier: MIT
// OP_GRANULATE: rebuilds a sound of its own length from short enveloped grains of the target
// slot. Up to six grains sound at once; a new one starts whenever the countdown reaches 0. Each
// grain draws its level, attack, decay, speed and glide from the parameter ranges, and its start
// from a random place or from the place that matches the output's progress (scan). A grain's read
// position moves as start + speed t + glide t^2 / total, under a linear attack and decay.
//
// A draw in (lo, hi) is lo + r (hi - lo) / 32767 with r = engine_rand(); the draws of one grain
// start come in a fixed order (level, attack, decay, speed, glide, start, interval), and a start
// with all voices busy draws the interval only.
#include <cmath>

#include "synth/engine_state.h"
#include "synth/ops.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

double draw(EngineState& engine, const DrawRange& range) {
    return range.lo + engine_rand(engine) * (range.hi - range.lo) / 32767;
}

GrainVoice* free_voice(GranulateWork& work) {
    for (GrainVoice& voice : work.grains)
        if (!voice.active) return &voice;
    return nullptr;
}

void start_grain(OpRun& run, const Granulate& p, GrainVoice& g, int32_t i) {
    EngineState& engine = run.engine;
    g.active = true;
    g.level = draw(engine, p.level);
    g.attack = draw(engine, p.attack_ms) + 0.01;
    g.decay = draw(engine, p.decay_ms) + 0.01;
    g.speed = std::pow(2.0, draw(engine, p.speed_exponent));
    g.glide = std::pow(2.0, draw(engine, p.glide_exponent));
    g.total = (g.decay + g.attack) * 44.1;
    g.remaining = g.total;
    const double span = g.total * (g.glide * 0.5 + g.speed);
    const double room = slot_length(run.bank, run.op.target) - span - 2;
    const int r = engine_rand(engine);
    g.start = (r * room / 32767) * (1 - p.scan) + p.scan * room * i / (p.duration * 44100);
    if (g.start < 0) g.active = false;  // the source is too short for this grain
}

// Samples until the next grain start: the interval draw in whole samples, at least 1, minus the
// sample that starts now.
int32_t next_countdown(OpRun& run, const DrawRange& interval_ms) {
    const int r = engine_rand(run.engine);
    auto n = static_cast<int32_t>(r * (interval_ms.hi - interval_ms.lo) / 32767 * 44.1 +
                                  interval_ms.lo * 44.1);
    if (n == 0) n = 1;
    return n - 1;
}

double grain_sample(OpRun& run, GrainVoice& g) {
    const double t = g.total - g.remaining;
    const double pos = t * ((1 - g.remaining / g.total) * g.glide + g.speed) + g.start;
    const double v = slot_read_linear(run.bank, run.op.target, pos);
    const double e = attack_decay_envelope(t, g.attack * 44.1, g.decay * 44.1, 0, 0);
    g.remaining = g.remaining - 1;
    return e * v * g.level;
}

}  // namespace

// Every voice idle, and a grain at the first sample.
void setup_granulate(OpRun& run) { start_work<GranulateWork>(run.work); }

double step_granulate(OpRun& run, int32_t i, double) {
    const Granulate& p = params_of<Granulate>(run.op);
    GranulateWork& work = work_of<GranulateWork>(run.work);
    if (work.countdown == 0) {
        if (GrainVoice* voice = free_voice(work)) start_grain(run, p, *voice, i);
        work.countdown = next_countdown(run, p.interval_ms);
    } else {
        work.countdown = work.countdown - 1;
    }
    double out = 0;
    for (GrainVoice& voice : work.grains) {
        if (voice.remaining < 0) voice.active = false;
        if (voice.active) out = out + grain_sample(run, voice);
    }
    return out * p.output_level;
}
