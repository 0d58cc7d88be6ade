// SPDX-License-Identifier: MIT
// One software voice: the record that the player sets at the end of every tick and the mixer
// (audio/mixer.h, a layer above) reads and moves on. What only the player needs of a note (its
// volume before panning, its pan, a pending sample offset) stays in the MusicChannel.
#pragma once

#include <cstdint>

struct Sample;

inline constexpr int MIX_RATE = 44100;   // output frames per second; voice steps count in them
inline constexpr int VOICE_SLOTS = 256;  // voices in the table
inline constexpr int MIXED_VOICES = 64;  // voices the mixer walks: channel c drives c or c + 32

// The three gain units of a voice's path to the mix:
// - the voice volume: channel volume, envelopes, fadeout and global volume together
//   (MusicChannel::voice_volume), VOICE_VOLUME_FULL when all are full (a Cxx above 64 goes
//   beyond); the player splits it by the pan into
// - the two gains, 0..GAIN_FULL: left_gain and right_gain, a factor gain / GAIN_FULL each;
// - the ramp levels: a gain times RAMP_LEVEL_UNIT (so 0..65280), the mixer's ramped gain.
// The gains of a voice whose gain_unit is GAIN_UNIT_FINE count in 1 / FINE_GAIN_FULL instead
// (the FastTracker 2 rules' full-resolution volume, MusicChannel::voice_level); their ramp levels
// are such a gain times RAMP_LEVEL_UNIT as well.
inline constexpr int32_t VOICE_VOLUME_FULL = 127;
inline constexpr int32_t GAIN_FULL = 255;
inline constexpr int32_t FINE_GAIN_FULL = 1 << 16;
inline constexpr int32_t RAMP_LEVEL_UNIT = 256;

enum GainUnit : int32_t { GAIN_UNIT_BYTE = 0, GAIN_UNIT_FINE = 1 };

enum VoiceDirection : int32_t { DIRECTION_FORWARD = 1, DIRECTION_BACKWARD = 2 };

// Position and step are 32.32 fixed point: position + position_fraction / 2^32 and
// increment + increment_fraction / 2^32 sample entries per output frame.
// clang-format off
struct MixerVoice {
    const Sample* sample;         // null: idle
    int32_t left_gain;          // gain 0..GAIN_FULL (or FINE_GAIN_FULL units, see gain_unit)
    int32_t right_gain;         // the same for the right output
    int32_t position;             // integer sample index
    uint32_t position_fraction;   // 2^-32 units
    uint32_t increment_fraction;  // 2^-32 units
    uint32_t increment;           // integer part of the step
    int32_t direction;            // DIRECTION_FORWARD, anything else is backward
    int32_t ramp_target_left;     // left_gain when the current ramp was set up
    int32_t ramp_target_right;
    int32_t ramp_level_left;      // ramped gain x RAMP_LEVEL_UNIT (0..65280)
    int32_t ramp_level_right;
    float ramp_step_left;         // gain change per frame, 1.0 = gain GAIN_FULL
    float ramp_step_right;
    int32_t ramp_remaining;       // frames left in the ramp; 0 = none
    int32_t gain_unit;            // GainUnit of the two gains and the ramp levels
    int32_t fades_at_end;         // 1: the value left at a sample end fades out (end_tail_*)
    int32_t starts_at_level;      // 1: a note just started plays at its gains at once, unramped
    const Sample* next_sample;    // null, or the sample whose loop plays on at the sample's end
    float end_tail_left;          // that value, in output units, falling by 1/256 per frame
    float end_tail_right;
};
// clang-format on
