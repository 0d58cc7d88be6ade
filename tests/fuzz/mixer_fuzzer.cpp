// SPDX-License-Identifier: MIT
// libFuzzer target: the input bytes build up to four samples (length, loop kind and bounds) and
// up to eight voices on them (position, step, direction, gains, gain unit, a ramp under way),
// each within the play state's ranges, and the mixer runs them for two minutes of song time in
// ticks of the input's lengths, the bytes after the voices changing one voice's step or gains or
// starting a new note on it before each tick, as the player would. After every tick each voice is checked
// against its ranges (its position within its sample included) and the mix for non-finite
// values. A read outside a sample is found by the sanitizers; a voice state out of range or a
// non-finite value aborts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "player/player.h"
#include "player/range_check.h"
#include "song/song.h"

namespace {

constexpr int64_t SONG_FRAMES = int64_t{120} * MIX_RATE;  // two minutes
constexpr int MAX_SAMPLES = 4;
constexpr int MAX_VOICES = 8;
constexpr uint32_t MAX_LENGTH = 4096;  // entries of a built sample

// The input as a stream of little-endian values; past its end every value is 0. The tick
// changes read the bytes after the voices again and again.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint32_t take(int bytes) {
        uint32_t value = 0;
        for (int k = 0; k < bytes; ++k) {
            const uint32_t byte = at < size ? data[at] : 0;
            ++at;
            value |= byte << (8 * k);
        }
        return value;
    }
};

std::unique_ptr<Sample> build_sample(Input& in) {
    auto sample = std::make_unique<Sample>();
    sample->bits = 16;
    sample->length = 1 + in.take(2) % MAX_LENGTH;
    const uint32_t kind = in.take(1) % 3;
    sample->loop_mode = kind == 0 ? LOOP_NONE : kind == 1 ? LOOP_FORWARD : LOOP_PINGPONG;
    if (sample->loop_mode == LOOP_NONE) {
        sample->loop_length = sample->length;
    } else {
        sample->loop_start = in.take(2) % sample->length;
        sample->loop_length = 1 + in.take(2) % (sample->length - sample->loop_start);
    }
    sample->data.assign(sample->length + SAMPLE_PADDING, 0);
    const auto seed = static_cast<int16_t>(in.take(2));
    for (uint32_t i = 0; i < sample->length; ++i) {
        sample->data[i] = static_cast<int16_t>(seed * static_cast<int32_t>(i % 7) - 3 * seed);
    }
    // The loader's guard entry after the loop: its first entry again, or for ping-pong its last.
    const uint32_t loop_end = sample->loop_start + sample->loop_length;
    if (sample->loop_mode == LOOP_FORWARD)
        sample->data[loop_end] = sample->data[sample->loop_start];
    if (sample->loop_mode == LOOP_PINGPONG) sample->data[loop_end] = sample->data[loop_end - 1];
    return sample;
}

// A step of the player's range: below MAXIMUM_STEP entries, and at least the demo's smallest
// frequency unless `exact` (FastTracker 2's frequencies go down to 0).
void set_step(MixerVoice& voice, Input& in, bool exact) {
    voice.increment = in.take(1) % MAXIMUM_STEP;
    voice.increment_fraction = in.take(4);
    const auto smallest = static_cast<uint32_t>((uint64_t{MINIMUM_FREQUENCY} << 32) / MIX_RATE);
    if (!exact && voice.increment == 0 && voice.increment_fraction < smallest) {
        voice.increment_fraction = smallest;
    }
}

void set_gains(MixerVoice& voice, Input& in) {
    voice.gain_unit = in.take(1) & 1 ? GAIN_UNIT_FINE : GAIN_UNIT_BYTE;
    const int32_t full = voice.gain_unit == GAIN_UNIT_FINE ? FINE_GAIN_FULL : GAIN_FULL;
    voice.left_gain = static_cast<int32_t>(in.take(3) % (full + 1));
    voice.right_gain = static_cast<int32_t>(in.take(3) % (full + 1));
}

MixerVoice build_voice(Input& in, const std::vector<std::unique_ptr<Sample>>& samples, bool exact) {
    MixerVoice voice{};
    const Sample& sample = *samples[in.take(1) % samples.size()];
    voice.sample = &sample;
    voice.position = static_cast<int32_t>(in.take(4) % (sample.length + 1));
    voice.position_fraction =
        voice.position == static_cast<int32_t>(sample.length) ? 0 : in.take(4);
    // Backward only where the player's voices go backward: inside a ping-pong loop, after a turn.
    const bool in_loop =
        static_cast<uint32_t>(voice.position) >= sample.loop_start &&
        static_cast<uint32_t>(voice.position) < sample.loop_start + sample.loop_length;
    const bool backward = in.take(1) & 1;
    voice.direction = backward && in_loop && sample.loop_mode == LOOP_PINGPONG ? DIRECTION_BACKWARD
                                                                               : DIRECTION_FORWARD;
    set_step(voice, in, exact);
    set_gains(voice, in);
    // Either at its gains already, or part of the way through a ramp from other levels.
    const int32_t full = voice.gain_unit == GAIN_UNIT_FINE ? FINE_GAIN_FULL : GAIN_FULL;
    voice.ramp_target_left = voice.left_gain;
    voice.ramp_target_right = voice.right_gain;
    voice.ramp_level_left = static_cast<int32_t>(in.take(3) % (full + 1)) * RAMP_LEVEL_UNIT;
    voice.ramp_level_right = static_cast<int32_t>(in.take(3) % (full + 1)) * RAMP_LEVEL_UNIT;
    return voice;
}

[[noreturn]] void fail(int64_t frames, const std::string& what) {
    std::fprintf(stderr, "after %.3f s of song time: %s\n", static_cast<double>(frames) / MIX_RATE,
                 what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const bool exact = in.take(1) & 1;  // FastTracker 2's steps, or the demo's
    static auto player = std::make_unique<PlayerState>();
    player->rules.exact_frequencies = exact;
    player->mix_rate = MIX_RATE;

    std::vector<std::unique_ptr<Sample>> samples;
    const int sample_count = 1 + static_cast<int>(in.take(1) % MAX_SAMPLES);
    for (int s = 0; s < sample_count; ++s) samples.push_back(build_sample(in));
    std::vector<MixerVoice> voices(VOICE_SLOTS);
    const int voice_count = 1 + static_cast<int>(in.take(1) % MAX_VOICES);
    for (int v = 0; v < voice_count; ++v) voices[v] = build_voice(in, samples, exact);
    for (int v = 0; v < voice_count; ++v) {
        const std::string fault = find_voice_out_of_range(voices[v], *player);
        if (!fault.empty()) fail(0, "built voice " + std::to_string(v) + ": " + fault);
    }
    const bool avx2 = in.take(1) & 1;
    set_mixer_path(avx2 ? MixerPath::avx2 : MixerPath::scalar);

    // The changes before each tick: the rest of the input, read from its start again at its end.
    const size_t changes_at = in.at < size ? in.at : size;
    Input changes{data + changes_at, size - changes_at};
    std::vector<float> buffer(2 * 2048);
    for (int64_t frames = 0; frames < SONG_FRAMES;) {
        if (changes.size > 0) {
            if (changes.at >= changes.size) changes.at = 0;
            const uint32_t what = changes.take(1);
            MixerVoice& voice = voices[what % voice_count];
            if (voice.sample != nullptr) {
                switch ((what >> 3) % 4) {
                case 0: set_step(voice, changes, exact); break;
                case 1: set_gains(voice, changes); break;
                case 2: {
                    // A new note: forward from an offset before the loop's end, from silence.
                    const Sample& sample = *voice.sample;
                    voice.position = static_cast<int32_t>(changes.take(2) %
                                                          (sample.loop_start + sample.loop_length));
                    voice.position_fraction = 0;
                    voice.direction = DIRECTION_FORWARD;
                    voice.ramp_level_left = voice.ramp_level_right = voice.ramp_remaining = 0;
                    break;
                }
                default: break;
                }
            }
        }
        // A mix of 16 to 2048 frames (the player's ticks are 432 to 3445 at 44100 Hz; a library
        // caller's render calls may be of any length).
        const int tick = 16 + static_cast<int>(changes.size > 0 ? changes.take(2) % 2033 : 866);
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        mix_voices(voices.data(), buffer.data(), tick);
        frames += tick;
        for (int i = 0; i < 2 * tick; ++i) {
            if (!std::isfinite(buffer[i])) fail(frames, "non-finite mix value");
        }
        for (int v = 0; v < voice_count; ++v) {
            const std::string fault = find_voice_out_of_range(voices[v], *player);
            if (!fault.empty()) fail(frames, "voice " + std::to_string(v) + ": " + fault);
        }
    }
    set_mixer_path(MixerPath::automatic);
    return 0;
}
