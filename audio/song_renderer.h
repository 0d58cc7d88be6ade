// SPDX-License-Identifier: MIT
// The song renderer: the play state of one song and the frames it gives, block by block. Every
// output plays through it: the device's ring (audio/playback.h), the library's players (lib/),
// and so the offline renders. It mixes the song on a grid of blocks of about 20 ms from the
// start (audio/song_mix.h), applies the gain, ends the song (played on without end, or until a
// number of passes), notes where each tick falls (the marks that give the position of any frame
// handed out) and restarts at an order for a seek.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/song_mix.h"
#include "audio/song_scan.h"
#include "player/player_state.h"
#include "player/sequencer.h"

struct Song;

// Where the frames of a block lie in the song: each tick starts a stretch of frames at `frame`
// (counted from the block's start) that plays row `row` of order `order`.
struct TickMark {
    int32_t frame = 0;
    int32_t order = 0;
    int32_t row = 0;
    int32_t loops = 0;      // passes completed: PlayerState::order_returns after the tick
    bool returned = false;  // the tick went back to an order already played
    int32_t tick = 0;       // the tick within the row, 0 its first
    int32_t speed = 0;      // ticks per row, after the tick
    int32_t bpm = 0;        // tempo after the tick
};

// The position of the last frame handed out.
struct RenderPosition {
    int32_t order = 0;
    int32_t row = 0;
    int32_t tick = 0;
    int32_t speed = 0;
    int32_t bpm = 0;
    int32_t loops = 0;     // passes completed
    bool ended = false;    // the song has ended and every frame up to its end is handed out
    int64_t frame = 0;     // song time in frames: time_base + frames_rendered
    int32_t clock_ms = 0;  // the mix's song clock (PlayerState::time_ms) after the block mixed
};

// How the renderer sounds. The demo's own mixer is linear at 100 % separation and level 1 with
// the 16-bit conversion's hard clip; modules played for a listener take the windowed sinc, a level
// below full scale and the soft limiter.
struct SoundSettings {
    Interpolation interpolation = Interpolation::linear;
    // Stereo separation in percent, 0..MAX_STEREO_PERCENT: 100 as mixed, 0 mono, 200 the
    // difference between the sides doubled (each frame's mid (l + r) / 2 kept, its side
    // (l - r) / 2 scaled by percent / 100).
    int32_t stereo_percent = 100;
    float level = 1.0f;    // a factor on the mix, beside the gain
    bool limiter = false;  // the soft limiter (soft_limit) between the mix and the output
};

inline constexpr int32_t MAX_STEREO_PERCENT = 200;
// The level of modules played for a listener: 4 dB below the mix as it adds up.
inline constexpr double PLAYER_LEVEL_DB = -4.0;
inline constexpr SoundSettings DEMO_SOUND{};
SoundSettings player_sound();

// The soft limiter, on values in 16-bit units: |x| up to LIMITER_THRESHOLD passes as it is; above
// it, y = t + (c - t) tanh((|x| - t) / (c - t)) with the sign of x, t the threshold and c the
// ceiling, so the output approaches the ceiling smoothly and stays below full scale after
// rounding. Its slope is 1 at the threshold.
inline constexpr float LIMITER_THRESHOLD = 29204.0f;  // -1 dBFS
inline constexpr float LIMITER_CEILING = 32766.0f;    // one step below full scale
float soft_limit(float value);
// soft_limit on `count` values in place.
void soft_limit_all(float* values, int32_t count);

struct SongRenderer {
    SoundSettings sound{};  // read at each block's mix (interpolation, stereo) and each render

    const Song* song = nullptr;
    PlayerState state{};               // the sequencer's and the voices' state
    TickCallback tick = tick_handler;  // run once per tick: tick_handler, or a test's
    // How the song ends: after this many passes (a return to an order already played completes
    // one), or never for 0. Once through is 1.
    int32_t passes = 0;
    // Scale of the mix (in 16-bit units) before the conversion; 1 converts it as it is.
    float gain = 1.0f;
    // One block of block_frames frames, interleaved floats in 16-bit units: the render calls hand
    // out its frames and mix the next block once they are used up.
    int32_t block_frames = 0;
    std::vector<float> block_storage;
    float* block = nullptr;       // BLOCK_ALIGNMENT-aligned view into block_storage
    int32_t block_mixed = 0;      // frames mixed into the block
    int32_t block_end = 0;        // of those, the frames that may be handed out
    int32_t block_read = 0;       // frames handed out from the block
    bool song_over = false;       // the song ends at block_end
    std::vector<TickMark> marks;  // the block's ticks in order; room for one a frame
    size_t next_mark = 0;         // the first mark the frames handed out have not reached
    TickMark current{};           // the mark of the last frame handed out
    int32_t tick_to_run = 0;      // PlayerState::tick before the next tick: the tick it runs
    int64_t frames_rendered = 0;  // since the start or the last seek
    int64_t time_base = 0;        // the song time, in frames, of that start
    // frames_rendered at which the song ended (the tick of the return that ended its last pass);
    // -1 while it plays on.
    int64_t end_frame = -1;
    std::unique_ptr<SongScan> scan;  // the dry run for seeks, once made
    // Level meters, when asked for (they cost a pass over the sample data each voice plays):
    // each channel's peak in the last block mixed, 0..1, a full-scale sample at a full gain
    // being 1 (the larger of its two gains; the player's volume, level and limiter come after).
    bool level_meters = false;
    std::array<float, MAX_CHANNELS> channel_peaks{};
    // Where each mixed voice stood before the block: its sample and position.
    struct VoiceStart {
        const Sample* sample = nullptr;
        int32_t position = 0;
    };
    std::array<VoiceStart, MIXED_VOICES> voice_starts{};
};

inline constexpr size_t BLOCK_ALIGNMENT = 32;  // bytes; the block starts on such a boundary

// Sets the renderer up for `song` at `mix_rate`, by the rules already set in renderer.state, and
// starts it at order 0. False, with the reason in *error, for a
// song that cannot be played (no tempo, or none that gives frames per tick at this rate: "...
// at RATE Hz").
bool renderer_open(SongRenderer& renderer, const Song& song, int mix_rate, std::string* error);

// The playback reset at order position `order` with the song time `time_base` (frames): the
// block empty, the position at that order's start. The primitive that every seek ends in.
void renderer_restart(SongRenderer& renderer, int order, int64_t time_base);

// The dry run of the renderer's song (scan_song) at its rate and by its rules, on a play state of
// its own, over at most LONGEST_SONG_SECONDS and `budget_ms` of wall time (0: no limit).
SongScan renderer_scan(const SongRenderer& renderer, int budget_ms);

// Starts again at order position `order`, at the song time at which the dry run (made on the
// first seek, bounded by SCAN_BUDGET_MS) first entered it; an order it never reached starts at
// `now`, the song time of the frame being left.
void renderer_seek_order(SongRenderer& renderer, int order, int64_t now);

// Changes the end rule while playing: more passes (or none) play on past an end the block
// stopped at; fewer end the song at the next return the block holds past the frames handed out.
void renderer_set_passes(SongRenderer& renderer, int32_t passes);

// Hands out up to `count` frames: as 16-bit frames (the mix times the gain, rounded and clipped),
// or as floats at full scale 1 (the mix times gain / 32768). Fewer than `count` only at the
// song's end (or for a tick without frames). Allocates nothing.
size_t render_s16(SongRenderer& renderer, int16_t* frames, size_t count);
size_t render_float(SongRenderer& renderer, float* frames, size_t count);

RenderPosition renderer_position(const SongRenderer& renderer);

// Seeks that land on exactly the frames that playing from the start gives there: the song is
// played again from its start, mixed but handed out to no one, up to the place (so a seek costs
// the mix of the song up to it, about a thousandth of its time). By song time: up to frame
// `frame` (or the song's end, when it ends before). By order position and row: up to the first
// tick of that row in the song's first pass; a row that the first pass never plays is reached
// from the start of its order instead (renderer_seek_order), and false when that order never
// plays it either (the renderer is then at the order's start).
void renderer_seek_frame(SongRenderer& renderer, int64_t frame);
bool renderer_seek_row(SongRenderer& renderer, int order, int row);

// Hands out `frames` frames to no one (fewer at the song's end): the renderer moves on as if they
// had been played. Allocates nothing.
void renderer_skip(SongRenderer& renderer, int64_t frames);

// The renderer between two blocks of its mix, to come back to: its play state and where it
// stood. Resuming it plays on with the very frames it gave from there.
struct RendererSnapshot {
    PlayerState state{};
    TickMark current{};
    int32_t tick_to_run = 0;
    int64_t frames_rendered = 0;
    int64_t time_base = 0;
};
// Takes the snapshot where every frame of the renderer's block has been handed out and the song
// plays on (the only place one can be resumed from); false elsewhere. Allocates nothing.
bool renderer_take_snapshot(const SongRenderer& renderer, RendererSnapshot& snapshot);
// Goes back (or on) to a snapshot of this renderer's song. Allocates nothing.
void renderer_resume(SongRenderer& renderer, const RendererSnapshot& snapshot);
// The song time of a snapshot, in frames (as RenderPosition::frame).
inline int64_t snapshot_frame(const RendererSnapshot& snapshot) {
    return snapshot.time_base + snapshot.frames_rendered;
}

// Mutes the channels whose bit is set in `mask` (bit c: channel c) and unmutes the others, each
// changed one's gains worked out anew at the end of the next tick.
void renderer_mute_channels(SongRenderer& renderer, uint32_t mask);
