// SPDX-License-Identifier: MIT
#include "app/playlist.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "app/console.h"
#include "app/output_file.h"

namespace {

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// The whole of `file`; false with errno's reason when a read fails.
bool read_all(std::FILE* file, std::string& text, std::string* reason) {
    char buffer[4096];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, got);
        if (got == sizeof buffer) continue;
        if (std::ferror(file)) {
            *reason = std::strerror(errno);
            return false;
        }
        return true;
    }
}

bool blank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

std::vector<std::string> parse_playlist(const std::string& text, const std::string& folder) {
    std::vector<std::string> modules;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (blank(line) || line[0] == '#') continue;
        const std::filesystem::path path(line);
        modules.push_back(path.is_absolute() || folder.empty()
                              ? line
                              : (std::filesystem::path(folder) / path).string());
    }
    return modules;
}

bool read_playlist(const std::string& path, std::vector<std::string>& modules, std::string* error) {
    const bool standard_input = path == STANDARD_STREAM;
    const std::string where = standard_input ? "standard input" : path;
    std::error_code failed;
    if (!standard_input && std::filesystem::is_directory(path, failed)) {
        return fail(error, where + ": is a directory; --playlist takes a file of module paths");
    }
    std::FILE* file = standard_input ? stdin : std::fopen(path.c_str(), "rb");
    // A FIFO without a writer waits in the open: an interrupt ends the wait, and the program.
    if (file == nullptr) {
        return fail(error, console_interrupt_signal() != 0
                               ? ""
                               : where + ": cannot open: " + std::strerror(errno));
    }
    std::string text;
    std::string reason;
    const bool read = read_all(file, text, &reason);
    if (!standard_input) std::fclose(file);
    // A read that an interrupt cut short ends the program, whatever it read so far.
    if (console_interrupt_signal() != 0) return fail(error, "");
    if (!read) return fail(error, where + ": cannot read: " + reason);
    const std::string folder =
        standard_input ? "" : std::filesystem::path(path).parent_path().string();
    const std::vector<std::string> listed = parse_playlist(text, folder);
    if (listed.empty()) return fail(error, where + ": the playlist names no module");
    modules.insert(modules.end(), listed.begin(), listed.end());
    return true;
}

void shuffle_modules(std::vector<std::string>& modules, uint64_t seed) {
    std::mt19937_64 random(seed);
    // Fisher-Yates, drawing each index from the generator's raw output (std::shuffle's choice of
    // distribution differs between standard libraries; this order is the same on every build).
    for (size_t k = modules.size(); k > 1; --k) {
        const auto pick = static_cast<size_t>(random() % k);
        std::swap(modules[k - 1], modules[pick]);
    }
}

uint64_t clock_seed() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
    return static_cast<uint64_t>(now) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(wall);
}
