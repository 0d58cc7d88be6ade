// SPDX-License-Identifier: MIT
// Render benchmarks: one synthetic patch set, and the whole start-up schedule.
#include <benchmark/benchmark.h>

#include "app/startup_render.h"
#include "data/patch_set_builder.h"
#include "synth/engine_state.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

// A tone, a filter sweep over it and a gain envelope: one second of generator, filter and
// table work, as a typical instrument chain.
PatchSetData synthetic_set() {
    PatchSetBuilder b;
    b.shaped_sine(OP_SHAPED_SINE, 1,
                  {.duration = 1.0f, .skew = 0.6f, .shape = 0.7f, .level = 0.7f, .note = 45});
    b.swept_filter(
        1, {.highpass = 0, .cutoff = {{0, 0.8f}, {1, 0.3f}}, .resonance = {{0, 0.3f}, {1, 0.1f}}});
    b.gain_envelope(1, {.decades = 1, .shape = {{0, 0}, {0.1f, 1}, {1, 0}}});
    return b.take();
}

void BM_RenderPatchSet(benchmark::State& state) {
    const PatchSetData set = synthetic_set();
    SampleBank bank;
    EngineState engine;
    for (auto _ : state) {
        render_patch_set(set.view(), bank, engine);
        benchmark::DoNotOptimize(bank.slots[1].data());
    }
    state.SetItemsProcessed(state.iterations() * 44100 * 3);  // output samples over three ops
}
BENCHMARK(BM_RenderPatchSet)->Unit(benchmark::kMillisecond);

// One comb reverb over ten seconds of a tone, on one thread (argument 0) or with its modulation
// on helper threads (argument: how many): the op that dominates the start-up render.
void BM_CombReverb(benchmark::State& state) {
    PatchSetBuilder b;
    b.shaped_sine(OP_SHAPED_SINE, 1,
                  {.duration = 10.0f, .skew = 0.5f, .shape = 0.6f, .level = 0.7f, .note = 45});
    const PatchSetData tone = b.take();
    PatchSetBuilder r;
    r.comb_reverb(1, {.size_a_ms = 29,
                      .size_b_ms = 35,
                      .size_c_ms = 41,
                      .decay_ms = 250,
                      .predelay_ms = 10,
                      .high_cut = 0.7f,
                      .low_cut = 0.3f,
                      .predelay_feedback_ms = 10 - 125,
                      .wet = 0.3f});
    const PatchSetData reverb = r.take();
    SampleBank source;
    EngineState engine;
    render_patch_set(tone.view(), source, engine);
    engine.helper_threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        SampleBank bank = source;
        state.ResumeTiming();
        render_patch_set(reverb.view(), bank, engine);
        benchmark::DoNotOptimize(bank.slots[1].data());
    }
    state.SetItemsProcessed(state.iterations() * 441000);
}
BENCHMARK(BM_CombReverb)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderSchedule(benchmark::State& state) {
    for (auto _ : state) {
        SampleBank bank;
        EngineState engine;
        startup_render(bank, engine, false);
        benchmark::DoNotOptimize(bank.slots[15].data());
    }
}
BENCHMARK(BM_RenderSchedule)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
