// SPDX-License-Identifier: MIT
// Output files on Windows: the temporary file is created new beside the target (CreateFileA with
// CREATE_NEW under a fresh name from temporary_pattern) and moved over the target with
// MoveFileExA, which replaces an existing file in one step.
#include "app/output_file.h"

#include <windows.h>

#include <cstdio>

namespace {

constexpr int NAME_ATTEMPTS = 100;
constexpr size_t NAME_MAX_CHARACTERS = 255;     // the longest file name NTFS and FAT32 take
constexpr const char* UNIQUE_PLACE = "XXXXXX";  // in temporary_pattern's name, for unique_tag

bool fail(std::string* error, const std::string& target, const std::string& reason) {
    if (error) *error = write_error(target, reason);
    return false;
}

// The system's message for an error code, without its line end.
std::string system_message(DWORD code) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

// Six characters that differ from call to call: the process id, the clock and a counter.
std::string unique_tag(int attempt) {
    static unsigned counter = 0;
    const unsigned value = (GetCurrentProcessId() * 2654435761u) ^ GetTickCount() ^
                           (++counter * 40503u) ^ static_cast<unsigned>(attempt);
    char tag[8];
    std::snprintf(tag, sizeof tag, "%06x", value & 0xFFFFFF);
    return tag;
}

}  // namespace

bool output_file_begin(const std::string& target, OutputFile& file, std::string* error) {
    file.target = target;
    file.temporary.clear();
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return fail(error, target, "Is a directory");
    }
    const std::string pattern = temporary_pattern(target, NAME_MAX_CHARACTERS);
    const size_t unique_at = pattern.rfind(UNIQUE_PLACE);
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string name = pattern;
        name.replace(unique_at, std::char_traits<char>::length(UNIQUE_PLACE), unique_tag(attempt));
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            file.temporary = name;
            file.remembered = remember_temporary_file(name.c_str());
            return true;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            return fail(error, target, system_message(code));
        }
    }
    return fail(error, target, "no free temporary name beside it");
}

bool output_file_commit(OutputFile& file, std::string* error) {
    if (!MoveFileExA(file.temporary.c_str(), file.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD code = GetLastError();
        output_file_discard(file);
        return fail(error, file.target, system_message(code));
    }
    file.temporary.clear();
    forget_temporary_file(file.remembered);  // after the move: an event before it removes it
    file.remembered = -1;
    return true;
}

void output_file_discard(OutputFile& file) {
    if (!file.temporary.empty()) DeleteFileA(file.temporary.c_str());
    file.temporary.clear();
    forget_temporary_file(file.remembered);
    file.remembered = -1;
}

void remove_remembered_temporary_files() {
    for (int k = 0; k < REMEMBERED_TEMPORARY_FILES; ++k) {
        const char* path = remembered_temporary_file(k);
        if (path != nullptr) DeleteFileA(path);
    }
}

bool output_file_write_all(OutputFile& file, const void* data, size_t size, std::string* error) {
    HANDLE handle = CreateFileA(file.temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD code = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    const auto* bytes = static_cast<const char*>(data);
    while (code == ERROR_SUCCESS && size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, nullptr)) {
            code = GetLastError();
            break;
        }
        if (written == 0) {
            code = ERROR_DISK_FULL;
            break;
        }
        bytes += written;
        size -= written;
    }
    if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle) && code == ERROR_SUCCESS) {
        code = GetLastError();
    }
    if (code != ERROR_SUCCESS) {
        output_file_discard(file);
        return fail(error, file.target, system_message(code));
    }
    return output_file_commit(file, error);
}
