// SPDX-License-Identifier: MIT
// The song stream: the memory stream over test bytes and over the embedded module (the resource
// stream), the file stream, and loads that each read through a stream of their own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "song/embedded_song.h"
#include "song/file_stream.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "song_test_support.h"

namespace {

// Tests run in parallel processes: every temporary name carries the process id.
std::string temp_path(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name))
        .string();
}

// Each byte equals its own offset, so the data itself shows where a read began: four bytes read
// from position 96 must be 96, 97, 98 and 99.
std::vector<uint8_t> hundred_bytes() {
    std::vector<uint8_t> bytes(100);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

// One seek checked on both streams. The position is first set to start, then moved by offset under
// mode: start 10, offset 15 from the current position gives 25.
struct SeekCase {
    const char* name;
    int32_t start;  // position before the seek
    int32_t offset;
    // A plain int, so that a case can hold values outside the named modes, such as 3 or 0x100 |
    // SEEK_FROM_END.
    int mode;
    int32_t expected;
};

class StreamSeek : public ::testing::TestWithParam<SeekCase> {};

// The memory stream and the file stream position alike for every in-range seek; they differ only
// below 0, which the loader never reaches.
TEST_P(StreamSeek, MemoryAndFileStreamsAgree) {
    const SeekCase& c = GetParam();
    const std::vector<uint8_t> bytes = hundred_bytes();
    MemoryStream memory{bytes.data(), 100, 0};
    memory_stream_seek(&memory, c.start, SEEK_FROM_START);
    memory_stream_seek(&memory, c.offset, c.mode);
    EXPECT_EQ(memory_stream_tell(&memory), c.expected);

    const std::string path = temp_path("zoramel_stream_seek.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
    FileStream* file = file_stream_open(path.c_str());
    ASSERT_NE(file, nullptr);
    file_stream_seek(file, c.start, SEEK_FROM_START);
    file_stream_seek(file, c.offset, c.mode);
    EXPECT_EQ(file_stream_tell(file), c.expected);
    file_stream_close(file);
    std::filesystem::remove(path);
}

// Expected positions follow from the 100-byte length: 100 - 5 = 95, 10 + 15 = 25, and 90 + 15 =
// 105 is cut to 100. In the last case the low byte of the mode is SEEK_FROM_END, giving 100 - 10 =
// 90. The case name becomes part of the test name, so it must be unique and use just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SongStream, StreamSeek,
    ::testing::Values(SeekCase{"end_minus_5", 0, -5, SEEK_FROM_END, 95},
                      SeekCase{"start_past_end_clamps", 0, 200, SEEK_FROM_START, 100},
                      SeekCase{"current_forward", 10, 15, SEEK_FROM_CURRENT, 25},
                      SeekCase{"current_past_end_clamps", 90, 15, SEEK_FROM_CURRENT, 100},
                      SeekCase{"end_plus_clamps", 0, 7, SEEK_FROM_END, 100},
                      SeekCase{"mode_3_keeps_position", 40, 5, 3, 40},
                      SeekCase{"only_low_8_bits_of_mode", 40, -10, 0x100 | SEEK_FROM_END, 90}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

TEST(SongStream, ReadAtTheEndIsShortThenZero) {
    const std::vector<uint8_t> bytes = hundred_bytes();
    MemoryStream memory{bytes.data(), 100, 0};
    const SongStream s = memory_stream(memory);
    s.seek(s.context, 96, SEEK_FROM_START);
    uint8_t buffer[10] = {};
    EXPECT_EQ(s.read(s.context, buffer, 10), 4);
    EXPECT_EQ(s.tell(s.context), 100);
    EXPECT_EQ(buffer[0], 96);
    EXPECT_EQ(buffer[3], 99);
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(s.read(s.context, buffer, 10), 0);
    s.seek(s.context, 200, SEEK_FROM_START);
    EXPECT_EQ(s.read(s.context, buffer, 1), 0);
    // Before the start nothing is read either.
    s.seek(s.context, -50, SEEK_FROM_START);
    EXPECT_EQ(s.read(s.context, buffer, 10), 0);
    // No bytes at all: an empty stream.
    MemoryStream none{nullptr, 10, 0};
    const SongStream empty = memory_stream(none);
    empty.seek(empty.context, 0, SEEK_FROM_END);
    EXPECT_EQ(empty.tell(empty.context), 0);
    EXPECT_EQ(empty.read(empty.context, buffer, 10), 0);
}

// A stream of the caller's: the memory stream, with every call counted and an optional failure
// of its reads from some byte on.
struct CountingStream {
    MemoryStream memory;
    int reads = 0;
    int seeks = 0;
    int tells = 0;
};

SongStream counting_stream(CountingStream& counting) {
    SongStream stream;
    stream.context = &counting;
    stream.read = [](void* context, uint8_t* destination, int32_t count) {
        auto& c = *static_cast<CountingStream*>(context);
        ++c.reads;
        return memory_stream_read(&c.memory, destination, count);
    };
    stream.seek = [](void* context, int32_t offset, int mode) {
        auto& c = *static_cast<CountingStream*>(context);
        ++c.seeks;
        memory_stream_seek(&c.memory, offset, mode);
    };
    stream.tell = [](void* context) {
        auto& c = *static_cast<CountingStream*>(context);
        ++c.tells;
        return memory_stream_tell(&c.memory);
    };
    return stream;
}

// The load reads only through the stream it is given, and gives the song that the memory
// stream's load gives.
TEST(SongStream, ALoadReadsThroughTheStreamItIsGiven) {
    const std::vector<uint8_t> bytes = song_test::build_xm(song_test::small_module());
    CountingStream counting{MemoryStream{bytes.data(), static_cast<int32_t>(bytes.size()), 0}};
    std::string error;
    const song_test::SongPtr through =
        load_song(counting_stream(counting), SampleFill{}, "counted", &error);
    ASSERT_TRUE(through) << error;
    EXPECT_GT(counting.reads, 0);
    EXPECT_GT(counting.seeks, 0);
    EXPECT_GT(counting.tells, 0);
    const song_test::SongPtr direct = song_test::load_bytes(bytes, &error);
    ASSERT_TRUE(direct) << error;
    ASSERT_EQ(through->instruments.size(), direct->instruments.size());
    EXPECT_EQ(through->instruments[0].samples[0]->data, direct->instruments[0].samples[0]->data);

    // What the stream holds decides the message, under the name the caller gave.
    CountingStream text{MemoryStream{reinterpret_cast<const uint8_t*>("not a module"), 12, 0}};
    EXPECT_FALSE(load_song(counting_stream(text), SampleFill{}, "counted", &error));
    EXPECT_EQ(error.rfind("counted: not an XM, S3M or MOD module", 0), 0u) << error;
}

// Loads on many threads at once, each from its own stream, each get their own module: nothing
// about a load is shared.
TEST(SongStream, LoadsOnManyThreadsReadTheirOwnStreams) {
    std::vector<std::vector<uint8_t>> modules;
    for (int k = 0; k < 8; ++k) {
        song_test::XmModule m = song_test::small_module();
        m.bpm = static_cast<uint16_t>(100 + k);
        modules.push_back(song_test::build_xm(m));
    }
    std::vector<int> bpm(modules.size(), 0);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < modules.size(); ++k) {
        threads.emplace_back([&, k] {
            for (int round = 0; round < 50; ++round) {
                const song_test::SongPtr song = song_test::load_bytes(modules[k]);
                bpm[k] =
                    song && (round == 0 || bpm[k] == song->default_bpm) ? song->default_bpm : -1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t k = 0; k < modules.size(); ++k) EXPECT_EQ(bpm[k], 100 + static_cast<int>(k)) << k;
}

TEST(SongStream, ResourceStreamServesTheEmbeddedModule) {
    MemoryStream state;
    const SongStream file = resource_stream(state);
    file.seek(file.context, 0, SEEK_FROM_END);
    const int32_t size = file.tell(file.context);
    EXPECT_EQ(size, embedded_song_size());
    EXPECT_GT(size, 3000000);
    file.seek(file.context, 0, SEEK_FROM_START);
    std::vector<uint8_t> bytes(static_cast<size_t>(size) + 10, 0xEE);
    EXPECT_EQ(file.read(file.context, bytes.data(), size + 10), size);
    EXPECT_EQ(0, std::memcmp(bytes.data(), embedded_song_data(), static_cast<size_t>(size)));
    EXPECT_EQ(0, std::memcmp(bytes.data(), "Extended Module: ", 17));
    EXPECT_EQ(bytes[static_cast<size_t>(size)], 0xEE);
}

TEST(SongStream, FileStreamReadsTheFileAndReportsAMissingOne) {
    const std::vector<uint8_t> bytes = hundred_bytes();
    const std::string path = temp_path("zoramel_stream_read.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
    FileStream* file = file_stream_open(path.c_str());
    ASSERT_NE(file, nullptr);
    const SongStream s = file_stream(*file);
    uint8_t buffer[10] = {};
    s.seek(s.context, 96, SEEK_FROM_START);
    EXPECT_EQ(s.read(s.context, buffer, 10), 4);
    EXPECT_EQ(buffer[0], 96);
    EXPECT_EQ(s.tell(s.context), 100);
    EXPECT_EQ(s.read(s.context, buffer, 10), 0);
    file_stream_close(file);
    std::filesystem::remove(path);

    std::string error;
    bool not_opened = false;
    EXPECT_EQ(load_song_file("/nonexistent/zoramel/song.xm", SampleFill{}, &error, &not_opened),
              nullptr);
    EXPECT_TRUE(not_opened);
    EXPECT_EQ(error, "/nonexistent/zoramel/song.xm: cannot open: No such file or directory");
}

}  // namespace

namespace {

// A path the file stream cannot open fails the load before any reading, with the system's reason
// under the path, and says that it could not open (the library's ZORAMEL_ERROR_FILE).
TEST(SongStream, AFileThatCannotBeOpenedSaysWhy) {
    const std::string directory = std::filesystem::temp_directory_path().string();
    // The system's words for a directory differ (Linux: EISDIR, Windows: EACCES).
    const struct {
        std::string path;
        std::string reason;  // empty: any
    } cases[] = {
        {"/nonexistent/zoramel/song.xm", std::strerror(ENOENT)},
        {directory, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        bool not_opened = false;
        EXPECT_EQ(load_song_file(c.path.c_str(), SampleFill{}, &error, &not_opened), nullptr);
        EXPECT_TRUE(not_opened) << c.path;
        const std::string prefix = c.path + ": cannot open: ";
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        EXPECT_GT(error.size(), prefix.size()) << error;
        if (!c.reason.empty()) {
            EXPECT_EQ(error, prefix + c.reason);
        }
    }
    // A module that opens but is refused is no failure to open.
    const std::string path = temp_path("zoramel_not_a_module.xm");
    std::ofstream(path, std::ios::binary) << "not a module";
    std::string error;
    bool not_opened = true;
    EXPECT_EQ(load_song_file(path.c_str(), SampleFill{}, &error, &not_opened), nullptr);
    EXPECT_FALSE(not_opened);
    EXPECT_EQ(error.rfind(path + ": not an XM, S3M or MOD module", 0), 0u) << error;
    std::filesystem::remove(path);
}

}  // namespace
