// SPDX-License-Identifier: MIT
// Playlists (--playlist FILE) and the shuffled order (--shuffle) of the modules --play takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The modules a playlist's text names, in its order: one path a line; blank lines and lines
// starting with '#' (comments, and the #EXTM3U / #EXTINF lines of an M3U list) are skipped, a
// line's '\r' of a CRLF list is dropped. A relative path is taken relative to `folder` (the
// list file's folder; empty: the current directory), as players read lists.
std::vector<std::string> parse_playlist(const std::string& text, const std::string& folder);

// Reads the playlist `path` ("-": standard input, paths relative to the current directory)
// into `modules` (appended). False with "PATH: reason" in *error when it cannot be read or
// names no module.
bool read_playlist(const std::string& path, std::vector<std::string>& modules, std::string* error);

// Puts `modules` in a random order (each once) drawn from `seed`: the same seed gives the same
// order.
void shuffle_modules(std::vector<std::string>& modules, uint64_t seed);

// A seed for shuffle_modules from the clock, different from one run to the next.
uint64_t clock_seed();
