// What the --play status line shows about a module besides its position: a printable name and
// the length of one pass through the song.
#pragma once

#include <cstdint>
#include <string>

struct Song;
struct PlayerState;

// The module's name made safe for a terminal: control characters and bytes outside printable
// ASCII become '?' (a module's name is untrusted and could carry escape sequences), trailing
// blanks go; an empty name gives the file's own name instead.
std::string song_display_name(const Song& song, const std::string& path);

// Frames from the start to the tick of the song's first return to an order already played (where
// --play ends; the same frame the block fill records in song_end_frame). Found by a dry run of the
// sequencer from the playback reset, ticks only, no mixing: a minute of song costs about as much
// as one block's mix. -1 when the song neither returns nor stops within limit_frames, or is not
// playable. Leaves `player` in a played state (the song is only read): the playback start resets
// it.
int64_t song_length_frames(const Song& song, PlayerState& player, int64_t limit_frames);

// "m:ss.cc" of a frame count at MIX_RATE (minutes run on past 59).
std::string song_time_text(int64_t frames);
