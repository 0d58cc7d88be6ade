// SPDX-License-Identifier: MIT
// The interpolations' sound: a constant stays constant across loop wraps and reflections, a sine
// keeps its level up to 10 kHz, and a bright looped saw played from C-4 to B-7 folds little energy
// away from its harmonics (the sinc's cut-off follows the step above 1).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "song/song.h"

namespace {

constexpr double PI = 3.14159265358979323846;

Sample looped_sample(std::vector<int16_t> values, uint8_t loop_mode, uint32_t loop_start) {
    Sample sample;
    sample.length = static_cast<uint32_t>(values.size());
    sample.loop_mode = loop_mode;
    sample.loop_start = loop_start;
    sample.loop_length = sample.length - loop_start;
    sample.bits = 16;
    values.resize(values.size() + SAMPLE_PADDING, 0);
    sample.data = std::move(values);
    const uint32_t end = sample.length;
    sample.data[end] =
        loop_mode == LOOP_PINGPONG ? sample.data[end - 1] : sample.data[sample.loop_start];
    return sample;
}

MixerVoice voice_at(const Sample& sample, double step, int32_t position = 0) {
    MixerVoice voice{};
    voice.sample = &sample;
    voice.position = position;
    const auto fixed = static_cast<uint64_t>(std::llround(step * 4294967296.0));
    voice.increment = static_cast<uint32_t>(fixed >> 32);
    voice.increment_fraction = static_cast<uint32_t>(fixed);
    voice.direction = DIRECTION_FORWARD;
    voice.left_gain = voice.right_gain = GAIN_FULL;
    voice.ramp_target_left = voice.ramp_target_right = GAIN_FULL;
    voice.ramp_level_left = voice.ramp_level_right = GAIN_FULL * RAMP_LEVEL_UNIT;
    return voice;
}

// The left side of `frames` frames of one voice, mixed in blocks of 884 as the player mixes.
std::vector<float> render(MixerVoice voice, int frames, Interpolation interpolation) {
    std::vector<MixerVoice> voices(VOICE_SLOTS);
    voices[0] = voice;
    std::vector<float> out;
    std::vector<float> block;
    for (int done = 0; done < frames; done += 884) {
        const int n = std::min(884, frames - done);
        block.assign(2 * static_cast<size_t>(n), 0.0f);
        mix_voices(voices.data(), block.data(), n, RAMP_FRAMES, interpolation);
        for (int i = 0; i < n; ++i) out.push_back(block[2 * static_cast<size_t>(i)]);
    }
    return out;
}

std::string name_of(Interpolation interpolation) {
    constexpr const char* names[] = {"Nearest", "Linear", "Cubic", "Sinc"};
    return names[static_cast<int>(interpolation)];
}

// A constant sample, played through its start, its loop's wraps or reflections at steps below,
// near and above 1 (and far above, where the widest table reads many loops at once): the output
// must stay at the constant in every frame. Edges read as silence or from the wrong entries would
// show as dips.
struct ConstantCase {
    const char* name;
    uint8_t loop_mode;
    uint32_t length;
    uint32_t loop_start;
    double step;
};

class AudioInterpolationConstant
    : public ::testing::TestWithParam<std::tuple<Interpolation, ConstantCase>> {};

TEST_P(AudioInterpolationConstant, LoopedConstantStaysConstantAcrossTheLoopEnds) {
    const auto& [interpolation, c] = GetParam();
    const Sample sample =
        looped_sample(std::vector<int16_t>(c.length, 12000), c.loop_mode, c.loop_start);
    // The first frames read silence before the sample's start: from 64 frames on, every tap lies
    // in the sample or its loop.
    const std::vector<float> out = render(voice_at(sample, c.step, 64), 20000, interpolation);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], 12000.0, 0.05) << "frame " << i;
    }
}

constexpr ConstantCase CONSTANT_CASES[] = {
    {"ForwardSlow", LOOP_FORWARD, 300, 100, 0.37},
    {"ForwardNearOne", LOOP_FORWARD, 300, 100, 0.999},
    {"ForwardFast", LOOP_FORWARD, 300, 100, 2.71},
    {"ForwardShortLoopFar", LOOP_FORWARD, 90, 87, 6.3},
    {"PingPongSlow", LOOP_PINGPONG, 300, 100, 0.37},
    {"PingPongFast", LOOP_PINGPONG, 300, 100, 3.3},
    {"PingPongTwoEntries", LOOP_PINGPONG, 102, 100, 0.61},
    {"WholeSampleForward", LOOP_FORWARD, 200, 0, 1.5},
};

INSTANTIATE_TEST_SUITE_P(Cases, AudioInterpolationConstant,
                         ::testing::Combine(::testing::Values(Interpolation::nearest,
                                                              Interpolation::cubic,
                                                              Interpolation::sinc),
                                            ::testing::ValuesIn(CONSTANT_CASES)),
                         [](const auto& info) {
                             return name_of(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

// A sample of whole sine periods in a forward loop (so its wraps are seamless), at `step`.
Sample sine_loop(int period, int periods) {
    std::vector<int16_t> values(static_cast<size_t>(period * periods));
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int16_t>(std::lrint(16000.0 * std::sin(2.0 * PI * i / period)));
    }
    return looped_sample(std::move(values), LOOP_FORWARD, 0);
}

double rms(const std::vector<float>& x, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i) sum += double{x[i]} * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// Pass band of the sinc: a sine of `period` entries at `step` sounds at 44100 x step / period Hz;
// every pitch below 10 kHz keeps its level within 1 dB, whichever table the step picks.
struct PassCase {
    int period;
    double step;
};

class AudioInterpolationPassBand : public ::testing::TestWithParam<PassCase> {};

TEST_P(AudioInterpolationPassBand, SincKeepsASineBelowTenKilohertzWithinOneDecibel) {
    const PassCase c = GetParam();
    const double pitch = MIX_RATE * c.step / c.period;
    ASSERT_LT(pitch, 10000.0);
    const Sample sample = sine_loop(c.period, 64);
    const std::vector<float> out = render(voice_at(sample, c.step), 30000, Interpolation::sinc);
    const double level_db = 20.0 * std::log10(rms(out, 1000) / (16000.0 / std::sqrt(2.0)));
    EXPECT_NEAR(level_db, 0.0, 1.0) << pitch << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Pitches, AudioInterpolationPassBand,
                         ::testing::Values(PassCase{64, 0.19}, PassCase{16, 0.76},
                                           PassCase{5, 1.12}, PassCase{4, 0.9}, PassCase{8, 1.52},
                                           PassCase{6, 1.3}, PassCase{12, 2.7}, PassCase{16, 3.6},
                                           PassCase{20, 4.5}, PassCase{40, 9.0}));

// In-place radix-2 transform of a power-of-two length.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2.0 * PI / static_cast<double>(length));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k, w *= turn) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
        }
    }
}

// The energy more than 4 Hz away from the harmonics of f0 (and above 20 Hz) against all of it
// above 20 Hz, in dB, over a Hann-windowed stretch of the output.
double off_harmonic_db(const std::vector<float>& x, size_t from, double f0) {
    constexpr size_t N = 1 << 16;
    std::vector<std::complex<double>> a(N);
    for (size_t i = 0; i < N; ++i) {
        a[i] = x[from + i] * (0.5 - 0.5 * std::cos(2.0 * PI * static_cast<double>(i) / N));
    }
    fft(a);
    double off = 0.0;
    double total = 0.0;
    for (size_t k = 0; k <= N / 2; ++k) {
        const double f = static_cast<double>(k) * MIX_RATE / N;
        if (f <= 20.0) continue;
        const double power = std::norm(a[k]);
        const double nearest = std::max(1.0, std::round(f / f0)) * f0;
        total += power;
        if (std::abs(f - nearest) > 4.0) off += power;
    }
    return 10.0 * std::log10(off / total + 1e-15);
}

// A looped 32-entry saw at the rates of FastTracker 2's C-4, C-5, C-6, C-7 and B-7 (8363 Hz at
// C-4; the last two step past 1), 2 s each, judged per note. openmpt123's 8-tap sinc gives a mean
// of -43.7 dB, its 4-tap cubic -33.9.
struct AliasGoal {
    Interpolation interpolation;
    double worst_note_db;  // every note at or below
    double mean_db;        // the mean at or below
};

class AudioInterpolationAlias : public ::testing::TestWithParam<AliasGoal> {};

TEST_P(AudioInterpolationAlias, BrightSawFoldsLittleEnergyAwayFromItsHarmonics) {
    const AliasGoal goal = GetParam();
    std::vector<int16_t> saw;
    for (int repeat = 0; repeat < 4; ++repeat) {
        for (int i = 0; i < 32; ++i)
            saw.push_back(static_cast<int16_t>(24000 * (2.0 * i / 32 - 1)));
    }
    const Sample sample = looped_sample(saw, LOOP_FORWARD, 0);
    double sum = 0.0;
    for (const int semitones : {0, 12, 24, 36, 47}) {
        const double rate = 8363.0 * std::exp2(semitones / 12.0);
        const std::vector<float> out =
            render(voice_at(sample, rate / MIX_RATE), 2 * MIX_RATE, goal.interpolation);
        const double db = off_harmonic_db(out, 8000, rate / 32.0);
        EXPECT_LE(db, goal.worst_note_db) << semitones << " semitones above C-4";
        sum += db;
    }
    EXPECT_LE(sum / 5.0, goal.mean_db);
}

INSTANTIATE_TEST_SUITE_P(Goals, AudioInterpolationAlias,
                         ::testing::Values(AliasGoal{Interpolation::sinc, -40.0, -46.7},
                                           AliasGoal{Interpolation::cubic, 0.0, -33.9}),
                         [](const auto& info) { return name_of(info.param.interpolation); });

}  // namespace
