// SPDX-License-Identifier: MIT
// The platform's part of app/sound_writer.h: a sound file written into the temporary file beside
// its target (libsndfile on Linux, app/sound_writer_linux.cpp; the WAV writer on Windows,
// app/sound_writer_windows.cpp), and the raw bytes of a stream on standard output. The reasons
// are the system's own words, without the file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/sound_writer.h"

// Opens `path` (the temporary file, created empty) for `channels` channels of `format` at `rate`
// frames per second. Null with *reason when the build cannot write the format or the file cannot
// be opened.
SoundFile* sound_file_open(const std::string& path, SoundFormat format, int channels, int rate,
                           std::string* reason);
bool sound_file_write(SoundFile& file, const int16_t* frames, int64_t count, std::string* reason);
bool sound_file_write(SoundFile& file, const float* frames, int64_t count, std::string* reason);
// 24-bit samples, PCM24_MIN..PCM24_MAX each, to a 24-bit file.
bool sound_file_write(SoundFile& file, const int32_t* frames, int64_t count, std::string* reason);
// Completes and closes the file and releases it; *bytes (when given) is its size.
bool sound_file_close(SoundFile* file, int64_t* bytes, std::string* reason);
// Closes an unfinished file and releases it; null is ignored.
void sound_file_discard(SoundFile* file);

// Writes all of `size` bytes to standard output, as they are (no line-end translation).
bool write_standard_output(const void* data, size_t size, std::string* reason);
