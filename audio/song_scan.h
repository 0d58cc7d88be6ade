// SPDX-License-Identifier: MIT
// The dry run of a song: the sequencer's ticks from the playback reset on, without mixing, to find
// how long the song plays once through and where each order first starts.
#pragma once

#include <array>
#include <cstdint>

struct Song;
struct PlayerState;

// A song played once that never comes back to an order it has played (an endless pattern loop)
// is taken to play on for ever past this; an offline render without a length stops there.
inline constexpr double LONGEST_SONG_SECONDS = 3600;
// How long a dry run whose result only informs may take: the length shown before device playback
// and by --info, the song time after a player's seek.
inline constexpr int SCAN_BUDGET_MS = 1000;

// What the dry run found.
enum class ScanOutcome {
    Ended,        // the song returns to an order already played: end_frame is its length
    NoEnd,        // it does not within the frame limit (or stops: a tempo with no frames per tick)
    GaveUp,       // the wall-clock budget ran out first: the length is unknown
    Interrupted,  // the caller's interruption test said stop
    Unplayable,   // the song cannot be played at all
    ClockPassed,  // the block clock's test said stop: end_frame is the end of that block
};

struct SongScan {
    ScanOutcome outcome = ScanOutcome::Unplayable;
    // Frames from the start to the tick of the song's first return (where playing once through
    // ends; the same frame the renderer ends at); -1 unless Ended. For ClockPassed, the frame at
    // the end of the block whose clock passed.
    int64_t end_frame = -1;
    // The frame at which each order position is first entered; -1 for those not reached.
    std::array<int64_t, 256> order_start{};
};

// A dry run of the sequencer from the playback reset, ticks only, no mixing, at player.mix_rate
// and by player.rules, over at most limit_frames of song time and, when budget_ms is above 0,
// that many milliseconds of wall time: a minute of an ordinary song costs about as much as one
// block's mix, but a module of many channels at a tempo of thousands of BPM runs millions of
// ticks. `interrupted` (may be null) is asked every few thousand ticks whether to stop. The song
// ends after `passes` passes (the renderer's end rule; end_frame is then the end of the last),
// 1 once through. Leaves `player` in a played state (the song is only read): a playback start
// resets it.
SongScan scan_song(const Song& song, PlayerState& player, int64_t limit_frames, int budget_ms = 0,
                   bool (*interrupted)() = nullptr, int32_t passes = 1);

// The same dry run played on past every return, as the renderer plays a song without end, with
// the song clock that the mix keeps (PlayerState::time_ms: chunk_milliseconds of each chunk, the
// chunks cut at the ticks and at the ends of blocks of `block_frames` from the start): it stops
// at the end of the first block after which `passed`(clock) is true (ClockPassed, end_frame that
// block's end), or NoEnd when the tempo gives no frames per tick.
SongScan scan_song_clock(const Song& song, PlayerState& player, int32_t block_frames,
                         bool (*passed)(int32_t clock_ms));

// Runs the song's next tick of a dry run, noting in `scan` (may be null) where an order is first
// entered (`frame`: the tick's first frame); the frames per tick after it (a tempo change applies
// at once), or 0 when the tempo gives none.
int32_t dry_tick(const Song& song, PlayerState& player, int64_t frame, SongScan* scan);
