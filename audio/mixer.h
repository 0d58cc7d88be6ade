// SPDX-License-Identifier: MIT
// The software mixer: adds interpolated, ramped voices into stereo float frames, and converts
// those frames to 16-bit PCM.
#pragma once

#include <cmath>
#include <cstdint>

#include "player/voice.h"

// Frames of a gain ramp at an output rate: 128 at 44100 Hz (at least 1 from 345 Hz on).
// The linear factor of a level in dB, 10^(dB / 20): the mix's --gain and level, the device's
// volume. 0 dB gives exactly 1.
inline double decibels_to_gain(double decibels) {
    return decibels == 0 ? 1.0 : std::pow(10.0, decibels / 20.0);
}

inline constexpr int ramp_frames_at(int mix_rate) { return mix_rate * 128 / 44100; }
inline constexpr int RAMP_FRAMES = ramp_frames_at(MIX_RATE);  // 128 frames of gain ramp

// How a voice's value between two sample entries is found: the entry nearest the position,
// the straight line between the two around it (the demo's mixer), a 4-point Catmull-Rom cubic,
// or a Kaiser-windowed sinc of 8 taps and more whose cut-off follows the step, so that notes
// played above the output's Nyquist frequency are band-limited rather than folded.
enum class Interpolation : int32_t { nearest = 0, linear = 1, cubic = 2, sinc = 3 };

// The taps the widest sinc table reads around a position (for steps of 4 and more).
inline constexpr int32_t MAX_INTERPOLATION_TAPS = 40;

// Adds `frames` stereo frames of voices 0..MIXED_VOICES-1 into `buffer` (interleaved left/right
// floats in 16-bit units), with gain ramps of `ramp_frames` frames (at least 1), interpolated by
// `interpolation`. Nothing happens for frames <= 0.
void mix_voices(MixerVoice* voices, float* buffer, int frames, int ramp_frames = RAMP_FRAMES,
                Interpolation interpolation = Interpolation::linear);

// The inner loops that mix_voices runs. All paths give the same floats, bit for bit: `scalar` is
// the plain per-frame loop, `avx2` mixes four frames at a time where the CPU has AVX2 and FMA,
// and `automatic` (the program's choice) takes the fastest the CPU has.
enum class MixerPath { automatic, scalar, avx2 };

// Chooses the path of later mix_voices calls; false, and the choice stays, when the CPU or the
// build lacks it. Meant to be set before playback starts (tests run each path with it).
bool set_mixer_path(MixerPath path);

// The path mix_voices takes now: `scalar` or `avx2`, never `automatic`.
MixerPath mixer_path();

// out[i] = in[i] * gain for `count` values, each product rounded to single precision (out may be
// in); true when any |out[i]| exceeds `threshold`.
bool scale_values(float* out, const float* in, int count, float gain, float threshold);

// Rounds (ties to even) and clips 2 * frames floats into interleaved 16-bit frames.
void convert_to_pcm16(int16_t* destination, const float* source, int frames);
