// Sound files as the program writes them: interleaved frames of 16-bit PCM (--wav) or 32-bit
// float (--export-samples). Which containers a build writes depends on its library: libsndfile on
// Linux (.wav, .flac, .ogg; app/sound_writer_sndfile.cpp), the program's own WAV writer on
// Windows, where libsndfile is not at hand (.wav only; app/sound_writer_windows.cpp).
#pragma once

#include <cstdint>
#include <string>

enum SoundFormat : int {
    SOUND_FORMAT_NONE = 0,
    SOUND_WAV_PCM16,
    SOUND_WAV_FLOAT,
    SOUND_FLAC_PCM16,
    SOUND_OGG_VORBIS,
};

// The format of a sound file by the extension of its name (any case): ".wav" 16-bit PCM,
// ".flac" 16-bit FLAC, ".ogg" Ogg Vorbis, each only where the build writes it;
// SOUND_FORMAT_NONE for any other name.
SoundFormat sound_file_format(const std::string& path);

// "<target>: unknown sound file extension (use .wav, .flac or .ogg)", naming the extensions the
// build writes.
std::string unknown_format_message(const std::string& target);

struct SoundWriter;

// Creates `path` (replacing its content) for `channels` channels at `rate` frames a second.
// Null on failure, with the reason in *reason.
SoundWriter* sound_writer_open(const std::string& path, SoundFormat format, int channels,
                               int rate, std::string* reason);
// Appends `frames` frames; samples are converted to the file's format where it differs.
bool sound_writer_write_pcm16(SoundWriter& writer, const int16_t* samples, int64_t frames,
                              std::string* reason);
bool sound_writer_write_float(SoundWriter& writer, const float* samples, int64_t frames,
                              std::string* reason);
// Completes the file and releases the writer; false (with *reason) when the file could not be
// completed.
bool sound_writer_close(SoundWriter* writer, std::string* reason);
