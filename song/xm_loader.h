// SPDX-License-Identifier: MIT
// Reads an XM module from a song stream (song/song_stream.h) into a Song (song/module_loader.h
// opens a module of any format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "song/module_loader.h"  // load_song, which opens a module of any format
#include "song/module_reader.h"
#include "song/song.h"
#include "song/song_stream.h"

inline constexpr int XM_MAX_ORDERS = 256;
inline constexpr int XM_MAX_INSTRUMENTS = 128;
// Order entries are bytes: a pattern numbered 256 or above could never be played.
inline constexpr int XM_MAX_PATTERNS = 256;
inline constexpr int XM_ENVELOPE_FILE_POINTS = 12;

// Whether `size` bytes of a file's beginning open with the XM identification text, the one test
// by which load_xm tells an XM module from other data.
bool has_xm_identification(const uint8_t* bytes, size_t size);

// The reader. On failure *error receives what is wrong (without the module's name); the song may
// then be partly built.
bool load_xm(Song& song, const SongStream& stream, SampleFill fill, std::string* error = nullptr);
