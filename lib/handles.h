// The records behind the library's handles (lib/zoramel.h), for its own sources, for the
// program (which plays a module on the device through the direct path, audio/playback.h) and
// for the tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/song_scan.h"
#include "lib/zoramel.h"
#include "player/player_state.h"
#include "player/sequencer.h"
#include "song/song.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

struct zoramel_module {
    const Song* song = nullptr;
    std::unique_ptr<const Song> owned;  // the song, unless it is borrowed
    // The caller's reference and one for each player; the last release deletes the module.
    mutable std::atomic<int32_t> references{1};
};

// Where the frames of a player's block lie in the song: each tick starts a stretch of frames at
// `frame` (counted from the block's start) that plays row `row` of order `order`.
struct TickMark {
    int32_t frame = 0;
    int32_t order = 0;
    int32_t row = 0;
    int32_t loops = 0;      // passes completed: PlayerState::order_returns after the tick
    bool returned = false;  // the tick went back to an order already played
};

struct zoramel_player {
    const zoramel_module* module = nullptr;  // holds one reference
    PlayerState state{};                     // the sequencer's and the voices' state
    TickCallback tick = tick_handler;        // run once per tick: tick_handler, or a test's
    bool loop = false;
    float volume = 1.0f;
    // One block of the mix, of block_frames frames (interleaved floats in 16-bit units, as the
    // device ring's blocks, so the chunks and their frames are the same): the render calls hand
    // out its frames and mix the next block once they are used up.
    int32_t block_frames = 0;
    std::vector<float> block_storage;
    float* block = nullptr;          // 32-byte aligned view into block_storage
    int32_t block_mixed = 0;         // frames mixed into the block
    int32_t block_end = 0;           // of those, the frames that may be rendered
    int32_t block_read = 0;          // frames rendered from the block
    bool song_over = false;          // playing once through, the song ends at block_end
    std::vector<TickMark> marks;     // the block's ticks in order; room for one a frame
    size_t next_mark = 0;            // the first mark the frames rendered have not reached
    TickMark current{};              // the mark of the last frame rendered
    int64_t frames_rendered = 0;     // since the start or the last seek
    int64_t time_base = 0;           // the song time, in frames, of that start
    std::unique_ptr<SongScan> scan;  // the dry run for seeks and the length, once made
};

struct zoramel_bank {
    SampleBank bank;
    EngineState engine;
};

// A module handle around a song that was loaded or built elsewhere (the demo's, the tests'), for
// players of the library: owning it, or borrowing one that outlives the module and its players.
// Null when memory runs out.
zoramel_module* module_from_song(std::unique_ptr<const Song> song) noexcept;
zoramel_module* module_borrowing(const Song& song) noexcept;

inline const Song& module_song(const zoramel_module& module) { return *module.song; }

// Takes a reference to the module (a player does), and gives one up: the last deletes it.
void hold_module(const zoramel_module& module);
void release_module(const zoramel_module* module);

// Owners that free the handles.
struct ModuleRelease {
    void operator()(zoramel_module* module) const { zoramel_module_free(module); }
};
struct PlayerRelease {
    void operator()(zoramel_player* player) const { zoramel_player_free(player); }
};
struct BankRelease {
    void operator()(zoramel_bank* bank) const { zoramel_bank_free(bank); }
};
using ModulePtr = std::unique_ptr<zoramel_module, ModuleRelease>;
using PlayerPtr = std::unique_ptr<zoramel_player, PlayerRelease>;
using BankPtr = std::unique_ptr<zoramel_bank, BankRelease>;
