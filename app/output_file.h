// Files the program writes (--wav, --export-xm, --export-samples). Each is written under a
// temporary name in the target's own directory and renamed over the target only once it is
// complete, so an interrupted or failed run never leaves a truncated file under the name asked for
// (an existing file of that name stays as it was).
#pragma once

#include <string>

struct OutputFile {
    std::string target;     // the name asked for; a symbolic link is followed to its file
    std::string temporary;  // "<target>.XXXXXX.part" beside it, created empty; empty when none
};

// Creates the temporary file (new, with the permissions a new target would get). Fails with
// "<target>: <reason>" in *error when the directory cannot take it or the target is not a
// regular file.
bool output_file_begin(const std::string& target, OutputFile& file, std::string* error);
// Renames the temporary file over the target. On failure removes it, "<target>: <reason>".
bool output_file_commit(OutputFile& file, std::string* error);
// Removes the temporary file, if any.
void output_file_discard(OutputFile& file);

// Fails early (before any long work) when `target` could not be written: creates the temporary
// file and removes it again.
bool output_file_check(const std::string& target, std::string* error);

// Writes `size` bytes into file.temporary and commits it; discards it on any failure.
bool output_file_write_all(OutputFile& file, const void* data, size_t size, std::string* error);
