// SPDX-License-Identifier: MIT
// The software mixer and the PCM conversion: interpolation, loop ends, ping-pong reflection,
// gain ramps, the end computation's corner cases, and rounding and clipping to 16 bits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "audio/mixer.h"
#include "song/song.h"

// Names the path in the parameters of a failed test (found by argument-dependent lookup, so at
// the enum's own namespace scope).
void PrintTo(MixerPath path, std::ostream* out) {
    *out << (path == MixerPath::avx2 ? "avx2" : path == MixerPath::scalar ? "scalar" : "automatic");
}

namespace {

constexpr uint32_t HALF = 1u << 31;  // 0.5 as a 32-bit fraction

Sample make_sample(uint32_t length, uint8_t loop_mode, uint32_t loop_start, uint32_t loop_length,
                   int16_t (*value)(uint32_t) = nullptr) {
    Sample sample;
    sample.length = length;
    sample.loop_mode = loop_mode;
    sample.loop_start = loop_mode == LOOP_NONE ? 0 : loop_start;
    sample.loop_length = loop_mode == LOOP_NONE ? length : loop_length;
    sample.bits = 16;
    sample.data.assign(length + SAMPLE_PADDING, 0);
    for (uint32_t i = 0; i < length; ++i) {
        sample.data[i] = value ? value(i) : static_cast<int16_t>(1000 + 10 * i);
    }
    const uint32_t loop_end = sample.loop_start + sample.loop_length;
    if (loop_mode == LOOP_FORWARD) sample.data[loop_end] = sample.data[sample.loop_start];
    if (loop_mode == LOOP_PINGPONG) sample.data[loop_end] = sample.data[loop_end - 1];
    return sample;
}

// A voice already at full gain with no ramp to run (as after a finished fade-in).
MixerVoice steady_voice(const Sample& sample, int32_t position, uint32_t fraction, uint32_t step,
                        uint32_t step_fraction, int32_t gain = 255) {
    MixerVoice voice{};
    voice.sample = &sample;
    voice.position = position;
    voice.position_fraction = fraction;
    voice.increment = step;
    voice.increment_fraction = step_fraction;
    voice.direction = DIRECTION_FORWARD;
    voice.left_gain = gain;
    voice.right_gain = gain;
    voice.ramp_target_left = gain;
    voice.ramp_target_right = gain;
    voice.ramp_level_left = gain * 256;
    voice.ramp_level_right = gain * 256;
    return voice;
}

struct Mix {
    std::vector<MixerVoice> voices = std::vector<MixerVoice>(VOICE_SLOTS);
    std::vector<float> buffer;

    void run(int frames, Interpolation interpolation = Interpolation::linear) {
        buffer.assign(2 * static_cast<size_t>(frames), 0.0f);
        mix_voices(voices.data(), buffer.data(), frames, RAMP_FRAMES, interpolation);
    }
    float left(int frame) const { return buffer[2 * frame]; }
    float right(int frame) const { return buffer[2 * frame + 1]; }
};

// Runs the mixer on one path for the lifetime of the object; `runs` is false where the CPU (or the
// build) has no such path.
struct OnPath {
    bool runs;
    explicit OnPath(MixerPath path) : runs(set_mixer_path(path)) {}
    ~OnPath() { set_mixer_path(MixerPath::automatic); }
    OnPath(const OnPath&) = delete;
    OnPath& operator=(const OnPath&) = delete;
};

constexpr MixerPath BOTH_PATHS[] = {MixerPath::scalar, MixerPath::avx2};

std::string path_name(MixerPath path) { return path == MixerPath::avx2 ? "Avx2" : "Scalar"; }

constexpr const char* NO_AVX2 = "this CPU has no AVX2 and FMA: the AVX2 path is not tested";

double lerp(const Sample& sample, uint32_t index, double weight) {
    return sample.data[index] + (sample.data[index + 1] - sample.data[index]) * weight;
}

TEST(AudioMixer, SampleWithoutLoopStopsAtItsEnd) {
    const Sample sample = make_sample(12, LOOP_NONE, 0, 0);
    Mix mix;
    mix.voices[0] = steady_voice(sample, 10, HALF, 1, 0);
    mix.run(5);
    EXPECT_FLOAT_EQ(mix.left(0), static_cast<float>(lerp(sample, 10, 0.5)));
    // Half-way towards the zero entry after the end.
    EXPECT_FLOAT_EQ(mix.left(1), static_cast<float>(sample.data[11] * 0.5));
    for (int frame = 2; frame < 5; ++frame) {
        EXPECT_EQ(mix.left(frame), 0.0f) << frame;
        EXPECT_EQ(mix.right(frame), 0.0f) << frame;
    }
    EXPECT_EQ(mix.voices[0].sample, nullptr);
    EXPECT_EQ(mix.voices[0].position, 0);
    EXPECT_EQ(mix.voices[0].position_fraction, 0u);
}

// With fades_at_end the value a sample ends on (its last entry at the voice's gains) fades out by
// 1/256 a frame instead of stepping to silence: across mix calls, under a note the voice starts
// next, and on either path.
TEST(AudioMixer, SampleEndFadesOutWhereTheVoiceAsks) {
    const Sample sample =
        make_sample(12, LOOP_NONE, 0, 0, [](uint32_t) -> int16_t { return 1000; });
    const Sample next = make_sample(4000, LOOP_NONE, 0, 0, [](uint32_t) -> int16_t { return 0; });
    for (const MixerPath path : BOTH_PATHS) {
        const OnPath on(path);
        if (!on.runs) continue;
        SCOPED_TRACE(path_name(path));
        Mix mix;
        mix.voices[0] = steady_voice(sample, 10, 0, 1, 0, 51);  // gain 0.2
        mix.voices[0].fades_at_end = 1;
        mix.run(2);
        EXPECT_FLOAT_EQ(mix.left(0), 200.0f);
        EXPECT_FLOAT_EQ(mix.left(1), 200.0f);
        EXPECT_EQ(mix.voices[0].sample, nullptr);
        mix.run(300);  // the tail goes on in the next call
        float expected = 200.0f;
        for (int frame = 0; frame < 300; ++frame) {
            expected *= 255.0f / 256.0f;
            ASSERT_FLOAT_EQ(mix.left(frame), expected) << frame;
            ASSERT_FLOAT_EQ(mix.right(frame), expected) << frame;
        }
        // A new (silent) note on the voice: the tail fades on beneath it, and ends at last.
        mix.voices[0] = steady_voice(next, 0, 0, 1, 0);
        mix.voices[0].end_tail_left = mix.voices[0].end_tail_right = expected;
        mix.run(1);
        EXPECT_FLOAT_EQ(mix.left(0), expected * 255.0f / 256.0f);
        mix.run(3000);
        EXPECT_LT(mix.left(2999), 1e-3f);
        EXPECT_EQ(mix.voices[0].end_tail_left, 0.0f);
        EXPECT_EQ(mix.voices[0].end_tail_right, 0.0f);
        // Without the flag the step to silence stays.
        Mix plain;
        plain.voices[0] = steady_voice(sample, 10, 0, 1, 0, 51);
        plain.run(4);
        EXPECT_EQ(plain.left(2), 0.0f);
        EXPECT_EQ(plain.voices[0].end_tail_left, 0.0f);
    }
}

// ProTracker's sample swap: at the end of the sample (or of its loop) a voice with a next sample
// goes on in that sample's loop, by as far as it ran past the end; a next sample without loop
// ends the voice there.
TEST(AudioMixer, ANextSampleTakesOverAtTheEnd) {
    const Sample looped = make_sample(20, LOOP_FORWARD, 10, 10);
    const Sample one_shot = make_sample(20, LOOP_NONE, 0, 0);
    const Sample next = make_sample(100, LOOP_FORWARD, 40, 50);
    struct Case {
        const char* name;
        const Sample* playing;
        const Sample* next;
        const Sample* after;  // the voice's sample after the frames
        int32_t position;     // and its position
    };
    const Case cases[] = {
        {"loop end into a loop", &looped, &next, &next, 40 + 2},
        {"sample end into a loop", &one_shot, &next, &next, 40 + 2},
        {"into a sample without loop", &looped, &one_shot, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mix mix;
        // Two entries a frame from 16: the end at 20 is passed after two frames, by 0, then the
        // third frame plays entry 2 past it.
        mix.voices[0] = steady_voice(*c.playing, 16, 0, 2, 0);
        mix.voices[0].next_sample = c.next;
        mix.run(3);
        EXPECT_EQ(mix.voices[0].sample, c.after);
        EXPECT_EQ(mix.voices[0].next_sample, nullptr);
        if (c.after != nullptr) {
            EXPECT_EQ(mix.voices[0].position, c.position);
            EXPECT_FLOAT_EQ(mix.left(2), static_cast<float>(next.data[40]));
        } else {
            EXPECT_EQ(mix.left(2), 0.0f);
        }
    }
}

// Where a voice is after one or more frames across a loop end or a loop start.
struct LoopCase {
    const char* name;
    uint8_t loop_mode;
    uint32_t loop_start, loop_length;
    int32_t direction;
    int32_t position;
    uint32_t fraction;
    int frames;
    int32_t expected_position;
    uint32_t expected_fraction;
    int32_t expected_direction;
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class AudioMixerLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(AudioMixerLoops, WrapsOrReflectsAtTheLoopEnds) {
    const LoopCase& c = GetParam();
    const Sample sample = make_sample(200, c.loop_mode, c.loop_start, c.loop_length);
    Mix mix;
    mix.voices[0] = steady_voice(sample, c.position, c.fraction, 1, 0);
    mix.voices[0].direction = c.direction;
    mix.run(c.frames);
    EXPECT_EQ(mix.voices[0].sample, &sample);
    EXPECT_EQ(mix.voices[0].position, c.expected_position);
    EXPECT_EQ(mix.voices[0].position_fraction, c.expected_fraction);
    EXPECT_EQ(mix.voices[0].direction, c.expected_direction);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioMixerLoops,
    ::testing::Values(
        LoopCase{"forward_wraps", LOOP_FORWARD, 100, 50, DIRECTION_FORWARD, 149, HALF, 1, 100,
                 HALF, DIRECTION_FORWARD},
        LoopCase{"forward_wraps_twice", LOOP_FORWARD, 100, 50, DIRECTION_FORWARD, 149, HALF, 52,
                 101, HALF, DIRECTION_FORWARD},
        LoopCase{"pingpong_reflects_at_end", LOOP_PINGPONG, 100, 50, DIRECTION_FORWARD, 149, HALF,
                 1, 149, HALF - 1, DIRECTION_BACKWARD},
        // 100.5 -> 99.5, reflected to 100.5 - 2^-32.
        LoopCase{"pingpong_reflects_at_start", LOOP_PINGPONG, 100, 50, DIRECTION_BACKWARD, 100,
                 HALF, 1, 100, HALF - 1, DIRECTION_FORWARD},
        // The 2^-32 of the turn at the end is cleared by the first backward frame, and the turn
        // at the start adds its own back: 150.5 -> 149.5 - e ... 99.5 - 2e -> 100.5 + e, one
        // frame forward to 101.5.
        LoopCase{"pingpong_round_trip", LOOP_PINGPONG, 100, 50, DIRECTION_FORWARD, 149, HALF, 52,
                 101, HALF, DIRECTION_FORWARD},
        // A loop from 0 whose start is reached exactly: the frame at 0.0 is still in the loop,
        // the next one (-1.0) turns, to 1.0 - 2^-32.
        LoopCase{"pingpong_turn_at_entry_zero", LOOP_PINGPONG, 0, 50, DIRECTION_BACKWARD, 1, 0, 2,
                 0, 0xFFFFFFFFu, DIRECTION_FORWARD},
        // Integer part beyond the loop end: the sample end is the end point, then the loop wraps.
        LoopCase{"forward_beyond_loop_end", LOOP_FORWARD, 20, 30, DIRECTION_FORWARD, 120, 0, 81,
                 21, 0, DIRECTION_FORWARD}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(AudioMixer, ForwardLoopCountsItsLastFrameBeforeTheEnd) {
    // From 48 + 1 - 100 * 2^-32 at step 1.0 both frames lie before the loop end (50); a count
    // that drops the distance's low bits ends the pass after one and wraps 100 * 2^-32 before
    // entry 0.
    const Sample sample = make_sample(50, LOOP_FORWARD, 0, 50);
    Mix mix;
    mix.voices[0] = steady_voice(sample, 48, 0xFFFFFFFFu - 99, 1, 0);
    mix.run(2);
    EXPECT_EQ(mix.voices[0].position, 0);
    EXPECT_EQ(mix.voices[0].position_fraction, 0xFFFFFFFFu - 99);
    EXPECT_FLOAT_EQ(mix.left(1), static_cast<float>(lerp(sample, 49, 1.0 - 100.0 / 4294967296.0)));
}

TEST(AudioMixer, PositionAdvancesInFixedPointClearingTheLowestFractionBit) {
    const Sample sample = make_sample(100, LOOP_NONE, 0, 0);
    struct Case {
        uint32_t fraction, step, step_fraction;
        int frames;
        int32_t expected_position;
        uint32_t expected_fraction;
    } cases[] = {
        {0, 1, HALF, 4, 6, 0},                // 1.5 per frame
        {1, 0, 2, 3, 0, 6},                   // 2^-32 + 3 * 2^-31: the odd bit is dropped first
        {HALF, 2, HALF + 1, 2, 5, HALF + 1},  // carries into the integer part
        {1, 1, 3, 5, 5, 11},                  // an odd step: each later step adds it less 2^-32
    };
    // A silent voice (gains and levels 0) is not mixed but must move exactly as a sounding one.
    for (const int32_t gain : {255, 0}) {
        for (const Case& c : cases) {
            Mix mix;
            mix.voices[0] = steady_voice(sample, 0, c.fraction, c.step, c.step_fraction, gain);
            mix.run(c.frames);
            EXPECT_EQ(mix.voices[0].position, c.expected_position)
                << c.step_fraction << " " << gain;
            EXPECT_EQ(mix.voices[0].position_fraction, c.expected_fraction)
                << c.step_fraction << " " << gain;
        }
    }
}

// A fine gain is a factor of gain / 65536: 46341 (about sqrt(1/2)) left and 3 right.
TEST(AudioMixer, FineGainsScaleEachSideByTheirSixteenBitFraction) {
    const Sample sample = make_sample(100, LOOP_NONE, 0, 0);
    Mix mix;
    mix.voices[0] = steady_voice(sample, 4, 0, 1, 0, 0);
    mix.voices[0].gain_unit = GAIN_UNIT_FINE;
    mix.voices[0].left_gain = mix.voices[0].ramp_target_left = 46341;
    mix.voices[0].ramp_level_left = 46341 * 256;
    mix.voices[0].right_gain = mix.voices[0].ramp_target_right = 3;
    mix.voices[0].ramp_level_right = 3 * 256;
    mix.run(3);
    for (int frame = 0; frame < 3; ++frame) {
        const double value = sample.data[4 + frame];
        EXPECT_FLOAT_EQ(mix.left(frame), static_cast<float>(value * (46341.0f / 65536.0f)));
        EXPECT_FLOAT_EQ(mix.right(frame), static_cast<float>(value * (3.0f / 65536.0f)));
    }
}

TEST(AudioMixer, GainsScaleEachSideAndAddToWhatTheBufferHolds) {
    const Sample sample = make_sample(100, LOOP_NONE, 0, 0);
    Mix mix;
    mix.voices[0] = steady_voice(sample, 4, 0, 1, 0, 0);
    mix.voices[0].left_gain = mix.voices[0].ramp_target_left = 200;
    mix.voices[0].ramp_level_left = 200 * 256;
    mix.voices[0].right_gain = mix.voices[0].ramp_target_right = 51;
    mix.voices[0].ramp_level_right = 51 * 256;
    mix.buffer.assign(6, 100.0f);
    mix_voices(mix.voices.data(), mix.buffer.data(), 3);
    for (int frame = 0; frame < 3; ++frame) {
        const double value = sample.data[4 + frame];
        EXPECT_FLOAT_EQ(mix.left(frame), static_cast<float>(100.0 + value * (200.0f / 255.0f)));
        EXPECT_FLOAT_EQ(mix.right(frame), static_cast<float>(100.0 + value * (51.0f / 255.0f)));
    }
}

int16_t constant_level(uint32_t) { return 10000; }

TEST(AudioMixer, FreshVoiceFadesInOverTheRamp) {
    const Sample sample = make_sample(1000, LOOP_NONE, 0, 0, constant_level);
    Mix mix;
    MixerVoice voice{};
    voice.sample = &sample;
    voice.increment = 1;
    voice.direction = DIRECTION_FORWARD;
    voice.left_gain = 127;
    voice.right_gain = 0;
    mix.voices[0] = voice;
    mix.run(300);
    const double full = 10000.0 * 127.0 / 255.0;
    for (int k = 1; k <= 300; ++k) {
        const double expected = k <= RAMP_FRAMES ? full * (k - 1) / RAMP_FRAMES : full;
        EXPECT_NEAR(mix.left(k - 1), expected, 0.05) << "frame " << k;
        EXPECT_EQ(mix.right(k - 1), 0.0f) << "frame " << k;
    }
    EXPECT_EQ(mix.voices[0].ramp_remaining, 0);
    EXPECT_EQ(mix.voices[0].ramp_level_left, 127 * 256);
    EXPECT_EQ(mix.voices[0].ramp_step_left, 0.0f);
}

TEST(AudioMixer, MixingInPiecesGivesTheSameFramesAsOneRun) {
    // A ramp that spans the pieces continues with its stored steps; only its level is rounded to
    // 1/65280 of full gain at each boundary.
    const Sample sample = make_sample(5000, LOOP_FORWARD, 1000, 3000);
    MixerVoice voice{};
    voice.sample = &sample;
    voice.increment = 1;
    voice.increment_fraction = 0x40000000;
    voice.direction = DIRECTION_FORWARD;
    voice.left_gain = 90;
    voice.right_gain = 250;

    Mix whole;
    whole.voices[3] = voice;
    whole.run(3000);

    Mix pieces;
    pieces.voices[3] = voice;
    std::vector<float> joined;
    for (int size : {1, 63, 64, 500, 883, 1489}) {
        pieces.run(size);
        joined.insert(joined.end(), pieces.buffer.begin(), pieces.buffer.end());
    }
    ASSERT_EQ(joined.size(), whole.buffer.size());
    for (size_t i = 0; i < joined.size(); ++i) ASSERT_NEAR(joined[i], whole.buffer[i], 0.05) << i;
    EXPECT_EQ(pieces.voices[3].position, whole.voices[3].position);
    EXPECT_EQ(pieces.voices[3].position_fraction, whole.voices[3].position_fraction);
}

TEST(AudioMixer, GainChangeDuringARampStartsANewRampFromTheCurrentLevel) {
    const Sample sample = make_sample(1000, LOOP_NONE, 0, 0, constant_level);
    Mix mix;
    MixerVoice voice{};
    voice.sample = &sample;
    voice.increment = 1;
    voice.direction = DIRECTION_FORWARD;
    voice.left_gain = 255;
    voice.right_gain = 255;
    mix.voices[0] = voice;
    mix.run(64);  // half-way up
    EXPECT_EQ(mix.voices[0].ramp_remaining, RAMP_FRAMES - 64);
    const double level = mix.voices[0].ramp_level_left / 256.0 / 255.0;
    EXPECT_NEAR(level, 0.5, 0.001);

    mix.voices[0].left_gain = 0;  // the note fades out: left to 0, right goes on rising
    mix.run(200);
    // Both sides start a fresh ramp of 128 frames from the level reached (gain 127.5), each with
    // a step of its whole-gain gap: left 0 - 127, right 255 - 127; at its end each level is set
    // exactly to its gain.
    const double left_step = -127.0 / 255.0 / RAMP_FRAMES;
    const double right_step = 128.0 / 255.0 / RAMP_FRAMES;
    for (int k = 0; k < 200; ++k) {
        const double left = k < RAMP_FRAMES ? level + k * left_step : 0.0;
        const double right = k < RAMP_FRAMES ? level + k * right_step : 1.0;
        EXPECT_NEAR(mix.left(k), 10000.0 * left, 0.05) << k;
        EXPECT_NEAR(mix.right(k), 10000.0 * right, 0.05) << k;
    }
    EXPECT_EQ(mix.voices[0].ramp_level_left, 0);
    EXPECT_EQ(mix.voices[0].ramp_level_right, 255 * 256);
}

// Gains that change again while a fade-in runs (ticks shorter than a ramp). From the level L
// reached (in gain units), each side whose new gain differs from L's whole part ramps over
// RAMP_FRAMES frames by (new gain - whole part) / RAMP_FRAMES a frame, and a side already at the
// whole part holds L meanwhile; after the ramp, or at once when neither side differs, each side
// is at its new gain. The abandoned fade-in never resumes, however the frames after the change
// are cut into mixes.
struct RetargetCase {
    const char* name;
    int32_t first_left, first_right;  // gains of the fade-in from silence
    int before;                       // frames of it mixed before the gains change
    int32_t left, right;              // the new gains
    std::vector<int> mixes;           // frame counts of the mixes after the change
};

void PrintTo(const RetargetCase& c, std::ostream* out) { *out << c.name; }

class AudioMixerRetarget : public ::testing::TestWithParam<std::tuple<MixerPath, RetargetCase>> {};

TEST_P(AudioMixerRetarget, NewRampHeadsForTheLatestGainsFromTheLevelReached) {
    const OnPath path(std::get<0>(GetParam()));
    if (!path.runs) GTEST_SKIP() << NO_AVX2;
    const RetargetCase& c = std::get<1>(GetParam());
    const Sample sample = make_sample(1000, LOOP_NONE, 0, 0, constant_level);
    Mix mix;
    MixerVoice& voice = mix.voices[0];
    voice.sample = &sample;
    voice.increment = 1;
    voice.direction = DIRECTION_FORWARD;
    voice.left_gain = c.first_left;
    voice.right_gain = c.first_right;
    mix.run(c.before);
    voice.left_gain = c.left;
    voice.right_gain = c.right;

    struct Side {
        double reached, step, gain;
    } sides[2];
    const int32_t firsts[2] = {c.first_left, c.first_right};
    const int32_t gains[2] = {c.left, c.right};
    bool ramps = false;
    for (int side = 0; side < 2; ++side) {
        const double reached = static_cast<double>(firsts[side]) * c.before / RAMP_FRAMES;
        const double gap = gains[side] - std::floor(reached);
        sides[side] = {reached, gap / RAMP_FRAMES, static_cast<double>(gains[side])};
        ramps = ramps || gap != 0.0;
    }
    int frame = 0;
    for (int frames : c.mixes) {
        mix.run(frames);
        for (int i = 0; i < frames; ++i, ++frame) {
            for (int side = 0; side < 2; ++side) {
                const Side& s = sides[side];
                const double gain =
                    ramps && frame < RAMP_FRAMES ? s.reached + frame * s.step : s.gain;
                const float out = side == 0 ? mix.left(i) : mix.right(i);
                ASSERT_NEAR(out, 10000.0 * gain / 255.0, 0.05)
                    << "frame " << frame << " after the change, " << (side ? "right" : "left");
            }
        }
    }
    // Every case mixes more than a ramp after the change: the voice rests at its new gains.
    ASSERT_GE(frame, RAMP_FRAMES);
    EXPECT_EQ(voice.ramp_remaining, 0);
    EXPECT_EQ(voice.ramp_level_left, c.left * 256);
    EXPECT_EQ(voice.ramp_level_right, c.right * 256);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioMixerRetarget,
    ::testing::Combine(
        ::testing::ValuesIn(BOTH_PATHS),
        ::testing::Values(
            // Half-way up to 255 (127.5), set to 127 on both sides: no whole-gain gap, so the
            // voice is at 127 from the change on.
            RetargetCase{"BothSidesAtTheWholeLevel", 255, 255, 64, 127, 127, {32, 32, 100}},
            // The same level, left kept at 127 while right fades out: left holds 127.5 during
            // right's ramp, mixed in short pieces.
            RetargetCase{"OneSideAtTheWholeLevel", 255, 255, 64, 127, 0, {16, 16, 15, 1, 200}},
            // Half-way up to 1 (0.5), then silenced: silent at once.
            RetargetCase{"FadeInToGainOneSilenced", 1, 1, 64, 0, 0, {8, 120, 50}},
            // Both sides differ: a new ramp each, up and down, from 46.875 and 23.4375.
            RetargetCase{"BothSidesRampAgain", 200, 100, 30, 50, 0, {20, 90, 100}})),
    [](const auto& info) {
        return path_name(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

TEST(AudioMixer, VoicesFromSixtyFourOnAreNeverMixed) {
    const Sample sample = make_sample(100, LOOP_FORWARD, 0, 100);
    Mix mix;
    for (int v = MIXED_VOICES; v < VOICE_SLOTS; ++v)
        mix.voices[v] = steady_voice(sample, 3, 0, 1, 0);
    const std::vector<MixerVoice> before = mix.voices;
    mix.run(256);
    for (float value : mix.buffer) ASSERT_EQ(value, 0.0f);
    EXPECT_EQ(std::memcmp(before.data(), mix.voices.data(), sizeof(MixerVoice) * VOICE_SLOTS), 0);
}

TEST(AudioMixer, SixtyFourVoicesAllSound) {
    const Sample sample = make_sample(100, LOOP_FORWARD, 0, 100, constant_level);
    Mix mix;
    for (int v = 0; v < MIXED_VOICES; ++v) mix.voices[v] = steady_voice(sample, 3, 0, 1, 0, 1);
    mix.run(2);
    EXPECT_NEAR(mix.left(0), 64 * 10000.0 / 255.0, 0.01);
}

// Every way through the mixer (four frames at a time, pairs, single frames, counts longer than
// the planes, which are mixed window by window) gives, bit for bit, the plain per-frame
// arithmetic: the interpolated value in double precision, times the gain widened from single
// precision, added to the frame widened to double and rounded back to single. During the fade-in
// the gain steps by its single-precision step frame by frame.
struct ExactVoice {
    uint64_t position;  // 32.32
    uint64_t delta;     // signed 32.32 step, modulo 2^64
    int32_t left;
    int32_t right;
};

struct ExactCase {
    const char* name;
    double step;  // entries per frame
    bool backward;
    bool fades_in;
    int frames;
    bool fine = false;  // gains in GAIN_UNIT_FINE (1/65536), as the FastTracker 2 rules set them
};

void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.name; }

class AudioMixerExact : public ::testing::TestWithParam<std::tuple<MixerPath, ExactCase>> {};

int16_t scrambled(uint32_t i) { return static_cast<int16_t>((i * 2654435761u) >> 16); }

double reference_value(const Sample& sample, uint64_t position) {
    const auto index = static_cast<uint32_t>(position >> 32);
    const double weight = static_cast<double>(static_cast<uint32_t>(position) >> 1) / 2147483648.0;
    return lerp(sample, index, weight);
}

TEST_P(AudioMixerExact, EveryPathGivesThePerFrameArithmetic) {
    const OnPath path(std::get<0>(GetParam()));
    if (!path.runs) GTEST_SKIP() << NO_AVX2;
    const ExactCase& c = std::get<1>(GetParam());
    constexpr uint32_t LENGTH = 200000;  // no case comes near an end from the middle
    const Sample sample =
        make_sample(LENGTH, c.backward ? LOOP_PINGPONG : LOOP_FORWARD, 0, LENGTH, scrambled);
    Mix mix;
    std::vector<ExactVoice> exact;
    for (int v = 0; v < 3; ++v) {
        const double step = c.step * (1.0 + 0.37 * v);
        const auto step_fixed = static_cast<uint64_t>(step * 4294967296.0);
        const uint32_t fraction = 0x9E3779B9u * static_cast<uint32_t>(v + 1);
        MixerVoice voice = steady_voice(sample, LENGTH / 2 + 1000 * v, fraction,
                                        static_cast<uint32_t>(step_fixed >> 32),
                                        static_cast<uint32_t>(step_fixed), 0);
        voice.left_gain = voice.ramp_target_left = c.fine ? 32768 - 9001 * v : 255 - 70 * v;
        voice.right_gain = voice.ramp_target_right = c.fine ? 3 + 12345 * v : 13 + 50 * v;
        voice.gain_unit = c.fine ? GAIN_UNIT_FINE : GAIN_UNIT_BYTE;
        voice.ramp_level_left = c.fades_in ? 0 : voice.left_gain * 256;
        voice.ramp_level_right = c.fades_in ? 0 : voice.right_gain * 256;
        if (c.backward) voice.direction = DIRECTION_BACKWARD;
        mix.voices[7 * v] = voice;
        exact.push_back({(uint64_t{static_cast<uint32_t>(voice.position)} << 32) | fraction,
                         c.backward ? uint64_t{0} - step_fixed : step_fixed, voice.left_gain,
                         voice.right_gain});
    }
    mix.buffer.resize(2 * static_cast<size_t>(c.frames));
    for (size_t i = 0; i < mix.buffer.size(); ++i)
        mix.buffer[i] = 0.25f * static_cast<float>(i % 37);
    std::vector<float> expected = mix.buffer;
    mix_voices(mix.voices.data(), mix.buffer.data(), c.frames);

    const float GAIN = c.fine ? 1.0f / 65536.0f : 1.0f / 255.0f;
    for (size_t v = 0; v < exact.size(); ++v) {
        const ExactVoice& voice = exact[v];
        const float full[2] = {static_cast<float>(voice.left) * GAIN,
                               static_cast<float>(voice.right) * GAIN};
        const float steps[2] = {full[0] * (1.0f / RAMP_FRAMES), full[1] * (1.0f / RAMP_FRAMES)};
        float levels[2] = {0.0f, 0.0f};
        uint64_t position = voice.position;
        for (int frame = 0; frame < c.frames; ++frame) {
            const double value = reference_value(sample, position);
            for (int side = 0; side < 2; ++side) {
                const bool ramping = c.fades_in && frame < RAMP_FRAMES;
                const float gain = ramping ? levels[side] : full[side];
                float& out = expected[2 * frame + side];
                out = static_cast<float>(static_cast<double>(out) +
                                         value * static_cast<double>(gain));
                levels[side] += steps[side];
            }
            position = (position & ~uint64_t{1}) + voice.delta;
        }
        const MixerVoice& mixed = mix.voices[7 * v];
        EXPECT_EQ((uint64_t{static_cast<uint32_t>(mixed.position)} << 32) | mixed.position_fraction,
                  position)
            << "voice " << v;
    }
    for (int i = 0; i < 2 * c.frames; ++i) {
        ASSERT_EQ(mix.buffer[i], expected[i]) << "frame " << i / 2 << (i % 2 ? " right" : " left");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AudioMixerExact,
    ::testing::Combine(
        ::testing::ValuesIn(BOTH_PATHS),
        ::testing::Values(ExactCase{"SlowForwardOddCount", 0.03, false, false, 883},
                          ExactCase{"ForwardBlock", 0.71, false, false, 884},
                          ExactCase{"FastForwardFewFrames", 1.99, false, false, 7},
                          ExactCase{"ForwardFarSteps", 37.3, false, false, 885},
                          ExactCase{"BackwardBlock", 0.71, true, false, 884},
                          ExactCase{"BackwardFarSteps", 23.9, true, false, 886},
                          ExactCase{"FadeInForward", 1.3, false, true, 300},
                          ExactCase{"FadeInBackward", 0.45, true, true, 131},
                          ExactCase{"LongRunForward", 0.9, false, false, 2500},
                          ExactCase{"LongRunFadeInBackward", 1.7, true, true, 2049},
                          ExactCase{"FineGainsForward", 0.71, false, false, 884, true},
                          ExactCase{"FineGainsFadeInBackward", 1.3, true, true, 301, true})),
    [](const auto& info) {
        return path_name(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

// The program's path is the fastest the CPU runs; a path the CPU lacks cannot be chosen.
TEST(AudioMixerPath, AutomaticTakesAvx2WhereTheCpuRunsIt) {
    const bool avx2 = OnPath(MixerPath::avx2).runs;
    const OnPath automatic(MixerPath::automatic);
    EXPECT_EQ(mixer_path(), avx2 ? MixerPath::avx2 : MixerPath::scalar);
    const OnPath scalar(MixerPath::scalar);
    EXPECT_EQ(mixer_path(), MixerPath::scalar);
    EXPECT_EQ(set_mixer_path(MixerPath::avx2), avx2);
    EXPECT_EQ(mixer_path(), avx2 ? MixerPath::avx2 : MixerPath::scalar);
}

// What the two paths may differ in: the floats (bit for bit) and every field the mixer writes.
std::string first_difference(const MixerVoice& a, const MixerVoice& b) {
    const std::pair<const char*, bool> same[] = {
        {"sample", a.sample == b.sample},
        {"position", a.position == b.position},
        {"position_fraction", a.position_fraction == b.position_fraction},
        {"direction", a.direction == b.direction},
        {"ramp_target_left", a.ramp_target_left == b.ramp_target_left},
        {"ramp_target_right", a.ramp_target_right == b.ramp_target_right},
        {"ramp_level_left", a.ramp_level_left == b.ramp_level_left},
        {"ramp_level_right", a.ramp_level_right == b.ramp_level_right},
        {"ramp_step_left",
         std::bit_cast<uint32_t>(a.ramp_step_left) == std::bit_cast<uint32_t>(b.ramp_step_left)},
        {"ramp_step_right",
         std::bit_cast<uint32_t>(a.ramp_step_right) == std::bit_cast<uint32_t>(b.ramp_step_right)},
        {"ramp_remaining", a.ramp_remaining == b.ramp_remaining},
        {"end_tail_left",
         std::bit_cast<uint32_t>(a.end_tail_left) == std::bit_cast<uint32_t>(b.end_tail_left)},
        {"end_tail_right",
         std::bit_cast<uint32_t>(a.end_tail_right) == std::bit_cast<uint32_t>(b.end_tail_right)},
    };
    for (const auto& [field, equal] : same) {
        if (!equal) return field;
    }
    return "";
}

// A busy mix as a song makes one, driven by a fixed pseudo-random sequence: 64 voices on loops of
// every kind (ping-pong loops shorter than a step among them) and a sample without loop, steps
// from 0.02 to 80 entries per frame, forward and backward, blocks of 1 to 884 frames and a few
// longer than the planes, and between blocks new gains (often while a ramp runs, often 0),
// triggers and new steps.
std::vector<Sample> busy_samples() {
    std::vector<Sample> samples;
    samples.push_back(make_sample(3000, LOOP_FORWARD, 500, 2000, scrambled));
    samples.push_back(make_sample(1200, LOOP_PINGPONG, 100, 1000, scrambled));
    samples.push_back(make_sample(5000, LOOP_NONE, 0, 0, scrambled));
    samples.push_back(make_sample(40, LOOP_PINGPONG, 10, 2, scrambled));
    samples.push_back(make_sample(64, LOOP_FORWARD, 0, 64, scrambled));
    return samples;
}

struct BusyMix {
    const std::vector<Sample>& samples;
    Mix mix;
    std::mt19937 random{16};

    explicit BusyMix(const std::vector<Sample>& samples) : samples(samples) {
        for (int v = 0; v < MIXED_VOICES; ++v) trigger(mix.voices[v]);
    }

    int below(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }

    void set_step(MixerVoice& voice) {
        const double steps[] = {0.02, 0.25, 0.5, 1.0, 1.37, 2.0, 3.9, 40.0};
        const double step = steps[below(8)] * (1.0 + below(1000) / 1000.0);
        const auto fixed = static_cast<uint64_t>(step * 4294967296.0);
        voice.increment = static_cast<uint32_t>(fixed >> 32);
        voice.increment_fraction = static_cast<uint32_t>(fixed);
    }

    // Gains in either unit: 0..255, or (as the FastTracker 2 rules set them) 0..65535 of 65536.
    void set_gains(MixerVoice& voice) {
        const int full = voice.gain_unit == GAIN_UNIT_FINE ? FINE_GAIN_FULL : GAIN_FULL + 1;
        voice.left_gain = below(3) == 0 ? 0 : below(full);
        voice.right_gain = below(3) == 0 ? 0 : below(full);
    }

    // As the sequencer starts a note: from silence, forward, at an offset inside the sample.
    void trigger(MixerVoice& voice) {
        const auto pick = static_cast<size_t>(below(static_cast<int>(samples.size())));
        const Sample& sample = samples[pick];
        voice.sample = &sample;
        voice.position = below(static_cast<int>(sample.loop_start + sample.loop_length));
        voice.position_fraction = static_cast<uint32_t>(random());
        voice.direction = DIRECTION_FORWARD;
        voice.ramp_level_left = voice.ramp_level_right = 0;
        voice.ramp_remaining = 0;
        voice.gain_unit = below(2) == 0 ? GAIN_UNIT_FINE : GAIN_UNIT_BYTE;
        voice.fades_at_end = below(2);
        set_step(voice);
        set_gains(voice);
    }

    // A ping-pong voice turned round, as after a reflection.
    void turn(MixerVoice& voice) {
        if (voice.sample == nullptr || voice.sample->loop_mode != LOOP_PINGPONG) return;
        const Sample& sample = *voice.sample;
        if (voice.position >= static_cast<int32_t>(sample.loop_start) &&
            voice.position < static_cast<int32_t>(sample.loop_start + sample.loop_length)) {
            voice.direction = DIRECTION_BACKWARD;
        }
    }

    void between_blocks() {
        for (int v = 0; v < MIXED_VOICES; ++v) {
            MixerVoice& voice = mix.voices[v];
            switch (below(12)) {
            case 0: trigger(voice); break;
            case 1:
            case 2:
            case 3:
            case 4: set_gains(voice); break;
            case 5: set_step(voice); break;
            case 6: turn(voice); break;
            default: break;
            }
        }
    }

    int block_frames() {
        if (below(40) == 0) return 2048 + below(3000);
        return below(4) == 0 ? 1 + below(8) : 1 + below(884);
    }
};

// Every interpolation that has an AVX2 loop (linear, cubic, sinc) and nearest, which mixes frame by
// frame on both paths.
class AudioMixerPathBusy : public ::testing::TestWithParam<Interpolation> {};

TEST_P(AudioMixerPathBusy, Avx2GivesTheScalarFramesAndVoicesBitForBit) {
    if (!OnPath(MixerPath::avx2).runs) GTEST_SKIP() << NO_AVX2;
    const Interpolation interpolation = GetParam();
    const std::vector<Sample> samples = busy_samples();
    BusyMix scalar(samples);
    BusyMix avx2(samples);
    for (int block = 0; block < 400; ++block) {
        const int frames = scalar.block_frames();
        ASSERT_EQ(avx2.block_frames(), frames);
        {
            const OnPath path(MixerPath::scalar);
            scalar.mix.run(frames, interpolation);
        }
        {
            const OnPath path(MixerPath::avx2);
            avx2.mix.run(frames, interpolation);
        }
        for (size_t i = 0; i < scalar.mix.buffer.size(); ++i) {
            ASSERT_EQ(std::bit_cast<uint32_t>(avx2.mix.buffer[i]),
                      std::bit_cast<uint32_t>(scalar.mix.buffer[i]))
                << "block " << block << " frame " << i / 2 << (i % 2 ? " right" : " left") << ": "
                << avx2.mix.buffer[i] << " against " << scalar.mix.buffer[i];
        }
        for (int v = 0; v < MIXED_VOICES; ++v) {
            ASSERT_EQ(first_difference(avx2.mix.voices[v], scalar.mix.voices[v]), "")
                << "block " << block << " voice " << v;
        }
        scalar.between_blocks();
        avx2.between_blocks();
    }
}

std::string interpolation_name(const ::testing::TestParamInfo<Interpolation>& info) {
    constexpr const char* names[] = {"Nearest", "Linear", "Cubic", "Sinc"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Interpolations, AudioMixerPathBusy,
                         ::testing::Values(Interpolation::linear, Interpolation::nearest,
                                           Interpolation::cubic, Interpolation::sinc),
                         interpolation_name);

TEST(AudioMixer, NothingHappensForCountsBelowOne) {
    const Sample sample = make_sample(100, LOOP_NONE, 0, 0);
    for (int frames : {0, -5}) {
        Mix mix;
        mix.voices[0] = steady_voice(sample, 3, 0, 1, 0);
        float guard[2] = {7.0f, 7.0f};
        mix_voices(mix.voices.data(), guard, frames);
        EXPECT_EQ(guard[0], 7.0f);
        EXPECT_EQ(mix.voices[0].position, 3);
    }
}

// Corner cases of the end computation: none may fault, and each has a defined outcome.
TEST(AudioMixer, ZeroStepUsesTheStandInStepForTheEndCount) {
    // 0.1 entries from the end with a step of 0: the stand-in (about 256/44100 per frame) counts
    // ceil(0.1 / 0.0058) = 18 frames to the end, so the voice stops after 18 frames unmoved.
    const Sample sample = make_sample(12, LOOP_NONE, 0, 0);
    Mix mix;
    mix.voices[0] = steady_voice(sample, 11, static_cast<uint32_t>(0.9 * 4294967296.0), 0, 0);
    mix.run(30);
    for (int frame = 0; frame < 18; ++frame) EXPECT_NE(mix.left(frame), 0.0f) << frame;
    for (int frame = 18; frame < 30; ++frame) EXPECT_EQ(mix.left(frame), 0.0f) << frame;
    EXPECT_EQ(mix.voices[0].sample, nullptr);
}

TEST(AudioMixer, StepsTooSmallForTheEndCountNeverReachTheEnd) {
    struct Case {
        const char* name;
        uint32_t length;
        int32_t position;
        uint32_t step_fraction;
    } cases[] = {
        // Below 2^-24: the 8.24 step is 0.
        {"step_below_2^-24", 12, 11, 100},
        // 2^-16 per frame over almost 2^24 entries: the quotient does not fit in 32 bits.
        {"quotient_beyond_32_bits", (1u << 24) - 1, 0, 1u << 16},
        // A distance of 2^24 entries or more is far away whatever the step.
        {"distance_beyond_2^24", 1u << 25, 0, 1u << 31},
    };
    for (const Case& c : cases) {
        // Only the entries around the position are read; the length alone sets the distance.
        Sample sample = make_sample(16, LOOP_NONE, 0, 0);
        sample.length = c.length;
        sample.loop_length = c.length;
        Mix mix;
        mix.voices[0] = steady_voice(sample, c.position, 0, 0, c.step_fraction);
        mix.run(8);
        EXPECT_EQ(mix.voices[0].sample, &sample) << c.name;
        EXPECT_NE(mix.left(7), 0.0f) << c.name;
    }
}

TEST(AudioMixer, LoopsThatCannotBeWrappedEndTheVoiceOrStayInside) {
    // A forward loop of length 0 cannot wrap: the voice ends as if it had no loop.
    Sample empty_loop = make_sample(20, LOOP_FORWARD, 10, 5);
    empty_loop.loop_length = 0;
    Mix stop;
    stop.voices[0] = steady_voice(empty_loop, 8, 0, 1, 0);
    stop.run(10);
    EXPECT_EQ(stop.voices[0].sample, nullptr);

    // A ping-pong step longer than its loop reflects until it lands inside the loop.
    const Sample short_loop = make_sample(40, LOOP_PINGPONG, 10, 2);
    Mix bounce;
    bounce.voices[0] = steady_voice(short_loop, 10, 0, 5, 0x12345678);
    for (int run = 0; run < 50; ++run) {
        bounce.run(7);
        ASSERT_GE(bounce.voices[0].position, 9) << run;
        ASSERT_LE(bounce.voices[0].position, 12) << run;
    }
}

TEST(AudioMixer, EmptySampleEndsAtOnce) {
    Mix mix;
    MixerVoice voice{};
    voice.sample = &empty_sample;
    voice.increment = 1;
    voice.direction = DIRECTION_FORWARD;
    voice.left_gain = 100;
    mix.voices[0] = voice;
    mix.run(10);
    EXPECT_EQ(mix.voices[0].sample, nullptr);
    for (float value : mix.buffer) EXPECT_EQ(value, 0.0f);
}

TEST(AudioPcm, RoundsTiesToEvenAndClips) {
    // 18 values: the first 16 go through the eight-at-a-time path, the last two one by one; then
    // each frame alone, so that every value also goes through the one-by-one loop.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float input[] = {32767.5f, 32768.4f, -40000.0f, 0.5f,     1.5f,   2.5f,
                           -0.5f,    -1.5f,    -32768.5f, 32766.5f, 123.4f, -123.6f,
                           1e30f,    -1e30f,   inf,       -inf,     7.5f,   -7.5f};
    const int16_t expected[] = {32767, 32767, -32768, 0,     2,      2,     0,      -2, -32768,
                                32766, 123,   -124,   32767, -32768, 32767, -32768, 8,  -8};
    constexpr int frames = sizeof input / sizeof input[0] / 2;
    int16_t output[2 * frames];
    convert_to_pcm16(output, input, frames);
    for (int i = 0; i < 2 * frames; ++i) EXPECT_EQ(output[i], expected[i]) << input[i];
    for (int frame = 0; frame < frames; ++frame) {
        int16_t one[2] = {};
        convert_to_pcm16(one, input + 2 * frame, 1);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(one[side], expected[2 * frame + side])
                << "alone: " << input[2 * frame + side];
        }
    }
}

// The scaling before the conversion: every product as the scalar loop rounds it, and a value
// beyond the threshold found wherever it lies (in a group of four or in the tail after them).
TEST(AudioPcm, ScalingFindsAValueBeyondTheThresholdAtAnyPlace) {
    for (int count = 0; count <= 11; ++count) {
        for (int at = -1; at < count; ++at) {
            std::vector<float> in(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) in[i] = 1000.0f * static_cast<float>(i % 5) - 2100.5f;
            if (at >= 0) in[at] = at % 2 ? 41000.0f : -41000.0f;
            std::vector<float> out(in.size(), 0.0f);
            const bool beyond = scale_values(out.data(), in.data(), count, 0.75f, 29204.0f);
            EXPECT_EQ(beyond, at >= 0) << count << " values, beyond at " << at;
            for (int i = 0; i < count; ++i) ASSERT_EQ(out[i], in[i] * 0.75f) << i;
        }
    }
}

TEST(AudioPcm, NothingHappensForEmptyCountsOrNullPointers) {
    const float input[2] = {1000.0f, -1000.0f};
    int16_t output[2] = {5, 5};
    convert_to_pcm16(output, input, 0);
    convert_to_pcm16(output, input, -1);
    convert_to_pcm16(nullptr, input, 1);
    convert_to_pcm16(output, nullptr, 1);
    EXPECT_EQ(output[0], 5);
    EXPECT_EQ(output[1], 5);
}

}  // namespace
