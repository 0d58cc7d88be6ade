// SPDX-License-Identifier: MIT
// The mixer's reads stay inside a voice's loop: a sweep over loop shapes, positions near either end
// and the steps of both rule sets, on each mixer path, with every entry outside the loop set to a
// loud value that any frame reading it would bring into the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "song/song.h"

namespace {

constexpr int16_t OUTSIDE = 30000;  // every entry a correct mix never reads

// A sample whose loop [loop_start, loop_start + loop_length] (its guard entry included) holds
// zeros and whose every other entry, padding included, holds OUTSIDE.
Sample fenced_sample(uint8_t loop_mode, uint32_t loop_start, uint32_t loop_length) {
    Sample sample;
    sample.loop_mode = loop_mode;
    sample.loop_start = loop_start;
    sample.loop_length = loop_length;
    sample.length = loop_start + loop_length + 3;
    sample.bits = 16;
    sample.data.assign(sample.length + SAMPLE_PADDING, OUTSIDE);
    for (uint32_t i = loop_start; i <= loop_start + loop_length; ++i) sample.data[i] = 0;
    return sample;
}

MixerVoice voice_at(const Sample& sample, uint64_t position, uint64_t step, int32_t direction) {
    MixerVoice voice{};
    voice.sample = &sample;
    voice.position = static_cast<int32_t>(position >> 32);
    voice.position_fraction = static_cast<uint32_t>(position);
    voice.increment = static_cast<uint32_t>(step >> 32);
    voice.increment_fraction = static_cast<uint32_t>(step);
    voice.direction = direction;
    voice.left_gain = voice.right_gain = 255;
    voice.ramp_target_left = voice.ramp_target_right = 255;
    voice.ramp_level_left = voice.ramp_level_right = 255 * RAMP_LEVEL_UNIT;
    return voice;
}

// Steps of notes C-0..B-9 (finetunes -128, 0 and 64) as each rule set forms them from the
// frequency 8363 * 2^((note - 48) / 12 + finetune / 1536): the demo's from whole hertz,
// truncated, FastTracker 2's from the exact frequency, rounded. Steps of 256 entries or more are
// beyond the mixer and left out.
std::vector<uint64_t> rule_set_steps() {
    std::vector<uint64_t> steps;
    for (int note = 0; note < 120; ++note) {
        for (const int finetune : {-128, 0, 64}) {
            const double hz = 8363.0 * std::exp2((note - 48) / 12.0 + finetune / 1536.0);
            const uint64_t demo = (static_cast<uint64_t>(hz) << 32) / MIX_RATE;
            const auto ft2 = static_cast<uint64_t>(hz * (4294967296.0 / MIX_RATE) + 0.5);
            for (const uint64_t step : {demo, ft2}) {
                if (step != 0 && (step >> 32) < 256) steps.push_back(step);
            }
        }
    }
    return steps;
}

struct Shape {
    uint8_t loop_mode;
    int32_t direction;
};

// For each loop and step: positions k frames before the end the voice heads for (k from 0 to
// 1000 where the loop holds them), each less a random fraction of a step, mixed until a little
// after that end. Returns the first case whose mix is not silent or whose voice ends outside
// its loop, or "".
std::string first_read_outside(uint32_t loop_start) {
    std::mt19937_64 random(0x5eed + loop_start);
    const std::vector<uint64_t> steps = rule_set_steps();
    const Shape shapes[] = {{LOOP_FORWARD, DIRECTION_FORWARD},
                            {LOOP_PINGPONG, DIRECTION_FORWARD},
                            {LOOP_PINGPONG, DIRECTION_BACKWARD}};
    std::vector<MixerVoice> voices(VOICE_SLOTS);
    std::vector<float> buffer;
    for (const uint32_t loop_length : {1u, 2u, 3u, 7u, 64u, 1000u}) {
        for (const Shape& shape : shapes) {
            const Sample sample = fenced_sample(shape.loop_mode, loop_start, loop_length);
            const uint64_t start = uint64_t{loop_start} << 32;
            const uint64_t end = uint64_t{loop_start + loop_length} << 32;
            for (const uint64_t step : steps) {
                for (const uint64_t k : {0, 1, 2, 3, 50, 168, 1000}) {
                    const uint64_t offset = k * step + random() % step;
                    if (offset >= end - start) continue;
                    const bool forward = shape.direction == DIRECTION_FORWARD;
                    const uint64_t position = forward ? end - 1 - offset : start + offset;
                    voices[0] = voice_at(sample, position, step, shape.direction);
                    const int frames = static_cast<int>(k) + 4;
                    buffer.assign(2 * static_cast<size_t>(frames), 0.0f);
                    mix_voices(voices.data(), buffer.data(), frames);
                    const MixerVoice& after = voices[0];
                    bool inside = after.sample == &sample;
                    const uint64_t reached =
                        (uint64_t{static_cast<uint32_t>(after.position)} << 32) |
                        after.position_fraction;
                    inside = inside && reached >= start && reached < end;
                    for (const float value : buffer) inside = inside && value == 0.0f;
                    if (!inside) {
                        return "loop " + std::to_string(loop_start) + "+" +
                               std::to_string(loop_length) + " mode " +
                               std::to_string(shape.loop_mode) + " direction " +
                               std::to_string(shape.direction) + " from " +
                               std::to_string(static_cast<double>(position) / 4294967296.0) +
                               " at step " +
                               std::to_string(static_cast<double>(step) / 4294967296.0) + " for " +
                               std::to_string(frames) + " frames";
                    }
                }
            }
        }
    }
    return "";
}

class AudioMixerBounds : public ::testing::TestWithParam<MixerPath> {};

// Loop start 0 leaves nothing before the loop to fence: a read there is found by the sanitizer
// builds. From entry 5 on the fence finds it in every build.
TEST_P(AudioMixerBounds, EveryReadStaysInsideTheLoop) {
    if (!set_mixer_path(GetParam())) GTEST_SKIP() << "this CPU has no AVX2 and FMA";
    for (const uint32_t loop_start : {0u, 5u}) {
        EXPECT_EQ(first_read_outside(loop_start), "");
    }
    set_mixer_path(MixerPath::automatic);
}

INSTANTIATE_TEST_SUITE_P(Paths, AudioMixerBounds,
                         ::testing::Values(MixerPath::scalar, MixerPath::avx2),
                         [](const ::testing::TestParamInfo<MixerPath>& info) {
                             return std::string(info.param == MixerPath::avx2 ? "Avx2" : "Scalar");
                         });

// A backward pass from 1.9911825 at step 0.0118523 in a ping-pong loop from entry 0 reaches the
// loop start after 167.9994 steps: 168 frames lie in the loop (the last at 0.0000071), the 169th
// would read entry -1. The voice turns there and the next frame reads forward.
TEST(AudioMixerBounds, PingPongTurnsAtEntryZeroAfterTheLastFrameInsideTheLoop) {
    constexpr uint64_t POSITION = 0x1FDBE22E8;  // 1.9911825
    constexpr uint64_t STEP = 0x308C0EB;        // 0.0118523
    for (const uint32_t loop_start : {0u, 5u}) {
        const Sample sample = fenced_sample(LOOP_PINGPONG, loop_start, 64);
        std::vector<MixerVoice> voices(VOICE_SLOTS);
        voices[0] =
            voice_at(sample, POSITION + (uint64_t{loop_start} << 32), STEP, DIRECTION_BACKWARD);
        std::vector<float> buffer(2 * 170, 0.0f);
        mix_voices(voices.data(), buffer.data(), 168);
        EXPECT_EQ(voices[0].direction, DIRECTION_FORWARD) << loop_start;
        EXPECT_EQ(voices[0].position, static_cast<int32_t>(loop_start)) << loop_start;
        mix_voices(voices.data(), buffer.data() + 2 * 168, 2);
        for (size_t i = 0; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0.0f) << loop_start << i;
    }
}

// A voice whose step is 0 (FastTracker 2's exact frequency of a period far below hearing) still
// reaches the end of a ping-pong loop by the stand-in count; it turns where it stands, inside the
// loop, never reflected to beyond it.
TEST(AudioMixerBounds, AStandingPingPongVoiceTurnsWhereItIs) {
    for (const uint64_t position : {(uint64_t{60} << 32) | 0x1B72FCC, uint64_t{20} << 32}) {
        for (const int32_t direction : {DIRECTION_FORWARD, DIRECTION_BACKWARD}) {
            SCOPED_TRACE(std::to_string(position >> 32) + " direction " +
                         std::to_string(direction));
            const Sample sample = fenced_sample(LOOP_PINGPONG, 5, 59);
            std::vector<MixerVoice> voices(VOICE_SLOTS);
            voices[0] = voice_at(sample, position, 0, direction);
            std::vector<float> buffer(2 * 2048, 0.0f);
            for (int block = 0; block < 40; ++block) mix_voices(voices.data(), buffer.data(), 2048);
            EXPECT_EQ(voices[0].sample, &sample);
            EXPECT_EQ(voices[0].position, static_cast<int32_t>(position >> 32));
            for (const float value : buffer) EXPECT_EQ(value, 0.0f);
        }
    }
}

}  // namespace
