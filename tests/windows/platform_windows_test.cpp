// SPDX-License-Identifier: MIT
// The Windows layers that need no console or sound device: sound file formats, output files
// written under a temporary name and moved over the target, the streaming thread's priority and
// the CPU count.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/output_file.h"
#include "app/sound_writer.h"
#include "audio/realtime_thread.h"
#include "synth/cpu_count.h"

namespace {

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("zoramel_win_" + name)).string();
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files beside `path` whose names start with its own name: the temporary ones.
int files_beside(const std::string& path) {
    const std::filesystem::path target(path);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(target.filename().string() + ".", 0) == 0) ++count;
    }
    return count;
}

TEST(WindowsSoundFile, OnlyWavIsWrittenAndOtherExtensionsAreRefusedClearly) {
    EXPECT_EQ(sound_file_format("demo.wav"), SOUND_WAV_PCM16);
    EXPECT_EQ(sound_file_format("C:\\music\\DEMO.WAV"), SOUND_WAV_PCM16);
    EXPECT_EQ(sound_file_format("demo.flac"), SOUND_FORMAT_NONE);
    EXPECT_EQ(sound_file_format("demo.ogg"), SOUND_FORMAT_NONE);
    EXPECT_EQ(sound_file_format(".wav"), SOUND_FORMAT_NONE);
    EXPECT_EQ(unknown_format_message("demo.flac"),
              "demo.flac: unknown sound file extension (use .wav)");
    // Refused before anything is written: no file and no temporary file beside it.
    struct Case {
        const char* name;
        SoundFormat format;
        std::string reason;
    };
    const Case cases[] = {
        {"x.flac", SOUND_FLAC_PCM16, "this Windows build writes only WAV files"},
        {"x.ogg", SOUND_OGG_VORBIS, "this Windows build writes only WAV files"},
        {"long.wav", SOUND_RF64_PCM16,
         "a WAV file holds at most 4 GiB (405:47.88) and this Windows build writes no RF64; "
         "render a shorter part"},
    };
    for (const Case& c : cases) {
        const std::string path = temp_path(c.name);
        SoundWriter writer;
        std::string error;
        EXPECT_FALSE(sound_writer_open(writer, path, c.format, 2, -1, &error));
        EXPECT_EQ(error, write_error(path, c.reason));
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        EXPECT_EQ(files_beside(path), 0) << c.name;
    }
    EXPECT_EQ(render_format("long.wav", WAV_MAX_FRAMES + 1), SOUND_RF64_PCM16);
}

// A render goes into the temporary file and becomes the target once finished: the canonical
// 44-byte header, the samples as written, and the size the summary line reports.
TEST(WindowsSoundFile, AFinishedWavIsMovedOverTheTargetWithItsSize) {
    const std::string path = temp_path("render.wav");
    std::ofstream(path) << "old";
    const int16_t frames[] = {1, -1, 0x1234, -0x1234, 32767, -32768};
    SoundWriter writer;
    std::string error;
    ASSERT_TRUE(sound_writer_open(writer, path, SOUND_WAV_PCM16, 2, -1, &error)) << error;
    EXPECT_EQ(files_beside(path), 1);
    ASSERT_TRUE(sound_writer_write(writer, frames, 3, &error)) << error;
    EXPECT_EQ(read_text(path), "old");
    ASSERT_TRUE(sound_writer_finish(writer, &error)) << error;
    EXPECT_EQ(files_beside(path), 0);
    EXPECT_EQ(writer.frames, 3);
    EXPECT_EQ(writer.bytes, 44 + 12);
    const std::string written = read_text(path);
    ASSERT_EQ(written.size(), 56u);
    EXPECT_EQ(written.substr(0, 4), "RIFF");
    EXPECT_EQ(written.substr(36, 4), "data");
    EXPECT_EQ(std::memcmp(written.data() + 44, frames, sizeof frames), 0);
    std::filesystem::remove(path);

    // Discarded, it leaves nothing behind.
    ASSERT_TRUE(sound_writer_open(writer, path, SOUND_WAV_FLOAT, 1, -1, &error)) << error;
    sound_writer_discard(writer);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(files_beside(path), 0);
}

TEST(WindowsOutputFile, ReplacesAnExistingTargetOnlyWhenComplete) {
    const std::string target = temp_path("replace.txt");
    std::ofstream(target) << "old";
    OutputFile file;
    std::string error;
    ASSERT_TRUE(output_file_begin(target, file, &error)) << error;
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(files_beside(target), 1);
    ASSERT_TRUE(output_file_write_all(file, "new content", 11, &error)) << error;
    EXPECT_EQ(read_text(target), "new content");
    EXPECT_EQ(files_beside(target), 0);
    std::filesystem::remove(target);
}

TEST(WindowsOutputFile, DiscardLeavesTheTargetAsItWasAndADirectoryIsRefused) {
    const std::string target = temp_path("discard.txt");
    std::ofstream(target) << "kept";
    OutputFile file;
    std::string error;
    ASSERT_TRUE(output_file_begin(target, file, &error)) << error;
    output_file_discard(file);
    EXPECT_EQ(read_text(target), "kept");
    EXPECT_EQ(files_beside(target), 0);
    std::filesystem::remove(target);

    const std::string directory = temp_path("a_directory");
    std::filesystem::create_directories(directory);
    EXPECT_FALSE(output_file_check(directory, &error));
    EXPECT_EQ(error, "cannot write \"" + directory + "\": Is a directory");
    std::filesystem::remove(directory);
    EXPECT_FALSE(output_file_check("Z:\\nonexistent\\zoramel\\out.wav", &error));
    EXPECT_EQ(error.rfind("cannot write \"Z:\\nonexistent\\zoramel\\out.wav\": ", 0), 0u) << error;
}

TEST(WindowsThread, TheStreamingThreadRunsAtTimeCriticalPriority) {
    struct Seen {
        std::atomic<int> priority{THREAD_PRIORITY_ERROR_RETURN};
        std::atomic<bool> ran{false};
    } seen;
    RealtimeThread thread;
    EXPECT_FALSE(realtime_thread_started(thread));
    const auto body = [](void* argument) {
        auto& s = *static_cast<Seen*>(argument);
        s.priority = GetThreadPriority(GetCurrentThread());
        sleep_milliseconds(5);
        s.ran = true;
    };
    ASSERT_TRUE(realtime_thread_start(thread, "test", body, &seen));
    EXPECT_TRUE(realtime_thread_started(thread));
    realtime_thread_join(thread);
    EXPECT_FALSE(realtime_thread_started(thread));
    EXPECT_TRUE(seen.ran);
    EXPECT_EQ(seen.priority, THREAD_PRIORITY_TIME_CRITICAL);
}

TEST(WindowsCpus, CountsTheCpusOfTheProcessAffinity) {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    int expected = 0;
    for (DWORD_PTR bits = process; bits != 0; bits &= bits - 1) ++expected;
    EXPECT_EQ(available_cpus(), expected);
    EXPECT_GE(available_cpus(), 1);
}

}  // namespace
