// SPDX-License-Identifier: MIT
// Files watched for saves, by looking at them every WATCH_POLL_MS: a file's stamp is whether it
// exists, its size, its last write time and a hash of its contents (a file system whose times
// are coarse, as Wine's, still shows a save of the same size within the same tick). An editor that
// saves by rename (a new file put in place of the old one, as vim does) changes the stamp as one
// that writes in place does. Portable: the same on Linux and Windows. Patch texts are small, so
// reading them whole at each look costs next to nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int WATCH_POLL_MS = 100;

struct FileStamp {
    bool exists = false;
    uintmax_t size = 0;
    int64_t written = 0;    // last write time, in the file system clock's ticks
    uint64_t contents = 0;  // FNV-1a hash of the bytes
    bool operator==(const FileStamp&) const = default;
};

FileStamp file_stamp(const std::string& path);

struct FileWatch {
    std::vector<std::string> paths;
    std::vector<FileStamp> seen;     // each file as it was read
    std::vector<FileStamp> pending;  // as the last look found them, when that differs from seen
    std::chrono::steady_clock::time_point next_look{};
};

// Starts a new list of watched files (those of the next read).
void watch_clear(FileWatch& watch);
// Adds `path` (once) with its stamp now: called just before the file is read, so that a save
// made while the read's result is being used is seen at the next look.
void watch_file(FileWatch& watch, const std::string& path);

// True when a look (at most one every WATCH_POLL_MS; earlier calls return false at once) finds
// the files changed since they were read and as the look before it found them: a save written in
// several steps is taken once it is whole. The caller reads the files again then.
bool watch_saved(FileWatch& watch, std::chrono::steady_clock::time_point now);
