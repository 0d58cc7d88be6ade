// SPDX-License-Identifier: MIT
// Sound files the program writes: the renders (16-bit stereo at MIX_RATE, the format by the
// extension) and the exported bank slots (32-bit float mono), under a temporary name
// (app/output_file.h), or a WAV stream on standard output for the target "-".
//
// Which containers a build writes is its library's: libsndfile on Linux (.wav, .flac, .ogg;
// app/sound_writer_linux.cpp), the program's own WAV writer on Windows, where libsndfile is not
// at hand (.wav only; app/sound_writer_windows.cpp). Both report a failed write with the system's
// reason. The stream (app/sound_writer.cpp) is the same on both: its header is written first, from
// the length known before the render, since a pipe cannot go back to fill in the sizes.
#pragma once

#include <cstdint>
#include <string>

#include "app/output_file.h"
#include "player/voice.h"

enum SoundFormat : int {
    SOUND_FORMAT_NONE = 0,
    SOUND_WAV_PCM16,
    SOUND_RF64_PCM16,  // a WAV that becomes RF64 once it passes what a RIFF header can count
    SOUND_WAV_FLOAT,
    SOUND_FLAC_PCM16,
    SOUND_OGG_VORBIS,
};

struct SoundFile;  // the platform's open file: libsndfile's, or the WAV writer's

struct SoundWriter {
    OutputFile file;             // the target and its temporary file; no temporary for a stream
    SoundFile* sound = nullptr;  // the open temporary file; null for a stream
    int channels = 0;
    int rate = 0;               // frames per second
    bool stream = false;        // a WAV stream on standard output
    int64_t stream_frames = 0;  // the length its header gives
    int64_t frames = 0;         // frames written so far
    int64_t bytes = 0;          // the finished file's size
};

// The most frames of 16-bit stereo a WAV (RIFF) file holds: its sizes are 32-bit.
inline constexpr int64_t WAV_MAX_FRAMES = (int64_t{UINT32_MAX} - 44) / 4;

// The format of a sound file by the extension of its name (any case): ".wav" 16-bit PCM,
// ".flac" 16-bit FLAC, ".ogg" Ogg Vorbis, each only where the build writes it;
// SOUND_FORMAT_NONE for any other name.
SoundFormat sound_file_format(const std::string& path);

// The extensions the build writes, for messages and the help: ".wav, .flac or .ogg" (Linux),
// ".wav" (Windows).
const char* sound_file_extensions();

// "<target>: unknown sound file extension (use .wav, .flac or .ogg)", naming the extensions the
// build writes.
std::string unknown_format_message(const std::string& target);

// The format a render to `target` is written in, by its extension: a ".wav" that may hold more
// than WAV_MAX_FRAMES (`max_frames`, -1 for a short render) is SOUND_RF64_PCM16.
SoundFormat render_format(const std::string& target, int64_t max_frames);

// Opens `target` for frames of `channels` channels in `format` at `rate` frames per second. For
// the target "-", a WAV stream (16-bit PCM) of exactly `stream_frames` frames goes to standard
// output; a stream beyond WAV_MAX_FRAMES is refused. One line (write_error) in *error on failure.
bool sound_writer_open(SoundWriter& writer, const std::string& target, SoundFormat format,
                       int channels, int64_t stream_frames, std::string* error,
                       int rate = MIX_RATE);
// Adds `count` interleaved frames. A stream takes no more than its header's length.
bool sound_writer_write(SoundWriter& writer, const int16_t* frames, int64_t count,
                        std::string* error);
bool sound_writer_write(SoundWriter& writer, const float* frames, int64_t count,
                        std::string* error);
// Finishes the file (a stream is padded with silence to its header's length) and renames it over
// the target; writer.bytes then holds its size.
bool sound_writer_finish(SoundWriter& writer, std::string* error);
// Closes and removes an unfinished file.
void sound_writer_discard(SoundWriter& writer);

// "1:19.96, 14.1 MB": the length of `frames` at `rate` and a size in bytes, for the line a
// finished render or export prints.
std::string length_and_size(int64_t frames, int64_t bytes, int rate = MIX_RATE);
// "14.1 MB", "880 kB", "512 bytes" (decimal units).
std::string size_text(int64_t bytes);
