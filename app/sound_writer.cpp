// SPDX-License-Identifier: MIT
// The sound writer on both platforms: the temporary file and its rename (app/output_file.h), the
// platform's sound file inside it (app/sound_file.h), and the WAV stream on standard output.
#include "app/sound_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "app/song_info.h"
#include "app/sound_file.h"
#include "app/wav_writer.h"
#include "audio/mixer.h"

namespace {

constexpr int PAD_FRAMES = 4096;  // silence written at a time to fill a stream up
constexpr int64_t KILO = 1000;

bool fail(SoundWriter& writer, std::string* error, const std::string& reason) {
    if (error) *error = write_error(writer.stream ? STANDARD_STREAM : writer.file.target, reason);
    return false;
}

WavSamples wav_samples(SampleFormat samples) {
    switch (samples) {
    case SampleFormat::s16: return WavSamples::Pcm16;
    case SampleFormat::s24: return WavSamples::Pcm24;
    case SampleFormat::f32: break;
    }
    return WavSamples::Float32;
}

// Samples as a WAV stream carries them: little-endian, whatever the machine's order; 24-bit ones
// in three bytes.
void put_le(std::vector<uint8_t>& bytes, uint32_t value, int size) {
    for (int k = 0; k < size; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}
template <typename Sample>
std::vector<uint8_t> stream_bytes(const Sample* samples, size_t count, int size) {
    std::vector<uint8_t> bytes;
    bytes.reserve(count * static_cast<size_t>(size));
    for (size_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        if constexpr (std::is_same_v<Sample, float>) {
            std::memcpy(&value, &samples[i], sizeof value);
        } else {
            value = static_cast<uint32_t>(static_cast<int32_t>(samples[i]));
        }
        put_le(bytes, value, size);
    }
    return bytes;
}

bool open_stream(SoundWriter& writer, int channels, int64_t frames, std::string* error) {
    writer.stream = true;
    writer.stream_frames = frames;
    const int64_t most = wav_max_frames(writer.samples, channels);
    if (frames > most) {
        return fail(writer, error,
                    "a WAV stream holds at most 4 GiB (" + song_time_text(most, writer.rate) +
                        "); render to a .wav file, which becomes RF64");
    }
    const WavHeader header = wav_header(wav_samples(writer.samples), channels, writer.rate, frames);
    std::string reason;
    if (!write_standard_output(header.bytes, header.size, &reason)) {
        return fail(writer, error, reason);
    }
    writer.bytes = static_cast<int64_t>(header.size);
    return true;
}

// Interleaved samples of the stream's own type (int16_t, int32_t 24-bit values, float).
template <typename Sample>
bool write_stream(SoundWriter& writer, const Sample* frames, int64_t count, std::string* error) {
    count = std::max<int64_t>(0, std::min(count, writer.stream_frames - writer.frames));
    const int size = bytes_per_sample(writer.samples);
    std::string reason;
    if (count > 0) {
        const std::vector<uint8_t> bytes =
            stream_bytes(frames, static_cast<size_t>(count * writer.channels), size);
        if (!write_standard_output(bytes.data(), bytes.size(), &reason)) {
            return fail(writer, error, reason);
        }
    }
    writer.frames += count;
    writer.bytes += count * writer.channels * size;
    return true;
}

template <typename Sample>
bool write_samples(SoundWriter& writer, const Sample* frames, int64_t count, std::string* error) {
    if (writer.stream) return write_stream(writer, frames, count, error);
    std::string reason;
    if (!sound_file_write(*writer.sound, frames, count, &reason)) {
        return fail(writer, error, reason);
    }
    writer.frames += count;
    return true;
}

// Floats to a file of integers: converted, then written as its own samples.
template <typename Sample, typename Convert>
bool write_converted(SoundWriter& writer, const float* frames, int64_t count, Convert convert,
                     std::string* error) {
    std::vector<Sample> converted(static_cast<size_t>(count * writer.channels));
    for (size_t i = 0; i < converted.size(); ++i) converted[i] = convert(frames[i]);
    return write_samples(writer, converted.data(), count, error);
}

// Rounds to nearest, ties to even (the current rounding mode, as the 16-bit conversion of the
// mix), clipped to low..high; NaN is 0.
int32_t round_clipped(float value, float scale, int32_t low, int32_t high) {
    if (std::isnan(value)) return 0;
    const double scaled = static_cast<double>(value) * scale;
    if (scaled >= high) return high;
    if (scaled <= low) return low;
    return static_cast<int32_t>(std::nearbyint(scaled));
}

}  // namespace

const char* sample_format_name(SampleFormat samples) {
    switch (samples) {
    case SampleFormat::s16: return "s16";
    case SampleFormat::s24: return "s24";
    case SampleFormat::f32: break;
    }
    return "f32";
}

bool parse_sample_format(const std::string& text, SampleFormat& samples) {
    for (SampleFormat candidate : {SampleFormat::s16, SampleFormat::s24, SampleFormat::f32}) {
        if (text == sample_format_name(candidate)) {
            samples = candidate;
            return true;
        }
    }
    return false;
}

SampleFormat sample_format_of(SoundFormat format) {
    switch (format) {
    case SOUND_WAV_PCM24:
    case SOUND_RF64_PCM24:
    case SOUND_FLAC_PCM24: return SampleFormat::s24;
    case SOUND_WAV_FLOAT:
    case SOUND_RF64_FLOAT: return SampleFormat::f32;
    default: break;
    }
    return SampleFormat::s16;
}

int bytes_per_sample(SampleFormat samples) {
    switch (samples) {
    case SampleFormat::s16: return 2;
    case SampleFormat::s24: return 3;
    case SampleFormat::f32: break;
    }
    return 4;
}

int64_t wav_max_frames(SampleFormat samples, int channels) {
    const int header = samples == SampleFormat::f32 ? WAV_FLOAT_HEADER_BYTES : WAV_PCM_HEADER_BYTES;
    return (int64_t{UINT32_MAX} - header) / (int64_t{bytes_per_sample(samples)} * channels);
}

SoundFormat with_samples(SoundFormat format, SampleFormat samples, std::string* refusal) {
    const auto refuse = [&](const char* reason) {
        if (refusal) *refusal = reason;
        return SOUND_FORMAT_NONE;
    };
    switch (format) {
    case SOUND_WAV_PCM16:
    case SOUND_WAV_PCM24:
    case SOUND_WAV_FLOAT:
        return samples == SampleFormat::s16   ? SOUND_WAV_PCM16
               : samples == SampleFormat::s24 ? SOUND_WAV_PCM24
                                              : SOUND_WAV_FLOAT;
    case SOUND_RF64_PCM16:
    case SOUND_RF64_PCM24:
    case SOUND_RF64_FLOAT:
        return samples == SampleFormat::s16   ? SOUND_RF64_PCM16
               : samples == SampleFormat::s24 ? SOUND_RF64_PCM24
                                              : SOUND_RF64_FLOAT;
    case SOUND_FLAC_PCM16:
    case SOUND_FLAC_PCM24:
        if (samples == SampleFormat::f32) {
            return refuse(
                "FLAC holds integer samples only: --format s16 or s24 (or f32 in a .wav)");
        }
        return samples == SampleFormat::s16 ? SOUND_FLAC_PCM16 : SOUND_FLAC_PCM24;
    case SOUND_OGG_VORBIS:
        if (samples == SampleFormat::s16) return SOUND_OGG_VORBIS;
        return refuse(
            "an .ogg file is Ogg Vorbis, which has no sample format to choose: "
            "--format s24 and f32 are for .wav and .flac");
    case SOUND_FORMAT_NONE: break;
    }
    return SOUND_FORMAT_NONE;
}

int32_t pcm24_from_float(float value) {
    return round_clipped(value, 8388608.0f, PCM24_MIN, PCM24_MAX);
}

int16_t pcm16_from_float(float value) {
    return static_cast<int16_t>(round_clipped(value, 32768.0f, INT16_MIN, INT16_MAX));
}

std::string unknown_format_message(const std::string& target) {
    return target + ": unknown sound file extension (use " + sound_file_extensions() + ")";
}

SoundFormat render_format(const std::string& target, int64_t max_frames, SampleFormat samples,
                          std::string* refusal) {
    SoundFormat format = sound_file_format(target);
    if (format == SOUND_FORMAT_NONE) return format;
    if (format == SOUND_WAV_PCM16 && max_frames > wav_max_frames(samples)) {
        format = SOUND_RF64_PCM16;
    }
    return with_samples(format, samples, refusal);
}

bool sound_writer_open(SoundWriter& writer, const std::string& target, SoundFormat format,
                       int channels, int64_t stream_frames, std::string* error, int rate) {
    writer = SoundWriter{};
    writer.samples = sample_format_of(format);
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
    if (writer.samples != SampleFormat::s16) {
        return fail(writer, error, "16-bit samples given to a file of other samples");
    }
    return write_samples(writer, frames, count, error);
}

bool sound_writer_write(SoundWriter& writer, const float* frames, int64_t count,
                        std::string* error) {
    switch (writer.samples) {
    case SampleFormat::s16:
        return write_converted<int16_t>(writer, frames, count, pcm16_from_float, error);
    case SampleFormat::s24:
        return write_converted<int32_t>(writer, frames, count, pcm24_from_float, error);
    case SampleFormat::f32: break;
    }
    return write_samples(writer, frames, count, error);
}

bool sound_writer_finish(SoundWriter& writer, std::string* error) {
    if (writer.stream) {
        // Zero bytes are silence in every sample format.
        const std::vector<int32_t> silence(static_cast<size_t>(PAD_FRAMES) * writer.channels, 0);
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
