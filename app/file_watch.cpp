// SPDX-License-Identifier: MIT
#include "app/file_watch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

uint64_t contents_hash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint64_t hash = FNV_OFFSET;
    for (auto byte = std::istreambuf_iterator<char>(in); byte != std::istreambuf_iterator<char>();
         ++byte) {
        hash = (hash ^ static_cast<unsigned char>(*byte)) * FNV_PRIME;
    }
    return hash;
}

}  // namespace

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return stamp;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return stamp;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return stamp;
    stamp.exists = true;
    stamp.size = size;
    stamp.written = static_cast<int64_t>(written.time_since_epoch().count());
    stamp.contents = contents_hash(path);
    return stamp;
}

void watch_clear(FileWatch& watch) {
    watch.paths.clear();
    watch.seen.clear();
    watch.pending.clear();
}

void watch_file(FileWatch& watch, const std::string& path) {
    if (std::find(watch.paths.begin(), watch.paths.end(), path) != watch.paths.end()) return;
    watch.paths.push_back(path);
    watch.seen.push_back(file_stamp(path));
    watch.pending.clear();
}

bool watch_saved(FileWatch& watch, std::chrono::steady_clock::time_point now) {
    if (now < watch.next_look) return false;
    watch.next_look = now + std::chrono::milliseconds(WATCH_POLL_MS);
    std::vector<FileStamp> stamps;
    stamps.reserve(watch.paths.size());
    for (const std::string& path : watch.paths) stamps.push_back(file_stamp(path));
    if (stamps == watch.seen) {
        watch.pending.clear();
        return false;
    }
    const bool settled = stamps == watch.pending;
    watch.pending = std::move(stamps);
    return settled;
}
