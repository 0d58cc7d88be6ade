// SPDX-License-Identifier: MIT
// The player's record: the play position and state, the channels and the voices they drive. It is
// kept apart from the loaded module (Song), which playing never changes, as a tracker keeps its
// module data apart from its player data.
#pragma once

#include <cstdint>

#include "player/channel.h"
#include "player/rules.h"
#include "song/song.h"

inline constexpr int INSTRUMENT_NUMBERS = 256;  // every value of MusicChannel::instrument
// finetune_override entry of a sample that plays with its own finetune.
inline constexpr int16_t OWN_FINETUNE = INT16_MIN;

// How the listener has a channel mixed: the song's gains times `volume`, or silent when muted.
struct ChannelMix {
    float volume = 1.0f;  // 0..1
    bool muted = false;
};

// Set up by the playback reset (reset_playback_state); from then on written by the sequencer and
// the block fill, which run on one thread at a time. The program holds one; tests make their own.
struct PlayerState {
    // The rules the player follows (player/rules.h). Set before the playback reset, which keeps
    // them.
    PlayRules rules = DEMO_RULES;
    // Output frames per second: the voices' steps and the frames per tick count in them. Set
    // before the playback reset, which keeps it; MIX_RATE for the device and the program's files.
    int32_t mix_rate = MIX_RATE;
    // Position: where the song is, and where the next row start takes it.
    int32_t tick = 0;   // tick within the row; 0 is the row's first
    int32_t speed = 0;  // ticks per row
    int32_t bpm = 0;
    int32_t pending_bpm =
        0;  // a tempo that takes over from the next tick (rules.tempo_on_next_tick)
    int32_t row = 0;
    int32_t order = 0;
    int32_t pattern_delay = 0;  // extra ticks of the current row (EEx)
    int32_t next_row = -1;      // row the next row start takes; -1 none
    int32_t next_order = -1;    // order the next row start takes; -1 none
    // Row at which the next order starts when the current one ends by itself: the start row of
    // the last pattern loop that went back (rules.loop_row_carries), else 0.
    int32_t carry_row = 0;
    // The block fill's clock.
    int32_t frames_left = 0;      // frames still to mix before the next tick
    int32_t frames_per_tick = 0;  // frames per tick, from set_bpm
    int32_t time_ms = 0;          // song time, advanced by the block fill
    // Song-wide values that effects change.
    int32_t global_volume = 0;        // 0..64
    uint8_t global_volume_slide = 0;  // last nonzero Hxy parameter
    // Orders entered since the playback reset (one flag per order-table entry), and how often a
    // row start has moved to an order already entered: the end of the order list wrapping to the
    // restart position, or a Bxx / Dxy back to a played order. A pattern loop (E6x) stays inside
    // its order and is not counted. The song has played once through when this first becomes 1.
    uint8_t order_played[ORDER_TABLE_SIZE] = {};
    int32_t order_returns = 0;
    // E5x gives a sample a new finetune for every channel that plays it, until the next playback
    // reset; by instrument index and sample slot, OWN_FINETUNE where the sample's own applies.
    int16_t finetune_override[INSTRUMENT_NUMBERS][MAX_SAMPLES_PER_INSTRUMENT] = {};
    MusicChannel channels[MAX_CHANNELS] = {};
    // The listener's mix of each channel, which the playback reset keeps: muted, or a factor on
    // its voices' gains. Bit c of channel_mix_changed says that channel c's changed: its gains
    // are worked out anew at the end of the next tick.
    ChannelMix channel_mix[MAX_CHANNELS] = {};
    uint32_t channel_mix_changed = 0;
    // The listener's factors on the song's tempo (the frames per tick are divided by it) and on
    // every voice's frequency, kept by the playback reset; 1 plays the song as it is. Bit c of
    // pitch_changed makes channel c's step be worked out anew at the end of the next tick.
    double tempo_factor = 1.0;
    double pitch_factor = 1.0;
    uint32_t pitch_changed = 0;
    // Channels set apart for sound effects: the last effect_channels of the 32, after the song's
    // own. They play no pattern: each tick runs them as channels with empty cells (envelopes,
    // fadeout, autovibrato), and a note the listener starts (effect_cells, bit c of
    // effect_pending) is taken as the cell of channel c on the next tick. The playback reset keeps
    // the count and stops the notes.
    int32_t effect_channels = 0;
    NoteCell effect_cells[MAX_CHANNELS] = {};
    uint32_t effect_pending = 0;
    uint32_t effect_turn = 0;  // counts the effects started: the next to take a busy channel
    MixerVoice voices[VOICE_SLOTS] = {};
};
