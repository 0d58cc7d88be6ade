// SPDX-License-Identifier: MIT
// Sound files the program writes: the renders (stereo at their rate, the container by the
// extension, 16-bit unless --format asks for 24-bit or float samples) and the exported bank slots
// (32-bit float mono unless --format says otherwise), under a temporary name (app/output_file.h),
// or a WAV stream on standard output for the target "-".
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
#include "app/sample_format.h"
#include "player/voice.h"

enum SoundFormat : int {
    SOUND_FORMAT_NONE = 0,
    SOUND_WAV_PCM16,
    SOUND_RF64_PCM16,  // a WAV that becomes RF64 once it passes what a RIFF header can count
    SOUND_WAV_FLOAT,
    SOUND_FLAC_PCM16,
    SOUND_OGG_VORBIS,
    SOUND_WAV_PCM24,
    SOUND_RF64_PCM24,
    SOUND_RF64_FLOAT,
    SOUND_FLAC_PCM24,
};

// The samples `format` holds (Vorbis: s16, as it is fed).
SampleFormat sample_format_of(SoundFormat format);
int bytes_per_sample(SampleFormat samples);

// `format` (a container's 16-bit or float form, as sound_file_format or the export give it) with
// `samples` instead. SOUND_FORMAT_NONE, with the reason in *refusal, where the container cannot
// hold them: FLAC holds integers only, Ogg Vorbis has no sample format to choose.
SoundFormat with_samples(SoundFormat format, SampleFormat samples, std::string* refusal);

// The largest integer sample values of 24-bit PCM.
inline constexpr int32_t PCM24_MAX = 8388607;
inline constexpr int32_t PCM24_MIN = -8388608;
// A float sample at full scale 1 as 24-bit PCM: times 2^23, rounded to nearest (ties to even),
// clipped; NaN is 0. 256 times the 16-bit conversion's value, within the rounding.
int32_t pcm24_from_float(float value);
// And as 16-bit PCM: times 2^15, rounded and clipped the same way.
int16_t pcm16_from_float(float value);

struct SoundFile;  // the platform's open file: libsndfile's, or the WAV writer's

struct SoundWriter {
    OutputFile file;             // the target and its temporary file; no temporary for a stream
    SoundFile* sound = nullptr;  // the open temporary file; null for a stream
    SampleFormat samples = SampleFormat::s16;  // what the file holds
    int channels = 0;
    int rate = 0;               // frames per second
    bool stream = false;        // a WAV stream on standard output
    int64_t stream_frames = 0;  // the length its header gives
    int64_t frames = 0;         // frames written so far
    int64_t bytes = 0;          // the finished file's size
};

// The most frames of 16-bit stereo a WAV (RIFF) file holds: its sizes are 32-bit.
inline constexpr int64_t WAV_MAX_FRAMES = (int64_t{UINT32_MAX} - 44) / 4;
// The same for `channels` channels of `samples`.
int64_t wav_max_frames(SampleFormat samples, int channels = 2);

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

// The format a render to `target` is written in, by its extension and `samples`: a ".wav" that may
// hold more than wav_max_frames (`max_frames`, -1 for a short render) is RF64. SOUND_FORMAT_NONE
// (with_samples' reason in *refusal) where the container cannot hold the samples.
SoundFormat render_format(const std::string& target, int64_t max_frames,
                          SampleFormat samples = SampleFormat::s16, std::string* refusal = nullptr);

// Opens `target` for frames of `channels` channels in `format` at `rate` frames per second. For
// the target "-", a WAV stream of `format`'s samples (PCM for integers, IEEE float) of exactly
// `stream_frames` frames goes to standard output; a stream beyond wav_max_frames is refused. One
// line (write_error) in *error on failure.
bool sound_writer_open(SoundWriter& writer, const std::string& target, SoundFormat format,
                       int channels, int64_t stream_frames, std::string* error,
                       int rate = MIX_RATE);
// Adds `count` interleaved frames: 16-bit ones to a 16-bit file, floats at full scale 1 to any
// (converted for an integer file by pcm16_from_float or pcm24_from_float). A stream takes no
// more than its header's length.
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
