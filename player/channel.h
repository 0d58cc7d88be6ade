// SPDX-License-Identifier: MIT
// The sequencer's per-channel state and the flags that carry its changes to the mixer voices.
#pragma once

#include <cstdint>

#include "player/voice.h"
#include "song/song.h"

// Pending changes for update_voice, cleared at the start of every tick.
enum UpdateFlag : uint8_t {
    UPDATE_FREQUENCY = 0x01,  // recompute the step from period + period_delta
    UPDATE_VOLUME = 0x02,     // recompute volume and gains
    UPDATE_PAN = 0x04,        // recompute pan and gains
    UPDATE_TRIGGER = 0x08,    // start the note from the beginning (or the sample offset)
    UPDATE_REWIND = 0x20,     // put the playing voice back to the sample start
};

// The way FastTracker 2's tone portamento moves the period (rules.tone_porta_keeps_direction):
// set when a row names its target note, and PORTA_PERIOD_UP from the moment the target is reached.
enum PortaDirection : uint8_t {
    PORTA_STILL = 0,        // the target was the period: no slide until the next target
    PORTA_PERIOD_UP = 1,    // the period grows (the pitch falls), stopping at the target
    PORTA_PERIOD_DOWN = 2,  // the period shrinks (the pitch rises), stopping at the target
};

// clang-format off
struct MusicChannel {
    uint8_t note;            // 0..95, index into the instrument's sample_map
    uint8_t update_flags;
    MixerVoice* voice;       // voice c or its partner c + 32
    const Sample* sample;    // sample chosen for the last note (recorded only)
    int32_t period;          // linear or Amiga units
    int32_t volume;          // normally 0..64
    int32_t pan;             // 0..255, 128 centre
    int32_t volume_delta;    // this tick only (tremolo, tremor)
    int32_t period_delta;    // this tick only (vibrato, arpeggio, autovibrato)
    int32_t vol_env_tick;
    int32_t vol_env_point;   // point the envelope heads for
    int32_t vol_env_fixed;   // 16.16
    int32_t vol_env_value;   // 0..64
    int32_t vol_env_step;    // 16.16 per tick
    uint8_t vol_env_done;
    int32_t pan_env_tick;
    int32_t pan_env_point;
    int32_t pan_env_fixed;   // 16.16
    int32_t pan_env_value;   // 0..64, 32 centre
    int32_t pan_env_step;    // 16.16 per tick
    uint8_t pan_env_done;
    int32_t fadeout_volume;  // 65536 = full
    int32_t autovib_pos;     // 0..255
    int32_t autovib_sweep;
    uint8_t keyed_off;
    uint8_t instrument;      // 0-based
    uint8_t real_note;       // note + relative note, wraps mod 256
    int32_t note_period;
    uint8_t last_effect;
    int32_t offset_memory;
    uint8_t porta_down_memory;
    uint8_t porta_up_memory;
    uint8_t xfine_down_memory;
    uint8_t xfine_up_memory;
    uint8_t volume_slide_memory;
    uint8_t pan_slide_memory;
    uint8_t retrig_volume_code;
    uint8_t retrig_interval;
    int32_t porta_target;
    uint8_t porta_speed;
    int8_t vibrato_pos;      // -32..31
    uint8_t vibrato_speed;
    uint8_t vibrato_depth;
    int8_t tremolo_pos;      // -32..31
    uint8_t tremolo_speed;
    uint8_t tremolo_depth;
    uint8_t tremor_count;
    uint8_t tremor_on;
    uint8_t tremor_off;
    int32_t loop_row;
    int32_t loop_count;
    uint8_t wave_control;    // low nibble vibrato waveform, high nibble tremolo waveform
    uint8_t fine_volume_slide_memory;
    uint8_t fine_porta_up_memory;
    uint8_t fine_porta_down_memory;
    // What the channel last handed to its voice besides the gains; a note start on the partner
    // voice goes on from these.
    int32_t voice_volume;    // 0..VOICE_VOLUME_FULL, from which the two gains derive
    int32_t voice_panning;   // 0 (left) .. 255 (right): the pan after the panning envelope
    int32_t start_offset;    // sample position at which the next note start begins (9xx)
    // State that only FastTracker 2's rules use (player/rules.h).
    double voice_level;       // volume x envelope x fadeout x global, 1.0 = all full (fine_gains)
    uint8_t next_instrument;  // instrument named last, played from the next note on
    int32_t finetune;         // -128..127: the playing note's finetune (its sample's, or E5x's)
    uint8_t fine_volume_down_memory;  // last nonzero EBx (EAx keeps fine_volume_slide_memory)
    uint8_t retrig_count;             // ticks counted towards the next Rxy retrigger
    uint8_t tremor_parameter;         // last nonzero Txy parameter
    uint8_t tremor_sounding;          // the tremor's phase: 1 on, 0 off
    uint8_t tremor_muted;             // Txy left the channel silent: until the next volume change
    int32_t vibrato_offset;           // period_delta of the last vibrato tick
    uint8_t global_slide_memory;      // last nonzero Hxy of this channel
    uint8_t pan_env_held;             // the panning envelope held its sustain point, unreleased
    uint8_t porta_direction;          // PortaDirection the tone portamento goes on in
    // Lxx put the envelope on a segment with FastTracker 2's unsigned slope: past 64 it falls to
    // 0 (or holds 64 past 128) and stops there, until the next point.
    uint8_t vol_env_overshoots;
    uint8_t pan_env_overshoots;
    // State that only ProTracker's and Scream Tracker 3's rules use.
    uint8_t shared_memory;            // the last nonzero parameter of the effects that share one
    int32_t kept_offset;              // where an Oxx started the note, until an instrument number
    // ProTracker's sample start, which 9xx moves on (rules.offset_moves_start): kept_offset is
    // where the channel's notes start, start_room the entries left from there to the sample's (or
    // its loop's) end; a room of one word or less means 9xx went past the end.
    int32_t start_room;
};
// clang-format on
