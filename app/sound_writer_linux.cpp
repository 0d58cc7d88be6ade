// SPDX-License-Identifier: MIT
// Sound files through libsndfile (Linux). libsndfile writes through the file's own descriptor
// (its virtual I/O), so a failed write is reported with the system's reason in every format (the
// Vorbis encoder itself only says "Unspecified internal error"). A ".wav" render that could pass
// the 4 GiB a RIFF header can count is written as RF64 (an ordinary WAV while it stays below).
// Float files get no PEAK chunk: it holds the time of writing, and two exports of the same bank
// are then the same bytes.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <vector>

#include "app/sound_file.h"
#include "audio/mixer.h"

struct SoundFile {
    int channels = 0;
    int fd = -1;               // the temporary file
    SNDFILE* sound = nullptr;  // libsndfile's handle
    int write_errno = 0;       // the first failed write's reason
};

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
    case SOUND_WAV_PCM16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SOUND_RF64_PCM16: return SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    case SOUND_WAV_FLOAT: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case SOUND_FLAC_PCM16: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SOUND_OGG_VORBIS: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SOUND_WAV_PCM24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case SOUND_RF64_PCM24: return SF_FORMAT_RF64 | SF_FORMAT_PCM_24;
    case SOUND_RF64_FLOAT: return SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    case SOUND_FLAC_PCM24: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    case SOUND_FORMAT_NONE: break;
    }
    return 0;
}

// The first failed write's reason, else libsndfile's.
std::string reason_of(const SoundFile& file, const char* library_reason) {
    return file.write_errno != 0 ? std::strerror(file.write_errno) : library_reason;
}

// Writes all of `size` bytes to `fd`; false with the reason in *failed_errno.
bool write_fully(int fd, const void* data, size_t size, int* failed_errno) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *failed_errno = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// libsndfile's file operations, on the file's descriptor.
sf_count_t io_length(void* context) {
    struct stat info;
    return fstat(static_cast<SoundFile*>(context)->fd, &info) == 0 ? info.st_size : -1;
}
sf_count_t io_seek(sf_count_t offset, int whence, void* context) {
    return lseek(static_cast<SoundFile*>(context)->fd, offset, whence);
}
sf_count_t io_read(void* destination, sf_count_t count, void* context) {
    const ssize_t got =
        read(static_cast<SoundFile*>(context)->fd, destination, static_cast<size_t>(count));
    return got < 0 ? 0 : got;
}
sf_count_t io_write(const void* data, sf_count_t count, void* context) {
    auto& file = *static_cast<SoundFile*>(context);
    int failed_errno = 0;
    if (write_fully(file.fd, data, static_cast<size_t>(count), &failed_errno)) return count;
    if (file.write_errno == 0) file.write_errno = failed_errno;
    return 0;
}
sf_count_t io_tell(void* context) {
    return lseek(static_cast<SoundFile*>(context)->fd, 0, SEEK_CUR);
}

SF_VIRTUAL_IO file_operations() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = io_length;
    io.seek = io_seek;
    io.read = io_read;
    io.write = io_write;
    io.tell = io_tell;
    return io;
}

template <typename Sample>
bool write_frames(SoundFile& file, const Sample* frames, int64_t count, std::string* reason) {
    sf_count_t written = 0;
    if constexpr (std::is_same_v<Sample, int16_t>) {
        written = sf_writef_short(file.sound, frames, count);
    } else if constexpr (std::is_same_v<Sample, int32_t>) {
        written = sf_writef_int(file.sound, frames, count);
    } else {
        written = sf_writef_float(file.sound, frames, count);
    }
    if (written == count && file.write_errno == 0) return true;
    *reason = reason_of(file, sf_strerror(file.sound));
    return false;
}

}  // namespace

SoundFormat sound_file_format(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string name = std::filesystem::path(lower).filename().string();
    for (const Extension& extension : SOUND_EXTENSIONS) {
        const size_t length = std::strlen(extension.suffix);
        if (name.size() > length &&
            name.compare(name.size() - length, length, extension.suffix) == 0) {
            return extension.format;
        }
    }
    return SOUND_FORMAT_NONE;
}

const char* sound_file_extensions() { return ".wav, .flac or .ogg"; }

SoundFile* sound_file_open(const std::string& path, SoundFormat format, int channels, int rate,
                           std::string* reason) {
    auto* file = new SoundFile;
    file->fd = open(path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (file->fd < 0) {
        *reason = std::strerror(errno);
        delete file;
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sndfile_format(format);
    file->channels = channels;
    SF_VIRTUAL_IO io = file_operations();
    file->sound = sf_open_virtual(&io, SFM_WRITE, &info, file);
    if (file->sound == nullptr) {
        *reason = reason_of(*file, sf_strerror(nullptr));
        sound_file_discard(file);
        return nullptr;
    }
    if (format == SOUND_WAV_FLOAT || format == SOUND_RF64_FLOAT) {
        sf_command(file->sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    if (format == SOUND_RF64_PCM16 || format == SOUND_RF64_PCM24 || format == SOUND_RF64_FLOAT) {
        sf_command(file->sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }
    return file;
}

bool sound_file_write(SoundFile& file, const int16_t* frames, int64_t count, std::string* reason) {
    return write_frames(file, frames, count, reason);
}

bool sound_file_write(SoundFile& file, const float* frames, int64_t count, std::string* reason) {
    return write_frames(file, frames, count, reason);
}

bool sound_file_write(SoundFile& file, const int32_t* frames, int64_t count, std::string* reason) {
    // libsndfile takes a 24-bit file's samples as the top 24 bits of an int.
    std::vector<int32_t> shifted(static_cast<size_t>(count) * static_cast<size_t>(file.channels));
    for (size_t i = 0; i < shifted.size(); ++i) {
        shifted[i] = static_cast<int32_t>(static_cast<uint32_t>(frames[i]) << 8);
    }
    return write_frames(file, shifted.data(), count, reason);
}

bool sound_file_close(SoundFile* file, int64_t* bytes, std::string* reason) {
    const int close_error = sf_close(file->sound);
    struct stat info;
    if (bytes && fstat(file->fd, &info) == 0) *bytes = info.st_size;
    if (close(file->fd) != 0 && file->write_errno == 0) file->write_errno = errno;
    const bool ok = close_error == 0 && file->write_errno == 0;
    if (!ok) *reason = reason_of(*file, sf_error_number(close_error));
    delete file;
    return ok;
}

void sound_file_discard(SoundFile* file) {
    if (file == nullptr) return;
    if (file->sound != nullptr) sf_close(file->sound);
    if (file->fd >= 0) close(file->fd);
    delete file;
}

bool write_standard_output(const void* data, size_t size, std::string* reason) {
    int failed_errno = 0;
    if (write_fully(STDOUT_FILENO, data, size, &failed_errno)) return true;
    *reason = std::strerror(failed_errno);
    return false;
}
