// SPDX-License-Identifier: MIT
// Mixer and streaming benchmarks: 64 voices mixed per block, and the block fill of the demo song
// (sequencer ticks, mixer and PCM conversion) as the streaming thread runs it and as a player of
// the library (lib/zoramel.h) renders it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/startup_render.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "data/demo.h"
#include "lib/handles.h"
#include "song/embedded_song.h"
#include "song/song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

constexpr int BLOCK = 884;  // frames per block at 44100 Hz

Sample looped_sample(uint8_t loop_mode) {
    Sample sample;
    sample.length = 20000;
    sample.loop_start = 2000;
    sample.loop_length = 18000;
    sample.loop_mode = loop_mode;
    sample.bits = 16;
    sample.data.assign(sample.length + SAMPLE_PADDING, 0);
    for (uint32_t i = 0; i < sample.length; ++i) {
        sample.data[i] =
            static_cast<int16_t>(9000.0 * std::sin(i * 0.05) + 3000.0 * std::sin(i * 0.31));
    }
    sample.data[sample.length] = loop_mode == LOOP_FORWARD ? sample.data[2000] : sample.data[19999];
    return sample;
}

// 64 voices on forward and ping-pong loops at steps from 0.3 to 2.2 entries per frame. With
// `ramps`, every voice changes its gains each block, so every block runs a 128-frame ramp. The
// plain names run the program's path (the CPU's fastest); the Scalar ones the per-frame loops.
void mix_64_voices(benchmark::State& state, bool ramps, MixerPath path) {
    if (!set_mixer_path(path)) {
        state.SkipWithError("this CPU cannot run the path");
        return;
    }
    const Sample forward = looped_sample(LOOP_FORWARD);
    const Sample pingpong = looped_sample(LOOP_PINGPONG);
    std::vector<MixerVoice> voices(VOICE_SLOTS);
    for (int v = 0; v < MIXED_VOICES; ++v) {
        MixerVoice& voice = voices[v];
        voice.sample = v % 2 ? &pingpong : &forward;
        voice.direction = DIRECTION_FORWARD;
        const double step = 0.3 + 1.9 * v / MIXED_VOICES;
        voice.increment = static_cast<uint32_t>(step);
        voice.increment_fraction = static_cast<uint32_t>((step - std::floor(step)) * 4294967296.0);
        voice.left_gain = 40 + v;
        voice.right_gain = 100 - v;
    }
    std::vector<float> buffer(2 * BLOCK);
    int block = 0;
    for (auto _ : state) {
        if (ramps) {
            for (int v = 0; v < MIXED_VOICES; ++v) voices[v].left_gain = (block + v) % 128;
        }
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        mix_voices(voices.data(), buffer.data(), BLOCK);
        benchmark::DoNotOptimize(buffer.data());
        ++block;
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);  // output frames
    state.counters["voice_frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * BLOCK * MIXED_VOICES,
                           benchmark::Counter::kIsRate);
    set_mixer_path(MixerPath::automatic);
}

void BM_Mix64VoicesSteady(benchmark::State& state) {
    mix_64_voices(state, false, MixerPath::automatic);
}
BENCHMARK(BM_Mix64VoicesSteady);

void BM_Mix64VoicesRamping(benchmark::State& state) {
    mix_64_voices(state, true, MixerPath::automatic);
}
BENCHMARK(BM_Mix64VoicesRamping);

void BM_Mix64VoicesSteadyScalar(benchmark::State& state) {
    mix_64_voices(state, false, MixerPath::scalar);
}
BENCHMARK(BM_Mix64VoicesSteadyScalar);

void BM_Mix64VoicesRampingScalar(benchmark::State& state) {
    mix_64_voices(state, true, MixerPath::scalar);
}
BENCHMARK(BM_Mix64VoicesRampingScalar);

void BM_ConvertToPcm16(benchmark::State& state) {
    std::vector<float> source(2 * BLOCK);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float>(std::sin(i * 0.01) * 40000.0);
    std::vector<int16_t> destination(2 * BLOCK);
    for (auto _ : state) {
        convert_to_pcm16(destination.data(), source.data(), BLOCK);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_ConvertToPcm16);

// The demo song, rendered and loaded once.
struct Demo {
    std::unique_ptr<SampleBank> bank = std::make_unique<SampleBank>();
    std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
    std::unique_ptr<Song> song;
    Demo() {
        startup_render(*bank, *engine, false);
        song = load_embedded_song(SampleFill{fill_demo_sample, bank.get()});
    }
};

// Audio seconds rendered per second of the benchmark and their inverse, the share of one core
// that rendering in real time takes (cpu_per_audio_s), for a benchmark of one block an iteration.
void count_audio_seconds(benchmark::State& state) {
    const double audio_seconds = static_cast<double>(state.iterations()) * BLOCK / MIX_RATE;
    state.counters["audio_s/s"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_audio_s"] = benchmark::Counter(
        audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * BLOCK);
}

// What the streaming thread does per block while the demo plays: ticks, 64-voice mix, position
// record, PCM conversion. cpu_per_audio_s is the share of one core the thread needs.
void BM_FillBlockDemo(benchmark::State& state) {
    static Demo demo;
    if (!demo.song) {
        state.SkipWithError("the demo song does not load");
        return;
    }
    auto playback = std::make_unique<Playback>();
    set_up_ring(*playback, *demo.song);
    int blocks = 0;
    for (auto _ : state) {
        fill_block(*playback);
        // Start again before the demo's 76 s are over, so that every block is one the demo plays.
        if (++blocks == 3900) {
            state.PauseTiming();
            set_up_ring(*playback, *demo.song);
            blocks = 0;
            state.ResumeTiming();
        }
    }
    count_audio_seconds(state);
    stop_playback(*playback, demo.song.get());
}
BENCHMARK(BM_FillBlockDemo)->Unit(benchmark::kMicrosecond);

// The same song rendered through a player of the library, a block's frames a call: what the
// program's offline renders and the library's users pay for the same frames.
void BM_LibraryRenderDemo(benchmark::State& state) {
    static Demo demo;
    const ModulePtr module(demo.song ? module_borrowing(*demo.song) : nullptr);
    zoramel_player* made = nullptr;
    if (!module ||
        zoramel_player_create(module.get(), MIX_RATE, ZORAMEL_RULES_DEMO, &made) != ZORAMEL_OK) {
        state.SkipWithError("the demo song does not play");
        return;
    }
    const PlayerPtr player(made);
    zoramel_player_set_loop(player.get(), 1);
    std::vector<int16_t> frames(2 * BLOCK);
    int blocks = 0;
    for (auto _ : state) {
        size_t rendered = 0;
        zoramel_player_render_s16(player.get(), frames.data(), BLOCK, &rendered);
        benchmark::DoNotOptimize(frames.data());
        if (++blocks == 3900) {
            state.PauseTiming();
            zoramel_player_seek_order(player.get(), 0);
            blocks = 0;
            state.ResumeTiming();
        }
    }
    count_audio_seconds(state);
}
BENCHMARK(BM_LibraryRenderDemo)->Unit(benchmark::kMicrosecond);

}  // namespace
