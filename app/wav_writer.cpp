// SPDX-License-Identifier: MIT
#include "app/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_IEEE_FLOAT = 3;

int bytes_per_sample(WavSamples samples) {
    switch (samples) {
    case WavSamples::Pcm16: return 2;
    case WavSamples::Pcm24: return 3;
    case WavSamples::Float32: break;
    }
    return 4;
}

void put16(WavHeader& header, uint32_t value) {
    header.bytes[header.size++] = static_cast<uint8_t>(value);
    header.bytes[header.size++] = static_cast<uint8_t>(value >> 8);
}
void put32(WavHeader& header, uint32_t value) {
    put16(header, value & 0xFFFF);
    put16(header, value >> 16);
}
void put_tag(WavHeader& header, const char* tag) {
    std::memcpy(header.bytes + header.size, tag, 4);
    header.size += 4;
}

bool fail(WavFile& wav, std::string* reason, const char* text) {
    wav.failed = true;
    if (reason) *reason = text;
    return false;
}

template <typename Sample>
bool write_frames(WavFile& wav, WavSamples type, const Sample* samples, int64_t frames,
                  std::string* reason) {
    if (wav.failed || wav.samples != type) return fail(wav, reason, "cannot write to this file");
    const int64_t block_align = int64_t{wav.channels} * bytes_per_sample(type);
    if ((wav.frames + frames) * block_align > WAV_MAX_DATA_BYTES) {
        return fail(wav, reason, "the file would exceed the 4 GiB a WAV file can hold");
    }
    const auto count = static_cast<size_t>(frames * wav.channels);
    if constexpr (std::is_same_v<Sample, int32_t>) {
        // 24-bit samples: the low three bytes of each value, little-endian.
        std::vector<uint8_t> bytes(3 * count);
        for (size_t i = 0; i < count; ++i) {
            const auto value = static_cast<uint32_t>(samples[i]);
            bytes[3 * i] = static_cast<uint8_t>(value);
            bytes[3 * i + 1] = static_cast<uint8_t>(value >> 8);
            bytes[3 * i + 2] = static_cast<uint8_t>(value >> 16);
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), wav.file) != bytes.size()) {
            return fail(wav, reason, std::strerror(errno));
        }
    } else {
        // Little-endian on every target this builds for: the samples go out as they are in memory.
        if (std::fwrite(samples, sizeof(Sample), count, wav.file) != count) {
            return fail(wav, reason, std::strerror(errno));
        }
    }
    wav.frames += frames;
    return true;
}

}  // namespace

WavHeader wav_header(WavSamples samples, int channels, int rate, int64_t frames) {
    const bool pcm = samples != WavSamples::Float32;
    const uint32_t block_align = static_cast<uint32_t>(channels * bytes_per_sample(samples));
    const auto data_bytes = static_cast<uint32_t>(frames * block_align);
    const int header_bytes = pcm ? WAV_PCM_HEADER_BYTES : WAV_FLOAT_HEADER_BYTES;
    WavHeader out;
    put_tag(out, "RIFF");
    put32(out, static_cast<uint32_t>(header_bytes - 8) + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, pcm ? 16 : 18);
    put16(out, pcm ? FORMAT_PCM : FORMAT_IEEE_FLOAT);
    put16(out, static_cast<uint32_t>(channels));
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate) * block_align);
    put16(out, block_align);
    put16(out, static_cast<uint32_t>(8 * bytes_per_sample(samples)));
    if (!pcm) {
        put16(out, 0);  // no format extension
        put_tag(out, "fact");
        put32(out, 4);
        put32(out, static_cast<uint32_t>(frames));
    }
    put_tag(out, "data");
    put32(out, data_bytes);
    return out;
}

bool wav_open(WavFile& wav, const std::string& path, WavSamples samples, int channels, int rate,
              std::string* reason) {
    wav = WavFile{};
    wav.samples = samples;
    wav.channels = channels;
    wav.rate = rate;
    wav.file = std::fopen(path.c_str(), "w+b");
    if (wav.file == nullptr) return fail(wav, reason, std::strerror(errno));
    const WavHeader start = wav_header(samples, channels, rate, 0);
    if (std::fwrite(start.bytes, 1, start.size, wav.file) != start.size) {
        fail(wav, reason, std::strerror(errno));
        std::fclose(wav.file);
        wav.file = nullptr;
        return false;
    }
    return true;
}

bool wav_write_pcm16(WavFile& wav, const int16_t* samples, int64_t frames, std::string* reason) {
    return write_frames(wav, WavSamples::Pcm16, samples, frames, reason);
}

bool wav_write_float(WavFile& wav, const float* samples, int64_t frames, std::string* reason) {
    return write_frames(wav, WavSamples::Float32, samples, frames, reason);
}

bool wav_write_pcm24(WavFile& wav, const int32_t* samples, int64_t frames, std::string* reason) {
    return write_frames(wav, WavSamples::Pcm24, samples, frames, reason);
}

int64_t wav_file_bytes(const WavFile& wav) {
    const WavHeader header = wav_header(wav.samples, wav.channels, wav.rate, 0);
    return static_cast<int64_t>(header.size) +
           wav.frames * wav.channels * bytes_per_sample(wav.samples);
}

bool wav_close(WavFile& wav, std::string* reason) {
    if (wav.file == nullptr) return fail(wav, reason, "the file is not open");
    bool ok = !wav.failed;
    if (ok) {
        const WavHeader final_header = wav_header(wav.samples, wav.channels, wav.rate, wav.frames);
        ok = std::fseek(wav.file, 0, SEEK_SET) == 0 &&
             std::fwrite(final_header.bytes, 1, final_header.size, wav.file) == final_header.size;
        if (!ok) fail(wav, reason, std::strerror(errno));
    }
    if (std::fclose(wav.file) != 0 && ok) ok = fail(wav, reason, std::strerror(errno));
    wav.file = nullptr;
    return ok;
}
