// SPDX-License-Identifier: MIT
// Mixing a song into float frames: the sequencer's ticks fall at exact frame positions (a tick
// starts whenever the frames of the one before are used up) and the voices are mixed chunk by
// chunk between them, in blocks of about 20 ms. The device ring's block fill (audio/playback.h)
// and the library's players (lib/) both mix through this, block for block, so that they give the
// same frames: a gain ramp's level is rounded wherever a chunk ends, so the chunks must be the
// same too.
#pragma once

#include <cstdint>
#include <string>

#include "audio/mixer.h"
#include "player/player_state.h"
#include "player/sequencer.h"

struct Song;

inline constexpr int BLOCK_MS = 20;
// 20 ms rounded up to a multiple of 4 frames: 884 at 44100 Hz.
inline constexpr int32_t block_frames_at(int mix_rate) {
    return (mix_rate * BLOCK_MS / 1000 + 3) & ~3;
}

// Told after each tick that mix_song_frames runs: the frame (counted from the call's start) at
// which the tick's frames begin, and whether the tick took the song back to an order already
// played (PlayerState::order_returns moved). Returning true stops the mix there, before the
// tick's frames; the tick itself has run.
struct TickObserver {
    bool (*after_tick)(void* context, int32_t frame, bool returned) = nullptr;
    void* context = nullptr;
};

// The end rule: a tick that returned to a played order, with `loops` passes completed after it,
// ends the song when the renderer plays `passes` passes and that many are done.
inline bool ends_song(int32_t passes, bool returned, int32_t loops) {
    return returned && passes > 0 && loops >= passes;
}

struct SongMix {
    int32_t frames = 0;    // frames mixed
    bool stopped = false;  // the observer stopped the mix at a tick
    // The position of the last frame mixed (at the call's start when none was).
    int32_t order = 0;
    int32_t row = 0;
};

// Mixes up to `frames` frames of the song at player.mix_rate into `buffer` (interleaved stereo
// floats in 16-bit units, zeroed or already filled by the caller). Whenever player.frames_left is
// used up it runs `tick` and takes player.frames_per_tick frames for the new tick (read after the
// tick, so a tempo change applies at once); each chunk adds chunk_milliseconds of it to
// player.time_ms. Leaves in player.frames_left the frames still due to the last tick. The voices
// are interpolated by `interpolation`.
SongMix mix_song_frames(const Song& song, PlayerState& player, TickCallback tick, float* buffer,
                        int32_t frames, const TickObserver& observer,
                        Interpolation interpolation = Interpolation::linear);

// A tempo of 0 BPM (or below) gives no finite number of frames per tick, and a block fill would
// never end: such a song is refused before the reset. After the reset the frames per tick must be
// positive. Both say why in *error.
bool playable_song(const Song& song, std::string* error);
bool has_frames_per_tick(const PlayerState& player, std::string* error);

// The milliseconds a mixed chunk of `frames` adds to the song time: frames * inverse_rate
// (1 / the rate in single precision), then truncated (882 frames at 44100 Hz add 19, 884 add 20).
int32_t chunk_milliseconds(int32_t frames, float inverse_rate);
