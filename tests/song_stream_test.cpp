// The song stream: callback installation, the SongFile operations, the memory stream over the
// embedded module (and over test bytes), and the file stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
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
    const MemoryModule module{bytes.data(), 100};
    void* memory = memory_stream_open(&module);
    resource_stream_seek(memory, c.start, SEEK_FROM_START);
    resource_stream_seek(memory, c.offset, c.mode);
    EXPECT_EQ(resource_stream_tell(memory), c.expected);
    resource_stream_close(memory);

    const std::string path = temp_path("zoramel_stream_seek.bin");
    // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
    // file before file_stream_open reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
    void* file = file_stream_open(path.c_str());
    // A fatal check, because the calls below would otherwise work on a null handle.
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
    const MemoryModule module{bytes.data(), 100};
    void* s = memory_stream_open(&module);
    resource_stream_seek(s, 96, SEEK_FROM_START);
    uint8_t buffer[10] = {};
    // From 96 only four of the ten requested bytes are left. The return value is the number
    // delivered, and the position advances by that number to 100.
    EXPECT_EQ(resource_stream_read(buffer, 10, s), 4);
    EXPECT_EQ(resource_stream_tell(s), 100);
    EXPECT_EQ(buffer[0], 96);
    EXPECT_EQ(buffer[3], 99);
    // Still the initial zero: a short read leaves the rest of the buffer alone.
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(resource_stream_read(buffer, 10, s), 0);
    // The seek is clamped to 100, so the one-byte read that follows finds nothing.
    resource_stream_seek(s, 200, SEEK_FROM_START);
    EXPECT_EQ(resource_stream_read(buffer, 1, s), 0);
    // Before the start nothing is read either.
    resource_stream_seek(s, -50, SEEK_FROM_START);
    EXPECT_EQ(resource_stream_read(buffer, 10, s), 0);
    resource_stream_close(s);
}

TEST(SongStream, PartialInstallClearsAllAndOpeningFails) {
    // The callbacks are process-wide and stay installed after a call, so a test that opens a song
    // installs its own set first. This complete set shows that the later false result comes from
    // the null read callback.
    set_stream_callbacks(memory_stream_open, resource_stream_close, resource_stream_read,
                         resource_stream_seek, resource_stream_tell);
    EXPECT_TRUE(stream_callbacks_installed());
    set_stream_callbacks(memory_stream_open, resource_stream_close, nullptr, resource_stream_seek,
                         resource_stream_tell);
    EXPECT_FALSE(stream_callbacks_installed());
    const std::vector<uint8_t> bytes = hundred_bytes();
    const MemoryModule module{bytes.data(), 100};
    // Opening fails although memory_stream_open was passed, because one missing callback drops the
    // other four as well.
    EXPECT_EQ(song_file_open(&module), nullptr);
    std::string error;
    EXPECT_EQ(load_song(&module, nullptr, nullptr, &error, "test.xm"), nullptr);
    // The label given as the last argument to load_song leads the message.
    EXPECT_EQ(error, "test.xm: cannot open: no song stream is installed");
}

TEST(SongStream, NullSongFileTouchesNothing) {
    // Nonzero contents, so a write by the null read would show in the first or last byte.
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(song_file_read(buffer, 4, nullptr), 0);
    EXPECT_EQ(song_file_tell(nullptr), 0);
    // Seek and close return nothing to check; the test needs them to come back without touching
    // the null handle.
    song_file_seek(nullptr, 10, SEEK_FROM_START);
    song_file_close(nullptr);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
}

// Ignores its source and fails, so that an open can be refused while all five callbacks are
// installed.
void* refusing_open(const void*) { return nullptr; }

TEST(SongStream, AnOpenCallbackReturningNullFailsTheLoad) {
    set_stream_callbacks(refusing_open, resource_stream_close, resource_stream_read,
                         resource_stream_seek, resource_stream_tell);
    EXPECT_EQ(song_file_open(nullptr), nullptr);
    std::string error;
    EXPECT_EQ(load_song(nullptr, nullptr, nullptr, &error), nullptr);
    // Differs from the message for missing callbacks: here the stream exists but its open failed.
    // Without a label, a null source is reported as the embedded song.
    EXPECT_EQ(error, "embedded song: cannot open the module");
}

TEST(SongStream, ResourceStreamServesTheEmbeddedModule) {
    set_stream_callbacks(resource_stream_open, resource_stream_close, resource_stream_read,
                         resource_stream_seek, resource_stream_tell);
    SongFile* file = song_file_open(nullptr);
    ASSERT_NE(file, nullptr);
    song_file_seek(file, 0, SEEK_FROM_END);
    const int32_t size = song_file_tell(file);
    EXPECT_EQ(size, embedded_song_size());
    // A lower bound, since the equality above would also hold if both sizes were 0.
    EXPECT_GT(size, 3000000);
    song_file_seek(file, 0, SEEK_FROM_START);
    // Ten spare bytes filled with 0xEE. The read asks for size + 10 but must return size, and the
    // byte at index size must keep its 0xEE.
    std::vector<uint8_t> bytes(static_cast<size_t>(size) + 10, 0xEE);
    EXPECT_EQ(song_file_read(bytes.data(), size + 10, file), size);
    EXPECT_EQ(0, std::memcmp(bytes.data(), embedded_song_data(), static_cast<size_t>(size)));
    EXPECT_EQ(0, std::memcmp(bytes.data(), "Extended Module: ", 17));
    EXPECT_EQ(bytes[static_cast<size_t>(size)], 0xEE);
    song_file_close(file);
}

TEST(SongStream, FileStreamReadsTheFileAndReportsAMissingOne) {
    const std::vector<uint8_t> bytes = hundred_bytes();
    const std::string path = temp_path("zoramel_stream_read.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
    void* s = file_stream_open(path.c_str());
    ASSERT_NE(s, nullptr);
    uint8_t buffer[10] = {};
    file_stream_seek(s, 96, SEEK_FROM_START);
    EXPECT_EQ(file_stream_read(buffer, 10, s), 4);
    EXPECT_EQ(buffer[0], 96);
    EXPECT_EQ(file_stream_tell(s), 100);
    EXPECT_EQ(file_stream_read(buffer, 10, s), 0);
    file_stream_close(s);
    std::filesystem::remove(path);

    // The first half called the file stream directly; from here the same functions run through the
    // installed callbacks.
    set_stream_callbacks(file_stream_open, file_stream_close, file_stream_read, file_stream_seek,
                         file_stream_tell);
    std::string error;
    EXPECT_EQ(load_song("/nonexistent/zoramel/song.xm", nullptr, nullptr, &error), nullptr);
    // The tail is the system's text for a missing file, so this check depends on the platform's
    // wording.
    EXPECT_EQ(error, "/nonexistent/zoramel/song.xm: cannot open: No such file or directory");
}

}  // namespace
