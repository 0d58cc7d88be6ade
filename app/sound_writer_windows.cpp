// SPDX-License-Identifier: MIT
// Sound files on Windows, where libsndfile is not at hand: WAV only, through app/wav_writer. The
// writer makes no RF64: a render that could pass the 4 GiB a RIFF header counts is refused before
// it starts. Standard output is switched to binary mode for a stream, so that no byte of the WAV
// is taken for a line end.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/song_info.h"
#include "app/sound_file.h"
#include "app/wav_writer.h"
#include "audio/mixer.h"

struct SoundFile {
    WavFile wav;
};

namespace {

constexpr const char* WAV_SUFFIX = ".wav";

}  // namespace

SoundFormat sound_file_format(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string suffix = WAV_SUFFIX;
    const bool wav = name.size() > suffix.size() &&
                     name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    return wav ? SOUND_WAV_PCM16 : SOUND_FORMAT_NONE;
}

const char* sound_file_extensions() { return ".wav"; }

SoundFile* sound_file_open(const std::string& path, SoundFormat format, int channels, int rate,
                           std::string* reason) {
    if (format == SOUND_RF64_PCM16 || format == SOUND_RF64_PCM24 || format == SOUND_RF64_FLOAT) {
        *reason = "a WAV file holds at most 4 GiB (" +
                  song_time_text(wav_max_frames(sample_format_of(format))) +
                  ") and this Windows build writes no RF64; render a shorter part";
        return nullptr;
    }
    if (format != SOUND_WAV_PCM16 && format != SOUND_WAV_PCM24 && format != SOUND_WAV_FLOAT) {
        *reason = "this Windows build writes only WAV files";
        return nullptr;
    }
    auto* file = new SoundFile;
    const WavSamples samples = format == SOUND_WAV_PCM16   ? WavSamples::Pcm16
                               : format == SOUND_WAV_PCM24 ? WavSamples::Pcm24
                                                           : WavSamples::Float32;
    if (!wav_open(file->wav, path, samples, channels, rate, reason)) {
        delete file;
        return nullptr;
    }
    return file;
}

bool sound_file_write(SoundFile& file, const int16_t* frames, int64_t count, std::string* reason) {
    return wav_write_pcm16(file.wav, frames, count, reason);
}

bool sound_file_write(SoundFile& file, const float* frames, int64_t count, std::string* reason) {
    return wav_write_float(file.wav, frames, count, reason);
}

bool sound_file_write(SoundFile& file, const int32_t* frames, int64_t count, std::string* reason) {
    return wav_write_pcm24(file.wav, frames, count, reason);
}

bool sound_file_close(SoundFile* file, int64_t* bytes, std::string* reason) {
    const int64_t size = wav_file_bytes(file->wav);
    const bool ok = wav_close(file->wav, reason);
    if (ok && bytes) *bytes = size;
    delete file;
    return ok;
}

void sound_file_discard(SoundFile* file) {
    if (file == nullptr) return;
    if (file->wav.file != nullptr) std::fclose(file->wav.file);
    delete file;
}

bool write_standard_output(const void* data, size_t size, std::string* reason) {
    static const bool binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
    if (!binary) {
        *reason = "standard output cannot be switched to binary mode";
        return false;
    }
    if (std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0) return true;
    *reason = std::strerror(errno);
    return false;
}
