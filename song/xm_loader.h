// Reads an XM module through the installed song stream into a Song, and releases songs.
#pragma once

#include <string>

#include "song/song.h"
#include "song/song_stream.h"

// Opens `name` through the installed stream, reads it with load_xm and returns the song, or null.
// With a sample_fill, sample data comes from the callback (with `fill_context`) instead of the
// stream. On failure, *error (when given) receives one line saying what is wrong and where.
Song* load_song(const void* name, SampleFillCallback sample_fill, void* fill_context,
                std::string* error = nullptr);
bool load_xm(Song& song, SongFile* file, std::string* error = nullptr);

// Stops `playback` (when given) if it plays anything, then releases the song. False for null.
bool free_song(Song* song, Playback* playback);
