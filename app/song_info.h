// What the program tells about a module besides playing it: a printable name, and what a dry run
// of the sequencer (ticks only, no mixing) finds: the length of one pass, where each order starts,
// and how long the demo's render is.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct Song;
struct PlayerState;

// A song played once that never comes back to an order it has played (an endless pattern loop)
// is taken to play on for ever past this; an offline render without --seconds stops there.
inline constexpr double LONGEST_SONG_SECONDS = 3600.0;
// How long the dry run for the length shown before device playback and by --info may take.
inline constexpr int SCAN_BUDGET_MS = 1000;

// The module's name made safe for a terminal: control characters and bytes outside printable
// ASCII become '?' (a module's name is untrusted and could carry escape sequences), trailing
// blanks go; an empty name gives the file's own name instead.
std::string song_display_name(const Song& song, const std::string& path);
// Any text from a module (instrument and sample names) made safe the same way, blanks kept.
std::string printable_text(const char* text);

// What the dry run found.
enum class ScanOutcome {
    Ended,        // the song returns to an order already played: end_frame is its length
    NoEnd,        // it does not within the frame limit (or stops: a tempo with no frames per tick)
    GaveUp,       // the wall-clock budget ran out first: the length is unknown
    Interrupted,  // a signal asked the program to stop
    Unplayable,   // the song cannot be played at all
};

struct SongScan {
    ScanOutcome outcome = ScanOutcome::Unplayable;
    // Frames from the start to the tick of the song's first return (where --play ends; the same
    // frame the block fill records in song_end_frame); -1 unless Ended.
    int64_t end_frame = -1;
    // The frame at which each order position is first entered; -1 for those not reached.
    std::array<int64_t, 256> order_start{};
};

// A dry run of the sequencer from the playback reset, ticks only, no mixing, over at most
// limit_frames of song time and, when budget_ms is above 0, that many milliseconds of wall time: a
// minute of an ordinary song costs about as much as one block's mix, but a module of many channels
// at a tempo of thousands of BPM runs millions of ticks. Leaves `player` in a played state (the
// song is only read): the playback start resets it.
SongScan scan_song(const Song& song, PlayerState& player, int64_t limit_frames, int budget_ms = 0);

// What the status line and --info say about the length: "m:ss.cc", "no end" (none within the
// limit) or "length unknown" (the dry run gave up).
std::string scan_length_text(const SongScan& scan);

// scan_song's end_frame without a budget, or -1.
int64_t song_length_frames(const Song& song, PlayerState& player, int64_t limit_frames);

// The frames of the demo's offline render: up to the end of the first block whose song time, as
// the block fill counts it, passes the demo's end (DEMO_END_SECONDS). -1 for a song that cannot
// be played. Leaves `player` in a played state.
int64_t demo_length_frames(const Song& song, PlayerState& player);

// "m:ss.cc" of a frame count at MIX_RATE (minutes run on past 59).
std::string song_time_text(int64_t frames);
