// SPDX-License-Identifier: MIT
// Files the program writes (--wav, --export-xm, --export-samples). Each is written under a
// temporary name in the target's own directory and renamed over the target only once it is
// complete, so an interrupted or failed run never leaves a truncated file under the name asked for
// (an existing file of that name stays as it was). The file operations are the platform's
// (app/output_file_linux.cpp with POSIX calls, app/output_file_windows.cpp); the names, the error line
// and the early check are shared (app/output_file_common.cpp).
#pragma once

#include <cstddef>
#include <string>

// A module or output named "-": standard input or standard output.
inline constexpr const char* STANDARD_STREAM = "-";

// Every failure to write a file, in one form: "cannot write "<target>": <reason>".
std::string write_error(const std::string& target, const std::string& reason);

struct OutputFile {
    std::string target;     // the name asked for; a symbolic link is followed to its file
    std::string temporary;  // "<target>.XXXXXX.part" beside it, created empty; empty when none
    int remembered = -1;    // its slot among the remembered temporary files; -1: none
};

// The temporary files that exist now, for a signal or console event that ends the program to
// remove (app/console_linux.cpp, app/console_windows.cpp): a few fixed slots that need no
// allocation to read. remember_temporary_file gives the slot, or -1 when all are taken or the
// path is too long; forget_temporary_file frees it (-1 is ignored).
int remember_temporary_file(const char* path);
void forget_temporary_file(int slot);
// The path in `slot`, or null when the slot is free. Async-signal-safe.
const char* remembered_temporary_file(int slot);
inline constexpr int REMEMBERED_TEMPORARY_FILES = 4;
// Removes every remembered file: async-signal-safe on Linux (unlink).
void remove_remembered_temporary_files();

// The temporary name's pattern for `target` (before mkstemps fills in the Xs): "<name>.XXXXXX.part"
// in the target's directory, the name cut (at a character boundary) so that the whole stays
// within `name_max` bytes, the longest file name the directory takes.
std::string temporary_pattern(const std::string& target, size_t name_max);

// Creates the temporary file (new, with the permissions a new target would get). Fails with
// write_error in *error when the directory cannot take it or the target is not a regular file.
bool output_file_begin(const std::string& target, OutputFile& file, std::string* error);
// Renames the temporary file over the target. On failure removes it (write_error in *error).
bool output_file_commit(OutputFile& file, std::string* error);
// Removes the temporary file, if any.
void output_file_discard(OutputFile& file);

// Fails early (before any long work) when `target` could not be written: creates the temporary
// file and removes it again.
bool output_file_check(const std::string& target, std::string* error);

// Writes `size` bytes into file.temporary and commits it; discards it on any failure.
bool output_file_write_all(OutputFile& file, const void* data, size_t size, std::string* error);
