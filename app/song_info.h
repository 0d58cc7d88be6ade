// SPDX-License-Identifier: MIT
// What the program tells about a module besides playing it: a printable name, and what a dry run
// of the sequencer (ticks only, no mixing) finds: the length of one pass, where each order starts,
// and how long the demo's render is.
#pragma once

#include <cstdint>
#include <string>

#include "audio/song_scan.h"
#include "player/voice.h"

struct Song;
struct PlayerState;

// The module's name made safe for a terminal (terminal_text: a module's name is untrusted and
// could carry escape sequences), trailing blanks gone; an empty name gives the file's own name
// instead, made safe the same way.
std::string song_display_name(const Song& song, const std::string& path);
// Any text from a module (instrument and sample names) made safe the same way, blanks kept.
std::string printable_text(const char* text);

// The interruption test of the program's dry runs (scan_song): a signal asked it to stop.
bool console_interrupted();

// What the status line and --info say about the length: "m:ss.cc", "no end" (none within the
// limit) or "length unknown" (the dry run gave up).
std::string scan_length_text(const SongScan& scan, int rate = MIX_RATE);

// scan_song's end_frame without a budget, or -1.
int64_t song_length_frames(const Song& song, PlayerState& player, int64_t limit_frames);

// The frames of the demo's offline render: up to the end of the first block whose song time, as
// the block fill counts it, passes the demo's end (DEMO_END_SECONDS). -1 for a song that cannot
// be played. Leaves `player` in a played state.
int64_t demo_length_frames(const Song& song, PlayerState& player);

// "m:ss.cc" of a frame count at MIX_RATE (minutes run on past 59).
std::string song_time_text(int64_t frames, int rate = MIX_RATE);
