// SPDX-License-Identifier: MIT
// A small RIFF WAVE writer: 16-bit or 24-bit PCM or 32-bit IEEE float, interleaved,
// little-endian. The
// header is written first with zero sizes and completed when the file is closed. The Windows
// build writes its sound files with it; both builds write the header of a WAV stream with
// wav_header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class WavSamples { Pcm16, Pcm24, Float32 };

// PCM: "RIFF" size "WAVE", "fmt " 16, "data" size. Float adds the 2-byte extension size to the
// format chunk and a "fact" chunk with the frame count, as the format requires for non-PCM data.
inline constexpr int WAV_PCM_HEADER_BYTES = 44;
inline constexpr int WAV_FLOAT_HEADER_BYTES = 58;

// A header's bytes, little-endian fields in order.
struct WavHeader {
    uint8_t bytes[WAV_FLOAT_HEADER_BYTES] = {};
    size_t size = 0;
};

// The whole header of a file of `frames` frames.
WavHeader wav_header(WavSamples samples, int channels, int rate, int64_t frames);

struct WavFile {
    std::FILE* file = nullptr;
    WavSamples samples = WavSamples::Pcm16;
    int channels = 0;
    int rate = 0;         // frames a second
    int64_t frames = 0;   // frames written so far
    bool failed = false;  // a write failed; the file cannot be completed
};

// The largest data size a WAV file can state: its sizes are 32-bit, counted from byte 8.
inline constexpr int64_t WAV_MAX_DATA_BYTES = 0xFFFFFFFFll - 64;

// Creates `path` (replacing its content) and writes the header. False with the C library's
// reason in *reason.
bool wav_open(WavFile& wav, const std::string& path, WavSamples samples, int channels, int rate,
              std::string* reason);
// Appends frames of the file's own sample type. A write that would take the data past
// WAV_MAX_DATA_BYTES is refused whole ("the file would exceed the 4 GiB a WAV file can hold").
bool wav_write_pcm16(WavFile& wav, const int16_t* samples, int64_t frames, std::string* reason);
bool wav_write_float(WavFile& wav, const float* samples, int64_t frames, std::string* reason);
// 24-bit values (-8388608..8388607), written in three bytes each.
bool wav_write_pcm24(WavFile& wav, const int32_t* samples, int64_t frames, std::string* reason);
// The size in bytes the file has once complete: its header and the frames written so far.
int64_t wav_file_bytes(const WavFile& wav);
// Writes the final sizes into the header and closes the file; false when anything failed.
bool wav_close(WavFile& wav, std::string* reason);
