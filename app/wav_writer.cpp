#include "app/wav_writer.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_IEEE_FLOAT = 3;
// PCM: "RIFF" size "WAVE", "fmt " 16, "data" size. Float adds the 2-byte extension size to the
// format chunk and a "fact" chunk with the frame count, as the format requires for non-PCM data.
constexpr int PCM_HEADER_BYTES = 44;
constexpr int FLOAT_HEADER_BYTES = 58;

int bytes_per_sample(WavSamples samples) { return samples == WavSamples::Pcm16 ? 2 : 4; }

// The header under construction: at most FLOAT_HEADER_BYTES, little-endian fields in order.
struct Header {
    uint8_t bytes[FLOAT_HEADER_BYTES] = {};
    size_t size = 0;

    void put16(uint32_t value) {
        bytes[size++] = static_cast<uint8_t>(value);
        bytes[size++] = static_cast<uint8_t>(value >> 8);
    }
    void put32(uint32_t value) {
        put16(value & 0xFFFF);
        put16(value >> 16);
    }
    void put_tag(const char* tag) {
        std::memcpy(bytes + size, tag, 4);
        size += 4;
    }
};

// The whole header for `frames` frames.
Header header(WavSamples samples, int channels, int rate, int64_t frames) {
    const bool pcm = samples == WavSamples::Pcm16;
    const uint32_t block_align = static_cast<uint32_t>(channels * bytes_per_sample(samples));
    const auto data_bytes = static_cast<uint32_t>(frames * block_align);
    const int header_bytes = pcm ? PCM_HEADER_BYTES : FLOAT_HEADER_BYTES;
    Header out;
    out.put_tag("RIFF");
    out.put32(static_cast<uint32_t>(header_bytes - 8) + data_bytes);
    out.put_tag("WAVE");
    out.put_tag("fmt ");
    out.put32(pcm ? 16 : 18);
    out.put16(pcm ? FORMAT_PCM : FORMAT_IEEE_FLOAT);
    out.put16(static_cast<uint32_t>(channels));
    out.put32(static_cast<uint32_t>(rate));
    out.put32(static_cast<uint32_t>(rate) * block_align);
    out.put16(block_align);
    out.put16(static_cast<uint32_t>(8 * bytes_per_sample(samples)));
    if (!pcm) {
        out.put16(0);  // no format extension
        out.put_tag("fact");
        out.put32(4);
        out.put32(static_cast<uint32_t>(frames));
    }
    out.put_tag("data");
    out.put32(data_bytes);
    return out;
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
    // Little-endian on every target this builds for: the samples go out as they are in memory.
    const auto count = static_cast<size_t>(frames * wav.channels);
    if (std::fwrite(samples, sizeof(Sample), count, wav.file) != count) {
        return fail(wav, reason, std::strerror(errno));
    }
    wav.frames += frames;
    return true;
}

}  // namespace

bool wav_open(WavFile& wav, const std::string& path, WavSamples samples, int channels, int rate,
              std::string* reason) {
    wav = WavFile{};
    wav.samples = samples;
    wav.channels = channels;
    wav.rate = rate;
    wav.file = std::fopen(path.c_str(), "w+b");
    if (wav.file == nullptr) return fail(wav, reason, std::strerror(errno));
    const Header start = header(samples, channels, rate, 0);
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

bool wav_close(WavFile& wav, std::string* reason) {
    if (wav.file == nullptr) return fail(wav, reason, "the file is not open");
    bool ok = !wav.failed;
    if (ok) {
        const Header final_header = header(wav.samples, wav.channels, wav.rate, wav.frames);
        ok = std::fseek(wav.file, 0, SEEK_SET) == 0 &&
             std::fwrite(final_header.bytes, 1, final_header.size, wav.file) == final_header.size;
        if (!ok) fail(wav, reason, std::strerror(errno));
    }
    if (std::fclose(wav.file) != 0 && ok) ok = fail(wav, reason, std::strerror(errno));
    wav.file = nullptr;
    return ok;
}
