// SPDX-License-Identifier: MIT
#include "audio/song_mix.h"

#include <algorithm>

#include "audio/mixer.h"
#include "song/song.h"

SongMix mix_song_frames(const Song& song, PlayerState& player, TickCallback tick, float* buffer,
                        int32_t frames, const TickObserver& observer, Interpolation interpolation) {
    const float inverse_rate = 1.0f / static_cast<float>(player.mix_rate);
    const int ramp_frames = ramp_frames_at(player.mix_rate);
    SongMix mixed{0, false, player.order, player.row};
    int32_t left = player.frames_left;
    while (mixed.frames < frames) {
        if (left == 0) {
            const int32_t returns = player.order_returns;
            tick(song, player);
            left = player.frames_per_tick;  // read after the tick: a tempo change applies at once
            const bool returned = player.order_returns != returns;
            if (observer.after_tick != nullptr &&
                observer.after_tick(observer.context, mixed.frames, returned)) {
                mixed.stopped = true;
                break;
            }
        }
        const int32_t chunk = std::min(left, frames - mixed.frames);
        mix_voices(player.voices, buffer + 2 * mixed.frames, chunk, ramp_frames, interpolation);
        mixed.frames += chunk;
        left -= chunk;
        // Each chunk loses its fraction of a millisecond; the clock stops at its largest value,
        // after 24.8 days.
        player.time_ms = static_cast<int32_t>(std::min<int64_t>(
            int64_t{player.time_ms} + chunk_milliseconds(chunk, inverse_rate), INT32_MAX));
        mixed.order = player.order;
        mixed.row = player.row;
    }
    player.frames_left = left;
    return mixed;
}

bool playable_song(const Song& song, std::string* error) {
    if (song.default_bpm <= 0) {
        *error =
            "the song's tempo of " + std::to_string(song.default_bpm) + " BPM cannot be played";
        return false;
    }
    return true;
}

bool has_frames_per_tick(const PlayerState& player, std::string* error) {
    if (player.frames_per_tick > 0) return true;
    *error = "the song's tempo gives no frames per tick";
    return false;
}

int32_t chunk_milliseconds(int32_t frames, float inverse_rate) {
    const float chunk_seconds = static_cast<float>(frames) * inverse_rate;
    return static_cast<int32_t>(static_cast<double>(chunk_seconds) * 1000.0);
}
