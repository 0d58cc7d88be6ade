// SPDX-License-Identifier: MIT
// The program's own WAV writer (the Windows build's --wav and --export-samples): the header of
// each sample type byte by byte, the samples after it, and the writes it must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/wav_writer.h"

namespace {

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("zoramel_wav_" + name)).string();
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

std::string tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

TEST(WavWriter, Pcm16StereoIsTheCanonical44ByteHeaderAndTheSamples) {
    const std::string path = temp_path("pcm16.wav");
    const int16_t samples[] = {1, -1, 32767, -32768, 0x1234, -0x1234};
    WavFile wav;
    std::string reason;
    ASSERT_TRUE(wav_open(wav, path, WavSamples::Pcm16, 2, 44100, &reason)) << reason;
    ASSERT_TRUE(wav_write_pcm16(wav, samples, 2, &reason)) << reason;
    ASSERT_TRUE(wav_write_pcm16(wav, samples + 4, 1, &reason)) << reason;
    ASSERT_TRUE(wav_close(wav, &reason)) << reason;

    const std::vector<uint8_t> b = read_file(path);
    ASSERT_EQ(b.size(), 44u + 12u);
    EXPECT_EQ(tag(b, 0), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 12u);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);        // PCM
    EXPECT_EQ(le16(b, 22), 2);        // channels
    EXPECT_EQ(le32(b, 24), 44100u);   // frames a second
    EXPECT_EQ(le32(b, 28), 176400u);  // bytes a second
    EXPECT_EQ(le16(b, 32), 4);        // bytes a frame
    EXPECT_EQ(le16(b, 34), 16);       // bits a sample
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le32(b, 40), 12u);
    EXPECT_EQ(0, std::memcmp(b.data() + 44, samples, 12));
    std::filesystem::remove(path);
}

TEST(WavWriter, FloatMonoHasTheExtendedFormatChunkAndAFactChunk) {
    const std::string path = temp_path("float.wav");
    const float samples[] = {0.5f, -1.25f, 1e-7f};
    WavFile wav;
    std::string reason;
    ASSERT_TRUE(wav_open(wav, path, WavSamples::Float32, 1, 44100, &reason)) << reason;
    ASSERT_TRUE(wav_write_float(wav, samples, 3, &reason)) << reason;
    ASSERT_TRUE(wav_close(wav, &reason)) << reason;

    const std::vector<uint8_t> b = read_file(path);
    ASSERT_EQ(b.size(), 58u + 12u);
    EXPECT_EQ(le32(b, 4), 50u + 12u);
    EXPECT_EQ(le32(b, 16), 18u);
    EXPECT_EQ(le16(b, 20), 3);  // IEEE float
    EXPECT_EQ(le16(b, 22), 1);
    EXPECT_EQ(le32(b, 28), 176400u);
    EXPECT_EQ(le16(b, 32), 4);
    EXPECT_EQ(le16(b, 34), 32);
    EXPECT_EQ(le16(b, 36), 0);  // no extension
    EXPECT_EQ(tag(b, 38), "fact");
    EXPECT_EQ(le32(b, 42), 4u);
    EXPECT_EQ(le32(b, 46), 3u);  // frames
    EXPECT_EQ(tag(b, 50), "data");
    EXPECT_EQ(le32(b, 54), 12u);
    EXPECT_EQ(0, std::memcmp(b.data() + 58, samples, 12));
    std::filesystem::remove(path);
}

// 24-bit PCM: the canonical header with 3 bytes a sample, each value's low three bytes.
TEST(WavWriter, Pcm24StereoPacksThreeBytesASample) {
    const std::string path = temp_path("pcm24.wav");
    const int32_t samples[] = {1, -1, 8388607, -8388608, 0x123456, -0x123456};
    WavFile wav;
    std::string reason;
    ASSERT_TRUE(wav_open(wav, path, WavSamples::Pcm24, 2, 48000, &reason)) << reason;
    ASSERT_TRUE(wav_write_pcm24(wav, samples, 3, &reason)) << reason;
    EXPECT_EQ(wav_file_bytes(wav), 44 + 18);
    ASSERT_TRUE(wav_close(wav, &reason)) << reason;

    const std::vector<uint8_t> b = read_file(path);
    ASSERT_EQ(b.size(), 44u + 18u);
    EXPECT_EQ(le32(b, 4), 36u + 18u);
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);        // PCM
    EXPECT_EQ(le16(b, 22), 2);        // channels
    EXPECT_EQ(le32(b, 24), 48000u);   // frames a second
    EXPECT_EQ(le32(b, 28), 288000u);  // bytes a second
    EXPECT_EQ(le16(b, 32), 6);        // bytes a frame
    EXPECT_EQ(le16(b, 34), 24);       // bits a sample
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le32(b, 40), 18u);
    const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,
                                           0x00, 0x00, 0x80, 0x56, 0x34, 0x12, 0xAA, 0xCB, 0xED};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.end()), expected);
    std::filesystem::remove(path);
}

TEST(WavWriter, RefusesDataPastTheFourGibibytesAWavFileCanState) {
    const std::string path = temp_path("limit.wav");
    WavFile wav;
    std::string reason;
    ASSERT_TRUE(wav_open(wav, path, WavSamples::Pcm16, 2, 44100, &reason)) << reason;
    const int16_t frame[2] = {};
    wav.frames = WAV_MAX_DATA_BYTES / 4;  // as if that much had been written
    EXPECT_FALSE(wav_write_pcm16(wav, frame, 1, &reason));
    EXPECT_EQ(reason, "the file would exceed the 4 GiB a WAV file can hold");
    EXPECT_FALSE(wav_close(wav, &reason));  // the file cannot be completed
    std::filesystem::remove(path);
}

TEST(WavWriter, RefusesSamplesOfTheOtherTypeAndAPathThatCannotBeCreated) {
    const std::string path = temp_path("type.wav");
    WavFile wav;
    std::string reason;
    ASSERT_TRUE(wav_open(wav, path, WavSamples::Pcm16, 1, 44100, &reason)) << reason;
    const float sample = 0.0f;
    EXPECT_FALSE(wav_write_float(wav, &sample, 1, &reason));
    EXPECT_FALSE(wav_close(wav, &reason));
    std::filesystem::remove(path);

    WavFile missing;
    EXPECT_FALSE(
        wav_open(missing, "/nonexistent/zoramel/out.wav", WavSamples::Pcm16, 2, 44100, &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
