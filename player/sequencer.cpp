// The tick sequencer: the song's clock. Each call runs one tick; the first tick of a row reads the
// row's cells, the others run the continuous effects. The position moves at row starts only, to
// the next_order / next_row chosen during the row before (normal advance, Bxx, Dxy, E6x).
#include "player/sequencer.h"

#include <cstring>

#include "audio/playback.h"
#include "player/player.h"

namespace {

constexpr int SPEED_LIMIT = 32;    // Fxx below this sets the speed, from it on the BPM
constexpr int LAST_BREAK_ROW = 63; // a Dxy row above this breaks to row 0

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

void position_jump(Song& song, uint8_t parameter, RowFlow& flow) {
    song.next_row = 0;
    song.next_order = jump_order(song, parameter);
    flow.jump_seen = true;
}

void pattern_break(Song& song, uint8_t parameter, const RowFlow& flow) {
    const int row = (parameter >> 4) * 10 + (parameter & 0x0F);
    song.next_row = row > LAST_BREAK_ROW ? 0 : row;
    if (!flow.jump_seen) song.next_order = song.order + 1;
    song.next_order = jump_order(song, song.next_order);
}

void pattern_loop(Song& song, MusicChannel& channel, int count) {
    if (count == 0) {
        channel.loop_row = song.row;
        return;
    }
    if (channel.loop_count == 0) {
        channel.loop_count = count;
    } else {
        channel.loop_count -= 1;
    }
    if (channel.loop_count != 0) song.next_row = channel.loop_row;
}

void speed_or_tempo(Song& song, uint8_t parameter) {
    if (parameter < SPEED_LIMIT) {
        song.speed = parameter;
    } else {
        set_bpm(song, parameter);
    }
}

// Marks the order being entered as played; moving to an order that was played before (by the
// normal advance past the last order, Bxx or Dxy) counts as a return. The first row of playback
// enters order 0 without a pending order.
void note_order_entered(Song& song, bool order_changed) {
    uint8_t& played = song.order_played[static_cast<uint8_t>(song.order)];
    if (played != 0) {
        if (order_changed) song.order_returns += 1;
        return;
    }
    played = 1;
}

// The row that the row start moves to; a row at or beyond the pattern's end (a break or a loop
// row carried into a shorter pattern) starts the pattern at row 0 instead.
void enter_pending_position(Song& song) {
    const bool order_changed = song.next_order >= 0;
    if (order_changed) song.order = song.next_order;
    if (song.next_row >= 0) song.row = song.next_row;
    if (song.row >= rows_at_order(song, song.order)) song.row = 0;
    note_order_entered(song, order_changed);
}

// Without a flow effect the song goes on with the next row, or the next order after the
// pattern's last row.
void advance_normally(Song& song) {
    if (song.next_row != -1) return;
    song.next_row = song.row + 1;
    if (song.next_row >= rows_at_order(song, song.order)) {
        song.next_order = song.order + 1;
        if (song.next_order >= played_order_count(song)) song.next_order = restart_order(song);
        song.next_row = 0;
    }
}

}  // namespace

void apply_flow_effect(Song& song, MusicChannel& channel, const NoteCell& cell, RowFlow& flow) {
    const uint8_t parameter = cell.parameter;
    switch (cell.effect) {
    case EFFECT_POSITION_JUMP: position_jump(song, parameter, flow); break;
    case EFFECT_PATTERN_BREAK: pattern_break(song, parameter, flow); break;
    case EFFECT_SPEED_TEMPO: speed_or_tempo(song, parameter); break;
    case EFFECT_EXTENDED:
        if ((parameter >> 4) == EXTENDED_PATTERN_LOOP) pattern_loop(song, channel, parameter & 0x0F);
        if ((parameter >> 4) == EXTENDED_PATTERN_DELAY) song.pattern_delay = (parameter & 0x0F) * song.speed;
        break;
    default: break;
    }
}

void tick_handler(Song& song, PlayerState& player) {
    if (song.tick == 0) {
        enter_pending_position(song);
        process_row(song, player);
        advance_normally(song);
    } else {
        process_tick(song, player);
    }
    song.tick += 1;
    if (song.tick >= song.speed + song.pattern_delay) {
        song.pattern_delay = 0;
        song.tick = 0;
    }
}

void reset_playback_state(Song& song, PlayerState& player) {
    std::memset(player.voices, 0, sizeof player.voices);
    for (int i = 0; i < VOICE_SLOTS; ++i) {
        player.voices[i].index = i;
        player.voices[i].increment = 1;
    }
    song.global_volume = song.initial_global_volume;
    song.next_order = -1;
    song.next_row = -1;
    song.speed = song.default_speed;
    song.row = 0;
    song.order = 0;
    song.samples_left = 0;
    song.tick = 0;
    song.pattern_delay = 0;
    song.time_ms = 0;
    std::memset(song.order_played, 0, sizeof song.order_played);
    song.order_returns = 0;
    set_bpm(song, song.default_bpm);
    const int channels = active_channel_count(song);
    std::memset(player.channels, 0, sizeof(MusicChannel) * channels);
    for (int c = 0; c < channels; ++c) player.channels[c].voice = &player.voices[c];
}
