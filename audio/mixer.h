// The software mixer: adds interpolated, ramped voices into stereo float frames, and converts
// those frames to 16-bit PCM.
#pragma once

#include <cstdint>

struct Sample;

inline constexpr int MIX_RATE = 44100;                    // frames per second
inline constexpr int VOICE_SLOTS = 256;                   // voices in the table
inline constexpr int MIXED_VOICES = 64;                   // voices the mixer walks
inline constexpr int RAMP_FRAMES = MIX_RATE * 128 / 44100;  // 128 frames of gain ramp

enum VoiceDirection : int32_t { DIRECTION_FORWARD = 1, DIRECTION_BACKWARD = 2 };

// One software voice. Position and step are 32.32 fixed point: position + position_fraction / 2^32
// and increment + increment_fraction / 2^32 sample entries per output frame.
struct MixerVoice {
    int32_t index;                // the voice's own slot number
    int32_t volume;               // 0..127, from which the two gains derive; not read by the mixer
    int32_t panning;              // 0 (left) .. 255 (right); not read by the mixer
    int32_t start_offset;         // sample position at which the next trigger starts
    const Sample* sample;         // null: idle
    int32_t left_volume;          // gain 0..255
    int32_t right_volume;         // gain 0..255
    int32_t position;             // integer sample index
    uint32_t position_fraction;   // 2^-32 units
    uint32_t increment_fraction;  // 2^-32 units
    uint32_t increment;           // integer part of the step
    int32_t direction;            // DIRECTION_FORWARD, anything else is backward
    int32_t ramp_target_left;     // left_volume when the current ramp was set up
    int32_t ramp_target_right;
    int32_t ramp_level_left;      // ramped gain x 256 (0..65280)
    int32_t ramp_level_right;
    float ramp_step_left;         // gain change per frame, 1.0 = gain 255
    float ramp_step_right;
    int32_t ramp_remaining;       // frames left in the ramp; 0 = none
};

// Adds `frames` stereo frames of voices 0..MIXED_VOICES-1 into `buffer` (interleaved left/right
// floats in 16-bit units). Nothing happens for frames <= 0.
void mix_voices(MixerVoice* voices, float* buffer, int frames);

// The inner loops that mix_voices runs. All paths give the same floats, bit for bit: `scalar` is
// the plain per-frame loop, `avx2` mixes four frames at a time where the CPU has AVX2 and FMA,
// and `automatic` (the program's choice) takes the fastest the CPU has.
enum class MixerPath { automatic, scalar, avx2 };

// Chooses the path of later mix_voices calls; false, and the choice stays, when the CPU or the
// build lacks it. Meant to be set before playback starts (tests run each path with it).
bool set_mixer_path(MixerPath path);

// The path mix_voices takes now: `scalar` or `avx2`, never `automatic`.
MixerPath mixer_path();

// Rounds (ties to even) and clips 2 * frames floats into interleaved 16-bit frames.
void convert_to_pcm16(int16_t* destination, const float* source, int frames);
