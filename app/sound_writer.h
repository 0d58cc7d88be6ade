// Sound files the program writes: the renders (16-bit stereo at MIX_RATE, the format by the
// extension) and the exported bank slots (32-bit float mono), through libsndfile under a temporary
// name (app/output_file.h), or a WAV stream on standard output for the target "-".
//
// libsndfile writes through the writer's own file descriptor (its virtual I/O), so a failed write
// is reported with the system's reason in every format (the Vorbis encoder itself only says
// "Unspecified internal error"). A ".wav" render that could pass the 4 GiB a RIFF header can
// count is written as RF64 (an ordinary WAV while it stays below). Float files get no PEAK chunk:
// it holds the time of writing, and two exports of the same bank are then the same bytes.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "app/output_file.h"

struct SoundWriter {
    OutputFile file;           // the target and its temporary file; no temporary for a stream
    int fd = -1;               // the temporary file, or standard output for a stream
    SNDFILE* sound = nullptr;  // libsndfile's handle; null for a stream
    int channels = 0;
    int write_errno = 0;        // the first failed write's reason
    bool stream = false;        // a WAV stream on standard output
    int64_t stream_frames = 0;  // the length its header gives
    int64_t frames = 0;         // frames written so far
    int64_t bytes = 0;          // the finished file's size
};

// The most frames of 16-bit stereo a WAV (RIFF) file holds: its sizes are 32-bit.
inline constexpr int64_t WAV_MAX_FRAMES = (int64_t{UINT32_MAX} - 44) / 4;

// The format a render to `target` is written in, by its extension: a ".wav" that may hold more
// than WAV_MAX_FRAMES (`max_frames`, -1 for a short render) is RF64; 0 for an unknown extension.
int render_format(const std::string& target, int64_t max_frames);

// Opens `target` for frames of `channels` channels in libsndfile `format`. For the target "-",
// a WAV stream (16-bit PCM) of exactly `stream_frames` frames goes to standard output; a stream
// beyond WAV_MAX_FRAMES is refused. One line (write_error) in *error on failure.
bool sound_writer_open(SoundWriter& writer, const std::string& target, int format, int channels,
                       int64_t stream_frames, std::string* error);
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

// "1:19.96, 14.1 MB": the length of `frames` at MIX_RATE and a size in bytes, for the line a
// finished render or export prints.
std::string length_and_size(int64_t frames, int64_t bytes);
// "14.1 MB", "880 kB", "512 bytes" (decimal units).
std::string size_text(int64_t bytes);
