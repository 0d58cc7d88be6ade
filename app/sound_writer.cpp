#include "app/sound_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "app/song_info.h"
#include "audio/mixer.h"

namespace {

constexpr int BYTES_PER_SAMPLE = 2;   // 16-bit PCM
constexpr int WAV_HEADER_BYTES = 44;  // RIFF, fmt and data chunk headers of a PCM WAV
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr int PAD_FRAMES = 4096;  // silence written at a time to fill a stream up
constexpr int64_t KILO = 1000;

bool fail(SoundWriter& writer, std::string* error, const std::string& reason) {
    if (error) *error = write_error(writer.stream ? "-" : writer.file.target, reason);
    return false;
}

// The first failed write's reason, else libsndfile's.
std::string reason_of(const SoundWriter& writer, const char* library_reason) {
    return writer.write_errno != 0 ? std::strerror(writer.write_errno) : library_reason;
}

// Writes all of `size` bytes to `fd`; false with the reason in writer.write_errno.
bool write_fully(SoundWriter& writer, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(writer.fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (writer.write_errno == 0) writer.write_errno = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// libsndfile's file operations, on the writer's descriptor.
sf_count_t io_length(void* context) {
    struct stat info;
    return fstat(static_cast<SoundWriter*>(context)->fd, &info) == 0 ? info.st_size : -1;
}
sf_count_t io_seek(sf_count_t offset, int whence, void* context) {
    return lseek(static_cast<SoundWriter*>(context)->fd, offset, whence);
}
sf_count_t io_read(void* destination, sf_count_t count, void* context) {
    const ssize_t got =
        read(static_cast<SoundWriter*>(context)->fd, destination, static_cast<size_t>(count));
    return got < 0 ? 0 : got;
}
sf_count_t io_write(const void* data, sf_count_t count, void* context) {
    auto& writer = *static_cast<SoundWriter*>(context);
    return write_fully(writer, data, static_cast<size_t>(count)) ? count : 0;
}
sf_count_t io_tell(void* context) {
    return lseek(static_cast<SoundWriter*>(context)->fd, 0, SEEK_CUR);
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

void put_u16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}
void put_tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// The header of a PCM WAV of `frames` 16-bit frames: a stream cannot go back to fill in its
// sizes at the end, as libsndfile does (and libsndfile writes no WAV to a pipe), so they are
// written first, from the length known before the render.
std::vector<uint8_t> wav_stream_header(int channels, int64_t frames) {
    const auto data_bytes = static_cast<uint32_t>(frames * channels * BYTES_PER_SAMPLE);
    const auto block_align = static_cast<uint16_t>(channels * BYTES_PER_SAMPLE);
    std::vector<uint8_t> header;
    put_tag(header, "RIFF");
    put_u32(header, WAV_HEADER_BYTES - 8 + data_bytes);
    put_tag(header, "WAVE");
    put_tag(header, "fmt ");
    put_u32(header, 16);
    put_u16(header, WAVE_FORMAT_PCM);
    put_u16(header, static_cast<uint32_t>(channels));
    put_u32(header, MIX_RATE);
    put_u32(header, static_cast<uint32_t>(MIX_RATE) * block_align);
    put_u16(header, block_align);
    put_u16(header, BYTES_PER_SAMPLE * 8);
    put_tag(header, "data");
    put_u32(header, data_bytes);
    return header;
}

// Little-endian 16-bit samples as the stream carries them, whatever the machine's order.
bool write_stream_samples(SoundWriter& writer, const int16_t* samples, int64_t count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(count) * BYTES_PER_SAMPLE);
    for (int64_t i = 0; i < count; ++i) put_u16(bytes, static_cast<uint16_t>(samples[i]));
    return write_fully(writer, bytes.data(), bytes.size());
}

bool open_stream(SoundWriter& writer, int channels, int64_t frames, std::string* error) {
    writer.stream = true;
    writer.fd = STDOUT_FILENO;
    writer.stream_frames = frames;
    if (frames > WAV_MAX_FRAMES) {
        return fail(writer, error,
                    "a WAV stream holds at most 4 GiB (" + song_time_text(WAV_MAX_FRAMES) +
                        "); render to a .wav file, which becomes RF64");
    }
    const std::vector<uint8_t> header = wav_stream_header(channels, frames);
    if (!write_fully(writer, header.data(), header.size())) {
        return fail(writer, error, reason_of(writer, ""));
    }
    writer.bytes = static_cast<int64_t>(header.size());
    return true;
}

template <typename Sample>
bool write_frames(SoundWriter& writer, const Sample* frames, int64_t count, std::string* error) {
    if (writer.stream) {
        if constexpr (std::is_same_v<Sample, int16_t>) {
            count = std::min(count, writer.stream_frames - writer.frames);
            if (count > 0 && !write_stream_samples(writer, frames, count * writer.channels)) {
                return fail(writer, error, reason_of(writer, ""));
            }
            writer.frames += std::max<int64_t>(count, 0);
            writer.bytes += std::max<int64_t>(count, 0) * writer.channels * BYTES_PER_SAMPLE;
            return true;
        } else {
            return fail(writer, error, "a WAV stream carries 16-bit samples only");
        }
    }
    sf_count_t written = 0;
    if constexpr (std::is_same_v<Sample, int16_t>) {
        written = sf_writef_short(writer.sound, frames, count);
    } else {
        written = sf_writef_float(writer.sound, frames, count);
    }
    if (written != count || writer.write_errno != 0) {
        return fail(writer, error, reason_of(writer, sf_strerror(writer.sound)));
    }
    writer.frames += count;
    return true;
}

}  // namespace

int render_format(const std::string& target, int64_t max_frames) {
    const int format = sound_file_format(target);
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && max_frames > WAV_MAX_FRAMES) {
        return SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
    }
    return format;
}

bool sound_writer_open(SoundWriter& writer, const std::string& target, int format, int channels,
                       int64_t stream_frames, std::string* error) {
    writer = SoundWriter{};
    writer.channels = channels;
    if (target == STANDARD_STREAM) return open_stream(writer, channels, stream_frames, error);
    if (!output_file_begin(target, writer.file, error)) return false;
    writer.fd = open(writer.file.temporary.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (writer.fd < 0) {
        const std::string reason = std::strerror(errno);
        output_file_discard(writer.file);
        return fail(writer, error, reason);
    }
    SF_INFO info{};
    info.samplerate = MIX_RATE;
    info.channels = channels;
    info.format = format;
    SF_VIRTUAL_IO io = file_operations();
    writer.sound = sf_open_virtual(&io, SFM_WRITE, &info, &writer);
    if (writer.sound == nullptr) {
        const std::string reason = reason_of(writer, sf_strerror(nullptr));
        sound_writer_discard(writer);
        return fail(writer, error, reason);
    }
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
        sf_command(writer.sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
        sf_command(writer.sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }
    return true;
}

bool sound_writer_write(SoundWriter& writer, const int16_t* frames, int64_t count,
                        std::string* error) {
    return write_frames(writer, frames, count, error);
}

bool sound_writer_write(SoundWriter& writer, const float* frames, int64_t count,
                        std::string* error) {
    return write_frames(writer, frames, count, error);
}

bool sound_writer_finish(SoundWriter& writer, std::string* error) {
    if (writer.stream) {
        const std::vector<int16_t> silence(static_cast<size_t>(PAD_FRAMES) * writer.channels, 0);
        while (writer.frames < writer.stream_frames) {
            if (!write_frames(writer, silence.data(), PAD_FRAMES, error)) return false;
        }
        return true;
    }
    const int close_error = sf_close(writer.sound);
    writer.sound = nullptr;
    struct stat info;
    if (fstat(writer.fd, &info) == 0) writer.bytes = info.st_size;
    if (close(writer.fd) != 0 && writer.write_errno == 0) writer.write_errno = errno;
    writer.fd = -1;
    if (close_error != 0 || writer.write_errno != 0) {
        const std::string reason = reason_of(writer, sf_error_number(close_error));
        output_file_discard(writer.file);
        return fail(writer, error, reason);
    }
    return output_file_commit(writer.file, error);
}

void sound_writer_discard(SoundWriter& writer) {
    if (writer.stream) return;
    if (writer.sound != nullptr) sf_close(writer.sound);
    writer.sound = nullptr;
    if (writer.fd >= 0) close(writer.fd);
    writer.fd = -1;
    output_file_discard(writer.file);
}

std::string size_text(int64_t bytes) {
    char text[32];
    if (bytes < KILO) {
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    } else if (bytes < KILO * KILO) {
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / KILO);
    } else if (bytes < KILO * KILO * KILO) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (KILO * KILO));
    } else {
        std::snprintf(text, sizeof text, "%.2f GB",
                      static_cast<double>(bytes) / (KILO * KILO * KILO));
    }
    return text;
}

std::string length_and_size(int64_t frames, int64_t bytes) {
    return song_time_text(frames) + ", " + size_text(bytes);
}
