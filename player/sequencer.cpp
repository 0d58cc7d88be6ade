// SPDX-License-Identifier: MIT
// The tick sequencer: the song's clock. Each call runs one tick; the first tick of a row reads the
// row's cells, the others run the continuous effects. The position moves at row starts only, to
// the next_order / next_row chosen during the row before (normal advance, Bxx, Dxy, E6x).
#include "player/sequencer.h"

#include <algorithm>
#include <cstring>

#include "player/player.h"

namespace {

constexpr int SPEED_LIMIT = 32;     // Fxx below this sets the speed, from it on the BPM
constexpr int LAST_BREAK_ROW = 63;  // a Dxy row above this breaks to row 0

// Order position that follows the last entry of the order list. A restart position outside the
// list restarts at its first entry.
int restart_order(const Song& song) {
    if (song.restart_position < 0 || song.restart_position >= played_order_count(song)) return 0;
    return song.restart_position;
}

// An order position reached by Bxx or Dxy: beyond the list it wraps to order 0.
int jump_order(const Song& song, int order) {
    return order >= 0 && order < played_order_count(song) ? order : 0;
}

void position_jump(const Song& song, PlayerState& player, uint8_t parameter, RowFlow& flow) {
    player.next_row = 0;
    player.carry_row = 0;
    player.next_order = jump_order(song, parameter);
    flow.jump_seen = true;
}

void pattern_break(const Song& song, PlayerState& player, uint8_t parameter, RowFlow& flow) {
    const int row = (parameter >> 4) * 10 + (parameter & 0x0F);
    player.next_row = row > LAST_BREAK_ROW ? 0 : row;
    player.carry_row = 0;
    if (!flow.jump_seen) player.next_order = player.order + 1;
    player.next_order = jump_order(song, player.next_order);
    flow.break_seen = true;
}

// E6x. A loop that goes back beside a Bxx or Dxy of the same row (in a channel before it) sends
// the jump to its start row in the new pattern; FastTracker 2 then keeps no row for the pattern
// after (its break row is used up by the jump), as when the jump comes after the loop.
void pattern_loop(PlayerState& player, MusicChannel& channel, int count, const RowFlow& flow) {
    if (count == 0) {
        channel.loop_row = player.row;
        return;
    }
    if (channel.loop_count == 0) {
        channel.loop_count = count;
    } else {
        channel.loop_count -= 1;
    }
    if (channel.loop_count == 0) {
        // Scream Tracker 3 starts the next loop after the one that ended.
        if (player.rules.loop_start_moves_on) channel.loop_row = player.row + 1;
        return;
    }
    player.next_row = channel.loop_row;
    // FastTracker 2 keeps the row it loops back to for the start of the next pattern.
    const bool jumps = flow.jump_seen || flow.break_seen;
    if (player.rules.loop_row_carries && !jumps) player.carry_row = channel.loop_row;
}

// ProTracker's CIA timer takes a new tempo at its next interrupt (rules.tempo_on_next_tick): the
// tick of the Fxx keeps the old one.
void set_tempo(PlayerState& player, int bpm) {
    if (player.rules.tempo_on_next_tick) {
        player.pending_bpm = bpm;
    } else {
        set_bpm(player, bpm);
    }
}

void speed_or_tempo(PlayerState& player, uint8_t parameter) {
    if (parameter < SPEED_LIMIT) {
        player.speed = parameter;
    } else {
        set_tempo(player, parameter);
    }
}

// Marks the order being entered as played; moving to an order that was played before (by the
// normal advance past the last order, Bxx or Dxy) counts as a return. The first row of playback
// enters order 0 without a pending order. The count stops at its largest value (a row that
// jumps to itself returns on every row).
void note_order_entered(PlayerState& player, bool order_changed) {
    uint8_t& played = player.order_played[static_cast<uint8_t>(player.order)];
    if (played != 0) {
        if (order_changed && player.order_returns < INT32_MAX) player.order_returns += 1;
        return;
    }
    played = 1;
}

// The row that the row start moves to; a row at or beyond the pattern's end (a break or a loop
// row carried into a shorter pattern) starts the pattern at row 0 instead.
void enter_pending_position(const Song& song, PlayerState& player) {
    const bool order_changed = player.next_order >= 0;
    if (order_changed) player.order = player.next_order;
    if (player.next_row >= 0) player.row = player.next_row;
    if (player.row >= rows_at_order(song, player.order)) player.row = 0;
    note_order_entered(player, order_changed);
}

// Without a flow effect the song goes on with the next row, or the next order after the
// pattern's last row.
void advance_normally(const Song& song, PlayerState& player) {
    if (player.next_row != -1) return;
    player.next_row = player.row + 1;
    if (player.next_row >= rows_at_order(song, player.order)) {
        player.next_order = player.order + 1;
        if (player.next_order >= played_order_count(song)) player.next_order = restart_order(song);
        player.next_row = player.carry_row;
        player.carry_row = 0;
    }
}

}  // namespace

void apply_flow_effect(const Song& song, PlayerState& player, MusicChannel& channel,
                       const NoteCell& cell, RowFlow& flow) {
    const uint8_t parameter = cell.parameter;
    switch (cell.effect) {
    case EFFECT_POSITION_JUMP: position_jump(song, player, parameter, flow); break;
    case EFFECT_PATTERN_BREAK: pattern_break(song, player, parameter, flow); break;
    case EFFECT_SPEED_TEMPO: speed_or_tempo(player, parameter); break;
    case CELL_EFFECT_SET_SPEED:
        if (parameter != 0) player.speed = parameter;
        break;
    case CELL_EFFECT_SET_TEMPO:
        if (parameter >= SPEED_LIMIT) set_tempo(player, parameter);
        break;
    case EFFECT_EXTENDED:
        if ((parameter >> 4) == EXTENDED_PATTERN_LOOP)
            pattern_loop(player, channel, parameter & 0x0F, flow);
        if ((parameter >> 4) == EXTENDED_PATTERN_DELAY)
            player.pattern_delay = (parameter & 0x0F) * player.speed;
        break;
    default: break;
    }
}

namespace {

// The sound-effect channels' tick: a note the listener started, else an empty cell.
void run_effect_channels(const Song& song, PlayerState& player) {
    static const NoteCell EMPTY{};
    for (int c = MAX_CHANNELS - player.effect_channels; c < MAX_CHANNELS; ++c) {
        MusicChannel& channel = player.channels[c];
        if (channel.voice == nullptr) channel.voice = &player.voices[c];
        const uint32_t bit = uint32_t{1} << c;
        if ((player.effect_pending & bit) != 0) {
            player.effect_pending &= ~bit;
            process_effect_row(song, player, channel, player.effect_cells[c]);
        } else if (player.tick == 0) {
            process_effect_row(song, player, channel, EMPTY);
        } else {
            process_effect_tick(song, player, channel);
        }
    }
}

// A new global volume reaches every voice on its tick (rules.global_volume_at_once).
void hand_global_volume_over(const Song& song, PlayerState& player) {
    const int channels = active_channel_count(song);
    for (int c = 0; c < channels; ++c) {
        MusicChannel& channel = player.channels[c];
        channel.update_flags = UPDATE_VOLUME;
        update_voice(channel, channel_sample(channel_instrument(song, channel), channel), song,
                     player);
    }
}

}  // namespace

void tick_handler(const Song& song, PlayerState& player) {
    if (player.pending_bpm != 0) {
        set_bpm(player, player.pending_bpm);
        player.pending_bpm = 0;
    }
    const int32_t global_volume = player.global_volume;
    if (player.tick == 0) {
        enter_pending_position(song, player);
        process_row(song, player);
        advance_normally(song, player);
    } else {
        process_tick(song, player);
    }
    if (player.rules.global_volume_at_once && player.global_volume != global_volume) {
        hand_global_volume_over(song, player);
    }
    if (player.effect_channels > 0) run_effect_channels(song, player);
    player.tick += 1;
    if (player.tick >= player.speed + player.pattern_delay) {
        player.pattern_delay = 0;
        player.tick = 0;
    }
}

void reset_playback_state(const Song& song, PlayerState& player) {
    std::memset(player.voices, 0, sizeof player.voices);
    for (MixerVoice& voice : player.voices) voice.increment = 1;
    player.global_volume = song.initial_global_volume;
    player.global_volume_slide = 0;
    player.next_order = -1;
    player.next_row = -1;
    player.carry_row = 0;
    player.speed = song.default_speed;
    player.row = 0;
    player.order = 0;
    player.frames_left = 0;
    player.tick = 0;
    player.pattern_delay = 0;
    player.pending_bpm = 0;
    player.time_ms = 0;
    std::memset(player.order_played, 0, sizeof player.order_played);
    player.order_returns = 0;
    for (auto& slots : player.finetune_override) {
        std::fill(std::begin(slots), std::end(slots), OWN_FINETUNE);
    }
    set_bpm(player, song.default_bpm);
    const int channels = active_channel_count(song);
    std::memset(player.channels, 0, sizeof(MusicChannel) * channels);
    for (int c = 0; c < channels; ++c) {
        player.channels[c].voice = &player.voices[c];
        player.channels[c].pan = song.channel_pan[c];
    }
    // The sound-effect channels stop their notes.
    player.effect_pending = 0;
    for (int c = MAX_CHANNELS - player.effect_channels; c < MAX_CHANNELS; ++c) {
        player.channels[c] = MusicChannel{};
        player.channels[c].voice = &player.voices[c];
        player.channels[c].pan = 128;
    }
}

void start_at_order(const Song& song, PlayerState& player, int order) {
    if (order <= 0 || order >= song.song_length) return;
    player.next_order = order;
    player.next_row = 0;
    for (int earlier = 0; earlier < order; ++earlier) player.order_played[earlier] = 1;
}

void begin_next_pass(PlayerState& player) {
    std::memset(player.order_played, 0, sizeof player.order_played);
    player.order_played[static_cast<uint8_t>(player.order)] = 1;
}

void set_bpm(PlayerState& player, int bpm) {
    player.bpm = bpm;
    // The constants are single-precision values; the arithmetic runs in double precision, which
    // is what makes 126 BPM come out at 875 frames rather than 874.
    double ms_per_tick = static_cast<double>(1000.0f) / (bpm * static_cast<double>(0.4f));
    if (player.tempo_factor != 1.0) ms_per_tick /= player.tempo_factor;
    player.frames_per_tick =
        static_cast<int32_t>(ms_per_tick * player.mix_rate * static_cast<double>(0.001f));
    // A faster tempo than the song's own still gives every tick a frame.
    if (player.tempo_factor > 1.0 && player.frames_per_tick < 1) player.frames_per_tick = 1;
}
