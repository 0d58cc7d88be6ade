// SPDX-License-Identifier: MIT
// The parts of output files that both platforms share: the error line, the temporary name beside
// the target, the early check and the record of the temporary files that exist.
#include "app/output_file.h"

#include <atomic>
#include <cstring>
#include <filesystem>

namespace {

constexpr char TEMPORARY_PATTERN[] = ".XXXXXX.part";
constexpr unsigned char UTF8_CONTINUATION_MASK = 0xC0;
constexpr unsigned char UTF8_CONTINUATION = 0x80;

}  // namespace

std::string write_error(const std::string& target, const std::string& reason) {
    return "cannot write \"" + target + "\": " + reason;
}

std::string temporary_pattern(const std::string& target, size_t name_max) {
    const std::filesystem::path path(target);
    std::string name = path.filename().string();
    const size_t room =
        name_max > sizeof TEMPORARY_PATTERN - 1 ? name_max - (sizeof TEMPORARY_PATTERN - 1) : 0;
    if (name.size() > room) {
        size_t cut = room;
        // Not inside a UTF-8 character: back up to the start of the one the cut would split.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & UTF8_CONTINUATION_MASK) ==
                              UTF8_CONTINUATION)
            --cut;
        name.resize(cut);
    }
    return (path.parent_path() / (name + TEMPORARY_PATTERN)).string();
}

bool output_file_check(const std::string& target, std::string* error) {
    OutputFile file;
    if (!output_file_begin(target, file, error)) return false;
    output_file_discard(file);
    return true;
}

namespace {

// A slot's path is written while the slot is free, then published by `taken`.
constexpr size_t REMEMBERED_PATH_MAX = 4096;
char remembered_paths[REMEMBERED_TEMPORARY_FILES][REMEMBERED_PATH_MAX];
std::atomic<bool> remembered_taken[REMEMBERED_TEMPORARY_FILES];
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

int remember_temporary_file(const char* path) {
    if (std::strlen(path) >= REMEMBERED_PATH_MAX) return -1;
    for (int k = 0; k < REMEMBERED_TEMPORARY_FILES; ++k) {
        if (remembered_taken[k].load(std::memory_order_acquire)) continue;
        std::strcpy(remembered_paths[k], path);
        remembered_taken[k].store(true, std::memory_order_release);
        return k;
    }
    return -1;
}

void forget_temporary_file(int slot) {
    if (slot >= 0 && slot < REMEMBERED_TEMPORARY_FILES) {
        remembered_taken[slot].store(false, std::memory_order_release);
    }
}

const char* remembered_temporary_file(int slot) {
    if (slot < 0 || slot >= REMEMBERED_TEMPORARY_FILES) return nullptr;
    return remembered_taken[slot].load(std::memory_order_acquire) ? remembered_paths[slot]
                                                                  : nullptr;
}
