// Sound files through libsndfile.
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "app/sound_writer.h"

namespace {

struct Extension {
    const char* suffix;
    SoundFormat format;
};

const Extension SOUND_EXTENSIONS[] = {
    {".wav", SOUND_WAV_PCM16},
    {".flac", SOUND_FLAC_PCM16},
    {".ogg", SOUND_OGG_VORBIS},
};

int sndfile_format(SoundFormat format) {
    switch (format) {
    case SOUND_WAV_PCM16:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SOUND_WAV_FLOAT:
        return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case SOUND_FLAC_PCM16:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SOUND_OGG_VORBIS:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SOUND_FORMAT_NONE:
        break;
    }
    return 0;
}

bool fail(std::string* reason, const char* text) {
    if (reason) *reason = text;
    return false;
}

}  // namespace

struct SoundWriter {
    SNDFILE* file = nullptr;
};

SoundFormat sound_file_format(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string name = std::filesystem::path(lower).filename().string();
    for (const Extension& extension : SOUND_EXTENSIONS) {
        const size_t length = std::strlen(extension.suffix);
        if (name.size() > length && name.compare(name.size() - length, length, extension.suffix) == 0) {
            return extension.format;
        }
    }
    return SOUND_FORMAT_NONE;
}

std::string unknown_format_message(const std::string& target) {
    return target + ": unknown sound file extension (use .wav, .flac or .ogg)";
}

SoundWriter* sound_writer_open(const std::string& path, SoundFormat format, int channels,
                               int rate, std::string* reason) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sndfile_format(format);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        fail(reason, sf_strerror(nullptr));
        return nullptr;
    }
    return new SoundWriter{file};
}

bool sound_writer_write_pcm16(SoundWriter& writer, const int16_t* samples, int64_t frames,
                              std::string* reason) {
    if (sf_writef_short(writer.file, samples, frames) == frames) return true;
    return fail(reason, sf_strerror(writer.file));
}

bool sound_writer_write_float(SoundWriter& writer, const float* samples, int64_t frames,
                              std::string* reason) {
    if (sf_writef_float(writer.file, samples, frames) == frames) return true;
    return fail(reason, sf_strerror(writer.file));
}

bool sound_writer_close(SoundWriter* writer, std::string* reason) {
    const int error = sf_close(writer->file);
    delete writer;
    return error == 0 || fail(reason, sf_error_number(error));
}
