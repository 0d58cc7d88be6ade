// SPDX-License-Identifier: MIT
// Writes a Song as a standard XM module (FastTracker 2 layout, format version 1.04): the 276-byte
// module header from offset 60, packed patterns, 263-byte instrument headers, 40-byte sample
// headers and 16-bit delta-coded sample data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

inline constexpr char XM_TRACKER_NAME[] = "zoramel";

// Appends the module to `out`. Refuses (false, one line in *error) a song that XM cannot hold:
// 0 or more than 32 channels, more than 256 orders, 128 instruments or 16 samples per instrument,
// a pattern whose cells do not match its rows or whose packed data exceeds 65535 bytes.
// Sample data is written from each sample's first `length` entries; a looped sample thus carries
// the reader's guard entry where its loop ends inside the sample.
bool write_xm(const Song& song, std::vector<uint8_t>& out, std::string* error = nullptr);

// write_xm into the file at `path`; on failure *error names the path and the reason.
bool write_xm_file(const Song& song, const std::string& path, std::string* error = nullptr);
