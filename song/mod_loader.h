// SPDX-License-Identifier: MIT
// Reads a ProTracker-style MOD module (15 or 31 samples, 1 to 32 channels) into a Song.
#pragma once

#include <string>

#include "song/module_reader.h"
#include "song/song.h"
#include "song/song_stream.h"

inline constexpr int MOD_ROWS = 64;
inline constexpr int MOD_MAX_ORDERS = 128;
// Where the 31-sample form's 4-byte channel tag lies: after the title, 31 sample headers, the
// song length, the restart byte and the 128 orders.
inline constexpr int MOD_TAG_OFFSET = 1080;

// The channel count a 4-byte tag at offset 1080 names (M.K., 6CHN, 12CH, FLT8, ...), 0 for none.
int mod_tag_channels(const uint8_t tag[4]);
// Whether the first 600 bytes (of `size` bytes given) look like a tagless 15-sample module:
// printable names, volumes up to 64, a song length of 1..128 and orders below 128.
bool looks_like_15_sample_mod(const uint8_t* header, int64_t size);

// The reader. On failure *error receives what is wrong; the song may then be partly built.
bool load_mod(Song& song, const SongStream& stream, SampleFill fill, std::string* error = nullptr);
