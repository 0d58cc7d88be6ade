// SPDX-License-Identifier: MIT
// Reads a Scream Tracker 3 module (S3M) into a Song.
#pragma once

#include <string>

#include "song/module_reader.h"
#include "song/song.h"
#include "song/song_stream.h"

inline constexpr int S3M_ROWS = 64;
inline constexpr int S3M_SIGNATURE_OFFSET = 44;  // "SCRM"

// The reader. On failure *error receives what is wrong; the song may then be partly built.
bool load_s3m(Song& song, const SongStream& stream, SampleFill fill, std::string* error = nullptr);
