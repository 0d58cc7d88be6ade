// The software mixer: adds interpolated, ramped voices into stereo float frames, and converts
// those frames to 16-bit PCM.
#pragma once

#include <cstdint>

#include "player/voice.h"

inline constexpr int RAMP_FRAMES = MIX_RATE * 128 / 44100;  // 128 frames of gain ramp

// Adds `frames` stereo frames of voices 0..MIXED_VOICES-1 into `buffer` (interleaved left/right
// floats in 16-bit units). Nothing happens for frames <= 0.
void mix_voices(MixerVoice* voices, float* buffer, int frames);

// Rounds (ties to even) and clips 2 * frames floats into interleaved 16-bit frames.
void convert_to_pcm16(int16_t* destination, const float* source, int frames);
