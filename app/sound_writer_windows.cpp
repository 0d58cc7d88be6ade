// Sound files on Windows, where libsndfile is not at hand: WAV only, through app/wav_writer.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/sound_writer.h"
#include "app/wav_writer.h"

namespace {

constexpr const char* WAV_SUFFIX = ".wav";

}  // namespace

struct SoundWriter {
    WavFile wav;
};

SoundFormat sound_file_format(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string suffix = WAV_SUFFIX;
    const bool wav = name.size() > suffix.size() &&
                     name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    return wav ? SOUND_WAV_PCM16 : SOUND_FORMAT_NONE;
}

std::string unknown_format_message(const std::string& target) {
    return target + ": unknown sound file extension (use .wav; this Windows build writes only "
                    "WAV files)";
}

SoundWriter* sound_writer_open(const std::string& path, SoundFormat format, int channels,
                               int rate, std::string* reason) {
    if (format != SOUND_WAV_PCM16 && format != SOUND_WAV_FLOAT) {
        if (reason) *reason = "this Windows build writes only WAV files";
        return nullptr;
    }
    auto* writer = new SoundWriter;
    const WavSamples samples = format == SOUND_WAV_PCM16 ? WavSamples::Pcm16 : WavSamples::Float32;
    if (!wav_open(writer->wav, path, samples, channels, rate, reason)) {
        delete writer;
        return nullptr;
    }
    return writer;
}

bool sound_writer_write_pcm16(SoundWriter& writer, const int16_t* samples, int64_t frames,
                              std::string* reason) {
    return wav_write_pcm16(writer.wav, samples, frames, reason);
}

bool sound_writer_write_float(SoundWriter& writer, const float* samples, int64_t frames,
                              std::string* reason) {
    return wav_write_float(writer.wav, samples, frames, reason);
}

bool sound_writer_close(SoundWriter* writer, std::string* reason) {
    const bool ok = wav_close(writer->wav, reason);
    delete writer;
    return ok;
}
