// SPDX-License-Identifier: MIT
// The sound writer on both platforms: the temporary file and its rename (app/output_file.h), the
// platform's sound file inside it (app/sound_file.h), and the WAV stream on standard output.
#include "app/sound_writer.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "app/song_info.h"
#include "app/sound_file.h"
#include "app/wav_writer.h"
#include "audio/mixer.h"

namespace {

constexpr int BYTES_PER_SAMPLE = 2;  // 16-bit PCM
constexpr int PAD_FRAMES = 4096;     // silence written at a time to fill a stream up
constexpr int64_t KILO = 1000;

bool fail(SoundWriter& writer, std::string* error, const std::string& reason) {
    if (error) *error = write_error(writer.stream ? STANDARD_STREAM : writer.file.target, reason);
    return false;
}

// Little-endian 16-bit samples as the stream carries them, whatever the machine's order.
bool write_stream_samples(const int16_t* samples, int64_t count, std::string* reason) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * BYTES_PER_SAMPLE);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const auto value = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(value);
        bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    return write_standard_output(bytes.data(), bytes.size(), reason);
}

bool open_stream(SoundWriter& writer, int channels, int64_t frames, std::string* error) {
    writer.stream = true;
    writer.stream_frames = frames;
    if (frames > WAV_MAX_FRAMES) {
        return fail(writer, error,
                    "a WAV stream holds at most 4 GiB (" + song_time_text(WAV_MAX_FRAMES) +
                        "); render to a .wav file, which becomes RF64");
    }
    const WavHeader header = wav_header(WavSamples::Pcm16, channels, writer.rate, frames);
    std::string reason;
    if (!write_standard_output(header.bytes, header.size, &reason)) {
        return fail(writer, error, reason);
    }
    writer.bytes = static_cast<int64_t>(header.size);
    return true;
}

bool write_stream(SoundWriter& writer, const int16_t* frames, int64_t count, std::string* error) {
    count = std::max<int64_t>(0, std::min(count, writer.stream_frames - writer.frames));
    std::string reason;
    if (count > 0 && !write_stream_samples(frames, count * writer.channels, &reason)) {
        return fail(writer, error, reason);
    }
    writer.frames += count;
    writer.bytes += count * writer.channels * BYTES_PER_SAMPLE;
    return true;
}

template <typename Sample>
bool write_frames(SoundWriter& writer, const Sample* frames, int64_t count, std::string* error) {
    if (writer.stream) {
        if constexpr (std::is_same_v<Sample, int16_t>) {
            return write_stream(writer, frames, count, error);
        } else {
            return fail(writer, error, "a WAV stream carries 16-bit samples only");
        }
    }
    std::string reason;
    if (!sound_file_write(*writer.sound, frames, count, &reason)) {
        return fail(writer, error, reason);
    }
    writer.frames += count;
    return true;
}

}  // namespace

std::string unknown_format_message(const std::string& target) {
    return target + ": unknown sound file extension (use " + sound_file_extensions() + ")";
}

SoundFormat render_format(const std::string& target, int64_t max_frames) {
    const SoundFormat format = sound_file_format(target);
    if (format == SOUND_WAV_PCM16 && max_frames > WAV_MAX_FRAMES) return SOUND_RF64_PCM16;
    return format;
}

bool sound_writer_open(SoundWriter& writer, const std::string& target, SoundFormat format,
                       int channels, int64_t stream_frames, std::string* error, int rate) {
    writer = SoundWriter{};
    writer.channels = channels;
    writer.rate = rate;
    if (target == STANDARD_STREAM) return open_stream(writer, channels, stream_frames, error);
    if (!output_file_begin(target, writer.file, error)) return false;
    std::string reason;
    writer.sound = sound_file_open(writer.file.temporary, format, channels, rate, &reason);
    if (writer.sound == nullptr) {
        output_file_discard(writer.file);
        return fail(writer, error, reason);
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
            if (!write_stream(writer, silence.data(), PAD_FRAMES, error)) return false;
        }
        return true;
    }
    std::string reason;
    const bool closed = sound_file_close(writer.sound, &writer.bytes, &reason);
    writer.sound = nullptr;
    if (!closed) {
        output_file_discard(writer.file);
        return fail(writer, error, reason);
    }
    return output_file_commit(writer.file, error);
}

void sound_writer_discard(SoundWriter& writer) {
    if (writer.stream) return;
    sound_file_discard(writer.sound);
    writer.sound = nullptr;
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

std::string length_and_size(int64_t frames, int64_t bytes, int rate) {
    return song_time_text(frames, rate) + ", " + size_text(bytes);
}
