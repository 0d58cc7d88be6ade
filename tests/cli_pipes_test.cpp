// SPDX-License-Identifier: MIT
// Pipes, FIFOs and signals: --wav - writes a WAV stream and nothing else to standard output;
// --play - and a FIFO or other non-regular file are read whole (at most the loader's cap); a
// signal while waiting for such a source, and SIGHUP, SIGQUIT and SIGPIPE during a render, end
// the run as Ctrl-C does (128 + the signal, no temporary file left); a file-size limit is a
// write error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_test;

bool has_temporary_file(const ScratchDir& dir) {
    for (const std::string& name : dir.names()) {
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) return true;
    }
    return false;
}

// The frames of a WAV stream: its header says exactly how many follow.
struct Stream {
    bool valid = false;
    uint32_t data_bytes = 0;
    std::string samples;  // the bytes after the header
};

Stream parse_stream(const std::string& bytes) {
    Stream stream;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0 ||
        bytes.compare(36, 4, "data") != 0) {
        return stream;
    }
    const auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    stream.data_bytes = u32(40);
    stream.valid = u32(4) == stream.data_bytes + 36;
    stream.samples = bytes.substr(44);
    return stream;
}

// The 16-bit samples of a sound file as the bytes a WAV stream would carry them.
std::string sample_bytes(const std::string& path) {
    const SoundInfo sound = read_sound(path);
    return std::string(reinterpret_cast<const char*>(sound.samples.data()),
                       sound.samples.size() * 2);
}

TEST(CliPipes, WavToStandardOutputIsTheRenderAndNothingElse) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4, 8, 2}, {0, 1, 2}}));
    struct Case {
        const char* what;
        std::vector<std::string> stream_args;
        std::vector<std::string> file_args;
        const char* stderr_start;  // what standard error begins with
    };
    const std::vector<Case> cases = {
        {"a module once through",
         {"--play", dir.file("song.xm"), "--wav", "-"},
         {"--play", dir.file("song.xm"), "--wav", dir.file("file.wav")},
         "zoramel: wrote a WAV stream"},
        {"a module with --loop and --seconds",
         {"--play", dir.file("song.xm"), "--loop", "--wav", "-", "--seconds", "3.3"},
         {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("file.wav"), "--seconds",
          "3.3"},
         "zoramel: wrote a WAV stream"},
        {"the demo, its banner on standard error",
         {"--wav", "-", "--seconds", "2"},
         {"--wav", dir.file("file.wav"), "--seconds", "2"},
         "===="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result stream_run = run(dir, c.stream_args);
        ASSERT_EQ(stream_run.status, 0) << stream_run.err;
        ASSERT_EQ(run(dir, c.file_args).status, 0);
        const Stream stream = parse_stream(stream_run.out);
        ASSERT_TRUE(stream.valid) << "not a WAV stream";
        EXPECT_EQ(stream.data_bytes, stream.samples.size())
            << "the header gives the stream's length";
        EXPECT_EQ(stream.samples, sample_bytes(dir.file("file.wav")));
        EXPECT_EQ(stream_run.err.rfind(c.stderr_start, 0), 0u) << stream_run.err.substr(0, 200);
    }
}

TEST(CliPipes, ModulesFromStandardInputAndFromAFifoPlayAsFromAFile) {
    ScratchDir dir;
    const std::vector<uint8_t> module = build_module({{4, 8}, {0, 1}});
    write_file(dir.file("song.xm"), module);
    ASSERT_EQ(run(dir, {"--play", dir.file("song.xm"), "--wav", dir.file("file.wav")}).status, 0);

    Launch from_stdin;
    from_stdin.stdin_path = dir.file("song.xm");
    const Result piped = run(dir, {"--play", "-", "--wav", dir.file("stdin.wav")}, from_stdin);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(sample_bytes(dir.file("stdin.wav")), sample_bytes(dir.file("file.wav")));

    ASSERT_EQ(mkfifo(dir.file("fifo.xm").c_str(), 0600), 0);
    Program fifo(dir, {"--play", dir.file("fifo.xm"), "--wav", dir.file("fifo.wav")});
    // The writer comes later, as a pipeline's would.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    write_file(dir.file("fifo.xm"), module);
    EXPECT_EQ(fifo.wait(60.0), 0) << fifo.err();
    EXPECT_EQ(sample_bytes(dir.file("fifo.wav")), sample_bytes(dir.file("file.wav")));

    // Not a module, from standard input: named as such.
    Launch garbage;
    garbage.stdin_path = "/dev/null";
    const Result empty = run(dir, {"--play", "-", "--wav", dir.file("x.wav")}, garbage);
    EXPECT_EQ(empty.status, 1);
    expect_one_error_line(empty, "zoramel: standard input: not an XM, S3M or MOD module");
}

// One instrument with one 16-bit sample of `sample_bytes` bytes (all zero), one empty pattern.
std::vector<uint8_t> module_with_sample_of(uint32_t sample_bytes) {
    std::vector<uint8_t> m;
    const auto text = [&](const std::string& t, size_t width) {
        for (size_t k = 0; k < width; ++k)
            m.push_back(k < t.size() ? static_cast<uint8_t>(t[k]) : 0);
    };
    const auto u16 = [&](uint32_t v) { m.insert(m.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    const auto u32 = [&](uint32_t v) {
        m.insert(m.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    text("Extended Module: ", 17);
    text("big", 20);
    m.push_back(0x1A);
    text("test", 20);
    u16(0x0104);
    u32(276);
    for (const uint32_t field : {1, 0, 2, 1, 1, 1, 6, 125}) u16(field);
    m.resize(m.size() + 256, 0);  // orders
    u32(9);                       // pattern: header length, packing, 1 row, no data
    m.push_back(0);
    u16(1);
    u16(0);
    u32(263);  // instrument header
    text("inst", 22);
    m.push_back(0);
    u16(1);
    u32(40);
    m.resize(m.size() + 96 + 96 + 2 + 6 + 6 + 2 + 22, 0);
    u32(sample_bytes);  // sample header: length, loop, volume, finetune, 16-bit, pan, note
    u32(0);
    u32(0);
    m.insert(m.end(), {64, 0, 0x10, 128, 0, 0});
    text("sample", 22);
    m.resize(m.size() + sample_bytes, 0);
    return m;
}

// A module read whole (standard input from a file, a pipe, a FIFO) is loaded from a copy that is
// not held in memory beside the song: each loads within the address space that the same module
// takes by path, a little more allowed (a module of 48 MiB; the limit is found by halving).
TEST(CliPipes, AModuleReadWholeTakesTheMemoryOfALoadByPath) {
    if (ZORAMEL_SANITIZED != 0) GTEST_SKIP() << "the sanitizers' shadow memory is address space";
    ScratchDir dir;
    write_file(dir.file("big.xm"), module_with_sample_of(48u << 20));
    const auto info_within = [&](int64_t kib, const std::string& source, const std::string& feed) {
        const Result r = run(dir, {"--info", source},
                             Launch::through(feed + "{ ulimit -v " + std::to_string(kib) +
                                             "; exec \"$0\" \"$@\"; }"));
        return r.status == 0;
    };
    int64_t fails = 0, works = int64_t{4} << 20;  // KiB
    ASSERT_TRUE(info_within(works, dir.file("big.xm"), "")) << "not even within 4 GiB";
    while (works - fails > 4096) {
        const int64_t middle = (works + fails) / 2;
        (info_within(middle, dir.file("big.xm"), "") ? works : fails) = middle;
    }
    const int64_t limit = works + 8192;  // 8 MiB more than by path
    SCOPED_TRACE("by path within " + std::to_string(works) + " KiB");
    EXPECT_TRUE(info_within(limit, "-", "exec < '" + dir.file("big.xm") + "'; ")) << "stdin";
    EXPECT_TRUE(info_within(limit, "-", "cat '" + dir.file("big.xm") + "' | ")) << "pipe";
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_TRUE(info_within(limit, dir.file("fifo"),
                            "cat '" + dir.file("big.xm") + "' > '" + dir.file("fifo") + "' & "))
        << "FIFO";
}

// A regular file that says it is empty is read whole, as the files of /proc are: what it holds
// is loaded, and a read that fails is reported as the read error it is.
TEST(CliPipes, FilesThatTellNoSizeAreReadWhole) {
    ScratchDir dir;
    const Result mem = run(dir, {"--info", "/proc/self/mem"});
    EXPECT_EQ(mem.status, 1);
    expect_one_error_line(mem, "zoramel: /proc/self/mem: cannot read: Input/output error");
    const Result status = run(dir, {"--info", "/proc/self/status"});
    EXPECT_EQ(status.status, 1);
    EXPECT_NE(status.err.find("/proc/self/status: not an"), std::string::npos) << status.err;
}

// A source without end (a character device) is read up to the loader's cap and refused there.
TEST(CliPipes, AnEndlessSourceIsRefusedAtTheMemoryCap) {
    ScratchDir dir;
    const Result r = run(dir, {"--play", "/dev/zero", "--wav", dir.file("x.wav")});
    EXPECT_EQ(r.status, 1);
    expect_one_error_line(r, "/dev/zero: larger than the 256 MiB a module may take");
    EXPECT_FALSE(test_support::file_exists(dir.file("x.wav")));
}

// Waiting for a FIFO without a writer (on the device or for a render), the program ends on a
// signal at once, with 128 + the signal.
TEST(CliPipes, ASignalWhileWaitingForAFifoEndsTheWait) {
    for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        for (const bool render : {false, true}) {
            SCOPED_TRACE(std::to_string(signal_number) +
                         (render ? " rendering" : " on the device"));
            ScratchDir dir;
            ASSERT_EQ(mkfifo(dir.file("fifo.xm").c_str(), 0600), 0);
            std::vector<std::string> args = {"--play", dir.file("fifo.xm")};
            if (render) args.insert(args.end(), {"--wav", dir.file("out.wav")});
            Program r(dir, args, Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}}));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_FALSE(r.ended()) << "waits for a writer";
            kill(r.pid(), signal_number);
            EXPECT_EQ(r.wait(5.0), status) << r.err();
            EXPECT_EQ(r.err(), "");
        }
    }
}

// The signals that end a terminal session or a pipeline stop a render as Ctrl-C does: 128 + the
// signal, the temporary file removed, an existing target as it was.
TEST(CliPipes, HangupQuitAndBrokenPipeStopARenderCleanly) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal_number));
        ScratchDir dir;
        write_file(dir.file("song.xm"), build_module({{64}, {0}}));
        write_file(dir.file("out.flac"), "old\n");
        Program r(dir, {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("out.flac"),
                        "--seconds", "86400"});
        ASSERT_TRUE(wait_while_running(r, 120.0, [&] { return has_temporary_file(dir); }))
            << r.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(r.pid(), signal_number);
        EXPECT_EQ(r.wait(60.0), 128 + signal_number) << r.err();
        EXPECT_EQ(read_file(dir.file("out.flac")), "old\n");
        EXPECT_EQ(dir.names(), (std::set<std::string>{"song.xm", "out.flac"}));
    }
}

// A reader that goes away (head -c) ends a stream with SIGPIPE's status, quietly.
TEST(CliPipes, AStreamWhoseReaderGoesAwayEndsWithTheBrokenPipe) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{64}, {0}}));
    const std::string pipeline = "\"$0\" \"$@\" 2>'" + dir.log("stderr") +
                                 "' | head -c 1000 >/dev/null; exit ${PIPESTATUS[0]}";
    const int status =
        test_support::run_to_end({"bash", "-c", pipeline, ZORAMEL_BINARY, "--play",
                                  dir.file("song.xm"), "--loop", "--wav", "-", "--seconds", "600"});
    EXPECT_EQ(status, 128 + SIGPIPE);
    EXPECT_EQ(read_file(dir.log("stderr")), "") << "a closed pipe is no error to report";
}

// A file-size limit (ulimit -f) with SIGXFSZ at its default: the write fails and is reported as
// the write error it is, in every format, and nothing is left behind.
TEST(CliPipes, AFileSizeLimitIsAWriteError) {
    for (const char* name : {"out.wav", "out.flac", "out.ogg"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        write_file(dir.file("song.xm"), build_module({{64}, {0}}));
        Program r(
            dir,
            {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file(name), "--seconds", "600"},
            Launch::through("ulimit -f 64; exec \"$0\" \"$@\""));
        EXPECT_EQ(r.wait(), 1);
        expect_one_error_line({r.status, r.out(), r.err()},
                              "cannot write \"" + dir.file(name) + "\": File too large");
        EXPECT_EQ(dir.names(), std::set<std::string>{"song.xm"});
    }
}

}  // namespace
