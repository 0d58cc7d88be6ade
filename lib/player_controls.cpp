// SPDX-License-Identifier: MIT
// The listener's controls of a player: the position as one snapshot, seeks to a time and to a
// row, the repeat count, each channel's mute, volume and solo, and what a channel plays. Each is
// the song renderer's (audio/song_renderer.h) or the play state's, which the device's playback
// shares.
#include <algorithm>
#include <cmath>
#include <string>

#include "audio/song_renderer.h"
#include "lib/errors.h"
#include "lib/handles.h"
#include "lib/sized.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "song/song.h"

namespace {

constexpr size_t PLAY_POSITION_SIZE_1_1 = sizeof(zoramel_play_position);
constexpr size_t CHANNEL_STATE_SIZE_1_1 = sizeof(zoramel_channel_state);
constexpr int MOST_REPEATS = 1000000;

const Song& song_of(const zoramel_player& player) { return module_song(*player.module); }

// ZORAMEL_OK for a channel of the player's song, else ZORAMEL_ERROR_ARGUMENT saying so.
zoramel_status check_channel(const char* call, const zoramel_player& player, int channel) {
    const int channels = active_channel_count(song_of(player));
    if (channel >= 0 && channel < channels) return ZORAMEL_OK;
    return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": channel " + std::to_string(channel) +
                                            " (the song has " + std::to_string(channels) + ")");
}

// ZORAMEL_OK for one of the effect channels, else ZORAMEL_ERROR_ARGUMENT saying so.
zoramel_status check_effect_channel(const char* call, const zoramel_player& player, int channel) {
    const int first = MAX_CHANNELS - player.renderer.state.effect_channels;
    if (channel >= first && channel < MAX_CHANNELS) return ZORAMEL_OK;
    return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": channel " + std::to_string(channel) +
                                            " is no effect channel (they are " +
                                            std::to_string(first) + ".." +
                                            std::to_string(MAX_CHANNELS - 1) + ")");
}

// Channel `channel`'s mix becomes `mix`: its gains are worked out anew on the next tick.
void set_mix(zoramel_player& player, int channel, ChannelMix mix) {
    PlayerState& state = player.renderer.state;
    ChannelMix& kept = state.channel_mix[channel];
    if (kept.muted == mix.muted && kept.volume == mix.volume) return;
    kept = mix;
    state.channel_mix_changed |= uint32_t{1} << channel;
}

zoramel_status check_factor(const char* call, double factor) {
    if (factor >= ZORAMEL_MIN_FACTOR && factor <= ZORAMEL_MAX_FACTOR) return ZORAMEL_OK;
    return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": factor " + std::to_string(factor) +
                                            " (must be " + std::to_string(ZORAMEL_MIN_FACTOR) +
                                            ".." + std::to_string(ZORAMEL_MAX_FACTOR) + ")");
}

}  // namespace

extern "C" {

zoramel_status zoramel_player_get_play_position(const zoramel_player* player,
                                                zoramel_play_position* position) {
    constexpr const char* call = "zoramel_player_get_play_position";
    if (player == nullptr) return fail_null(call, "player");
    const zoramel_status checked = check_size(call, "position", position, PLAY_POSITION_SIZE_1_1);
    if (checked != ZORAMEL_OK) return checked;
    const RenderPosition at = renderer_position(player->renderer);
    zoramel_play_position out{};
    out.size = sizeof out;
    out.order = at.order;
    out.pattern = song_of(*player).orders[at.order];
    out.row = at.row;
    out.tick = at.tick;
    out.speed = at.speed;
    out.bpm = at.bpm;
    out.loops = at.loops;
    out.ended = at.ended ? 1 : 0;
    out.frame = at.frame;
    out.time_ms = at.frame * 1000 / player->renderer.state.mix_rate;
    write_sized(position, out);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_seek_time(zoramel_player* player, int64_t time_ms) {
    constexpr const char* call = "zoramel_player_seek_time";
    if (player == nullptr) return fail_null(call, "player");
    constexpr int64_t LONGEST_MS = int64_t{ZORAMEL_LONGEST_SONG_SECONDS} * 1000;
    if (time_ms < 0 || time_ms > LONGEST_MS) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": " + std::to_string(time_ms) +
                                                " ms (must be 0.." + std::to_string(LONGEST_MS) +
                                                ")");
    }
    const int64_t frame = time_ms * player->renderer.state.mix_rate / 1000;
    renderer_seek_frame(player->renderer, frame);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_seek_row(zoramel_player* player, int order, int row) {
    constexpr const char* call = "zoramel_player_seek_row";
    if (player == nullptr) return fail_null(call, "player");
    const Song& song = song_of(*player);
    const int orders = played_order_count(song);
    if (order < 0 || order >= orders) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": order " + std::to_string(order) +
                                                " (the song has " + std::to_string(orders) + ")");
    }
    const int rows = rows_at_order(song, order);
    if (row < 0 || row >= rows) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": row " + std::to_string(row) +
                                                " (order " + std::to_string(order) + " has " +
                                                std::to_string(rows) + ")");
    }
    return guarded(call, [&] {
        if (renderer_seek_row(player->renderer, order, row)) return ZORAMEL_OK;
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": the song never plays row " +
                                                std::to_string(row) + " of order " +
                                                std::to_string(order));
    });
}

zoramel_status zoramel_player_set_repeat_count(zoramel_player* player, int repeats) {
    constexpr const char* call = "zoramel_player_set_repeat_count";
    if (player == nullptr) return fail_null(call, "player");
    if (repeats < -1 || repeats > MOST_REPEATS) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": " + std::to_string(repeats) +
                                                " repeats (must be -1.." +
                                                std::to_string(MOST_REPEATS) + ")");
    }
    renderer_set_passes(player->renderer, repeats < 0 ? 0 : repeats + 1);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_channel_mute(zoramel_player* player, int channel, int muted) {
    constexpr const char* call = "zoramel_player_set_channel_mute";
    if (player == nullptr) return fail_null(call, "player");
    const zoramel_status checked = check_channel(call, *player, channel);
    if (checked != ZORAMEL_OK) return checked;
    if (muted != 0 && muted != 1) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": muted " + std::to_string(muted) + " (must be 0 or 1)");
    }
    ChannelMix mix = player->renderer.state.channel_mix[channel];
    mix.muted = muted == 1;
    set_mix(*player, channel, mix);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_channel_volume(zoramel_player* player, int channel,
                                                 float volume) {
    constexpr const char* call = "zoramel_player_set_channel_volume";
    if (player == nullptr) return fail_null(call, "player");
    const zoramel_status checked = check_channel(call, *player, channel);
    if (checked != ZORAMEL_OK) return checked;
    if (!(volume >= 0.0f && volume <= 1.0f)) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": volume " + std::to_string(volume) + " (must be 0..1)");
    }
    ChannelMix mix = player->renderer.state.channel_mix[channel];
    mix.volume = volume;
    set_mix(*player, channel, mix);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_solo(zoramel_player* player, int channel) {
    constexpr const char* call = "zoramel_player_set_solo";
    if (player == nullptr) return fail_null(call, "player");
    if (channel != -1) {
        const zoramel_status checked = check_channel(call, *player, channel);
        if (checked != ZORAMEL_OK) return checked;
    }
    const int channels = active_channel_count(song_of(*player));
    for (int c = 0; c < channels; ++c) {
        ChannelMix mix = player->renderer.state.channel_mix[c];
        mix.muted = channel != -1 && c != channel;
        set_mix(*player, c, mix);
    }
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_tempo_factor(zoramel_player* player, double factor) {
    constexpr const char* call = "zoramel_player_set_tempo_factor";
    if (player == nullptr) return fail_null(call, "player");
    const zoramel_status checked = check_factor(call, factor);
    if (checked != ZORAMEL_OK) return checked;
    PlayerState& state = player->renderer.state;
    state.tempo_factor = factor;
    set_bpm(state, state.bpm);  // the frames of the ticks from the next on
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_pitch_factor(zoramel_player* player, double factor) {
    constexpr const char* call = "zoramel_player_set_pitch_factor";
    if (player == nullptr) return fail_null(call, "player");
    const zoramel_status checked = check_factor(call, factor);
    if (checked != ZORAMEL_OK) return checked;
    PlayerState& state = player->renderer.state;
    if (state.pitch_factor == factor) return ZORAMEL_OK;
    state.pitch_factor = factor;
    state.pitch_changed = ~uint32_t{0};
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_level_meters(zoramel_player* player, int on) {
    constexpr const char* call = "zoramel_player_set_level_meters";
    if (player == nullptr) return fail_null(call, "player");
    if (on != 0 && on != 1) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": " + std::to_string(on) + " (must be 0 or 1)");
    }
    player->renderer.level_meters = on == 1;
    if (on == 0) player->renderer.channel_peaks.fill(0.0f);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_effect_channels(zoramel_player* player, int count) {
    constexpr const char* call = "zoramel_player_set_effect_channels";
    if (player == nullptr) return fail_null(call, "player");
    const int room = MAX_CHANNELS - active_channel_count(song_of(*player));
    if (count < 0 || count > room) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": " + std::to_string(count) +
                                                " channels (must be 0.." + std::to_string(room) +
                                                ")");
    }
    PlayerState& state = player->renderer.state;
    // The channels of the old count and the new start afresh, their voices silent.
    const int touched = std::max(count, static_cast<int>(state.effect_channels));
    for (int c = MAX_CHANNELS - touched; c < MAX_CHANNELS; ++c) {
        state.channels[c] = MusicChannel{};
        state.channels[c].voice = &state.voices[c];
        state.channels[c].pan = 128;
        state.voices[c].sample = nullptr;
        state.voices[c + MAX_CHANNELS].sample = nullptr;
    }
    state.effect_pending = 0;
    state.effect_channels = count;
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_play_effect(zoramel_player* player, int instrument, int note,
                                          int volume, int pan, int* channel) {
    constexpr const char* call = "zoramel_player_play_effect";
    if (player == nullptr) return fail_null(call, "player");
    PlayerState& state = player->renderer.state;
    const Song& song = song_of(*player);
    const int instruments = static_cast<int>(song.instruments.size());
    std::string wrong;
    if (state.effect_channels == 0) {
        wrong = "no effect channels (zoramel_player_set_effect_channels)";
    } else if (instrument < 1 || instrument > instruments) {
        wrong = "instrument " + std::to_string(instrument) + " (the module has " +
                std::to_string(instruments) + ")";
    } else if (note < 1 || note > 96) {
        wrong = "note " + std::to_string(note) + " (must be 1..96)";
    } else if (volume < -1 || volume > 64) {
        wrong = "volume " + std::to_string(volume) + " (must be -1..64)";
    } else if (pan < -1 || pan > 255) {
        wrong = "pan " + std::to_string(pan) + " (must be -1..255)";
    }
    if (!wrong.empty()) return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": " + wrong);
    // A channel whose voices are silent and that has no note waiting, else the next in turn.
    const int first = MAX_CHANNELS - state.effect_channels;
    int chosen = -1;
    for (int c = first; c < MAX_CHANNELS && chosen < 0; ++c) {
        const bool waiting = (state.effect_pending & (uint32_t{1} << c)) != 0;
        if (!waiting && state.voices[c].sample == nullptr &&
            state.voices[c + MAX_CHANNELS].sample == nullptr) {
            chosen = c;
        }
    }
    if (chosen < 0) chosen = first + static_cast<int>(state.effect_turn % state.effect_channels);
    ++state.effect_turn;
    NoteCell cell{};
    cell.note = static_cast<uint8_t>(note);
    cell.instrument = static_cast<uint8_t>(instrument);
    cell.volume = volume >= 0 ? static_cast<uint8_t>(VOLUME_SET_FIRST + volume) : 0;
    cell.effect = pan >= 0 ? EFFECT_SET_PAN : 0;
    cell.parameter = pan >= 0 ? static_cast<uint8_t>(pan) : 0;
    state.effect_cells[chosen] = cell;
    state.effect_pending |= uint32_t{1} << chosen;
    if (channel != nullptr) *channel = chosen;
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_stop_effect(zoramel_player* player, int channel) {
    constexpr const char* call = "zoramel_player_stop_effect";
    if (player == nullptr) return fail_null(call, "player");
    const zoramel_status checked = check_effect_channel(call, *player, channel);
    if (checked != ZORAMEL_OK) return checked;
    PlayerState& state = player->renderer.state;
    NoteCell cell{};
    cell.note = KEY_OFF;
    state.effect_cells[channel] = cell;
    state.effect_pending |= uint32_t{1} << channel;
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_get_channel_state(const zoramel_player* player, int channel,
                                                zoramel_channel_state* state) {
    constexpr const char* call = "zoramel_player_get_channel_state";
    if (player == nullptr) return fail_null(call, "player");
    zoramel_status checked = check_size(call, "state", state, CHANNEL_STATE_SIZE_1_1);
    if (checked != ZORAMEL_OK) return checked;
    const bool effect =
        channel >= MAX_CHANNELS - player->renderer.state.effect_channels && channel < MAX_CHANNELS;
    checked = effect ? ZORAMEL_OK : check_channel(call, *player, channel);
    if (checked != ZORAMEL_OK) return checked;
    const Song& song = song_of(*player);
    const PlayerState& play = player->renderer.state;
    const MusicChannel& source = play.channels[channel];
    zoramel_channel_state out{};
    out.size = sizeof out;
    const MixerVoice* voice = source.voice;
    const bool sounds = voice != nullptr && voice->sample != nullptr && voice->sample->length > 0 &&
                        (voice->left_gain | voice->right_gain | voice->ramp_level_left |
                         voice->ramp_level_right) != 0;
    out.active = sounds ? 1 : 0;
    // A channel has a period from its first note on.
    const bool played = source.sample != nullptr && source.note_period != 0;
    out.note = played ? source.note + 1 : 0;
    out.instrument = played ? source.instrument + 1 : 0;
    out.sample = -1;
    if (played && source.instrument < song.instruments.size()) {
        const Instrument& instrument = song.instruments[source.instrument];
        for (int k = 0; k < instrument.sample_count; ++k) {
            if (instrument.samples[k].get() == source.sample) out.sample = k;
        }
    }
    out.volume = source.volume;
    out.pan = source.pan;
    out.period = source.period;
    out.frequency =
        out.active != 0 && source.period > 0 ? period_frequency(song, source.period, 0) : 0;
    out.muted = play.channel_mix[channel].muted ? 1 : 0;
    out.mix_volume = play.channel_mix[channel].volume;
    out.peak = player->renderer.channel_peaks[static_cast<size_t>(channel)];
    write_sized(state, out);
    return ZORAMEL_OK;
}

}  // extern "C"
