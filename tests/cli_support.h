// SPDX-License-Identifier: MIT
// Test support for the command-line tests: the built program run as a user runs it (its output
// and errors kept in files of a scratch directory, no audio device unless a test gives one), small
// modules built in the test, and reading back what a render wrote.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/playback.h"
#include "child_process.h"
#include "scratch_dir.h"
#include "song/song.h"
#include "song_test_support.h"

namespace cli_test {

using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An ALSA configuration in `dir`'s logs: no devices at all, the null device (takes audio at once,
// no pacing), or the file plugin recording into `capture`.
inline std::string alsa_config(const ScratchDir& dir, const std::string& name,
                               const std::string& text) {
    const std::string path = dir.log(name);
    write_file(path, text);
    return path;
}
inline std::string null_device(const ScratchDir& dir) {
    return alsa_config(dir, "null.conf", "pcm.!default { type null }\n");
}

// How a Program is started, besides its arguments.
struct Launch {
    std::map<std::string, std::string> env;  // on top of this process's
    // A shell command ending in `exec "$0" "$@"` that runs the program with its arguments (to set
    // a limit or a trap first).
    std::string through_shell;
    std::string stdin_path = "/dev/null";
    std::string stderr_path;  // a terminal or file to append standard error to; "" for a log file
    std::string terminal;     // all three streams on this terminal (a pty's slave side)

    static Launch with_env(std::map<std::string, std::string> env) {
        Launch launch;
        launch.env = std::move(env);
        return launch;
    }
    static Launch through(std::string shell) {
        Launch launch;
        launch.through_shell = std::move(shell);
        return launch;
    }
    static Launch stderr_to(std::string path) {
        Launch launch;
        launch.stderr_path = std::move(path);
        return launch;
    }
    static Launch on_terminal(std::string terminal, std::map<std::string, std::string> env = {}) {
        Launch launch;
        launch.terminal = std::move(terminal);
        launch.env = std::move(env);
        return launch;
    }
};

// zoramel run as a child with standard input from /dev/null and its output and errors in files of
// `dir`'s logs; an ALSA configuration without devices unless the launch says otherwise.
struct Program {
    ChildProcess child;
    std::string out_path;
    std::string err_path;
    int status = -1;  // exit status, or 128 + the signal that ended it

    Program(const ScratchDir& dir, std::vector<std::string> args, Launch launch = {}) {
        static int counter = 0;
        const std::string tag = std::to_string(++counter);
        out_path = dir.log("stdout" + tag);
        err_path = launch.stderr_path.empty() ? dir.log("stderr" + tag) : launch.stderr_path;
        if (!launch.env.count("ALSA_CONFIG_PATH")) {
            launch.env["ALSA_CONFIG_PATH"] =
                alsa_config(dir, "asound" + tag + ".conf", "# no devices\n");
        }
        args.insert(args.begin(), ZORAMEL_BINARY);
        if (!launch.through_shell.empty()) {
            args.insert(args.begin(), {"/bin/sh", "-c", launch.through_shell});
        }
        ChildOptions options;
        options.env = launch.env;
        options.stdin_path = launch.stdin_path;
        options.stdout_path = out_path;
        options.stderr_path = err_path;
        options.append_stderr = !launch.stderr_path.empty();
        options.terminal = launch.terminal;
        child.start(args, options);
    }

    pid_t pid() const { return child.pid(); }
    bool ended() {
        if (!child.ended()) return false;
        status = child.status();
        return true;
    }
    // Waits for the end; a program still running after `limit` seconds fails the test.
    int wait(double limit = 240.0) {
        if (child.wait(limit) < 0) {
            ADD_FAILURE() << "the program did not end within " << limit << " s";
            child.stop(SIGKILL);
        }
        status = child.status();
        return status;
    }
    std::string out() const { return read_file(out_path); }
    std::string err() const { return read_file(err_path); }
};

// The program's result for `args` once it has ended.
struct Result {
    int status;
    std::string out;
    std::string err;
};

inline Result run(const ScratchDir& dir, const std::vector<std::string>& args, Launch launch = {}) {
    Program r(dir, args, std::move(launch));
    r.wait();
    return {r.status, r.out(), r.err()};
}

// The options --help lists, one a line in its options block.
inline std::set<std::string> help_options(const ScratchDir& dir) {
    const Result r = run(dir, {"--help"});
    std::set<std::string> options;
    bool in_block = false;
    for (const std::string& line : lines_of(r.out)) {
        if (line == "options:") {
            in_block = true;
        } else if (line.empty()) {
            in_block = false;
        } else if (in_block && line.rfind("  --", 0) == 0) {
            options.insert(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return options;
}

// Exactly one line on standard error, "zoramel: ..." holding `part`.
inline void expect_one_error_line(const Result& r, const std::string& part) {
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("zoramel: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
    EXPECT_EQ(r.err.back(), '\n');
}

// A usage error: the reason in one line, then the usage line; nothing on standard output.
inline void expect_usage_error(const Result& r, const std::string& reason) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("zoramel: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("usage: zoramel ", 0), 0u) << lines[1];
}

// The one line a finished render prints: "zoramel: wrote WHAT (m:ss.cc, SIZE)" for `frames`.
inline void expect_written_line(const Result& r, const std::string& what, int64_t frames) {
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    const int64_t centiseconds = frames * 100 / MIX_RATE;
    char length[32];
    std::snprintf(length, sizeof length, "%lld:%02lld.%02lld",
                  static_cast<long long>(centiseconds / 6000),
                  static_cast<long long>(centiseconds / 100 % 60),
                  static_cast<long long>(centiseconds % 100));
    EXPECT_EQ(lines[0].rfind("zoramel: wrote " + what + " (" + length + ", ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].back(), ')') << lines[0];
}

// The last --play status line in a program's output ("ord %3d/%-3d row %2d  m:ss.cc / ...",
// drawn over with "\r" on a terminal, one a line elsewhere).
struct PlayStatus {
    bool found = false;
    int order = 0;
    int orders = 0;
    int row = 0;
    double seconds = 0;
    std::string line;
};

inline PlayStatus last_play_status(const std::string& out) {
    PlayStatus status;
    std::string text = out;
    std::replace(text.begin(), text.end(), '\n', '\r');
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line, '\r');) {
        PlayStatus parsed;
        unsigned minutes = 0, whole = 0, hundredths = 0;
        const size_t at = line.find("ord ");
        if (at == std::string::npos) continue;
        if (std::sscanf(line.c_str() + at, "ord %d/%d row %d %u:%u.%u", &parsed.order,
                        &parsed.orders, &parsed.row, &minutes, &whole, &hundredths) == 6) {
            parsed.found = true;
            parsed.seconds = minutes * 60.0 + whole + hundredths / 100.0;
            parsed.line = line.substr(at);
            status = parsed;
        }
    }
    return status;
}

// --- Modules built here ---------------------------------------------------------------------

inline constexpr uint8_t NOTE_C4 = 49;
inline constexpr uint8_t EFFECT_JUMP = 0x0B;  // Bxx: go to order xx

struct ModulePlan {
    std::vector<uint16_t> pattern_rows;  // one pattern each
    std::vector<uint8_t> orders;
    uint16_t restart = 0;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    int jump_pattern = -1;  // this pattern's row `jump_row` jumps to order `jump_to`
    int jump_row = 0;
    uint8_t jump_to = 0;
};

// Two channels; every pattern starts a looped tone on channel 0 at row 0.
inline std::vector<uint8_t> build_module(const ModulePlan& plan) {
    song_test::XmModule m;
    m.song_length = static_cast<uint16_t>(plan.orders.size());
    m.restart = plan.restart;
    m.speed = plan.speed;
    m.bpm = plan.bpm;
    for (size_t k = 0; k < plan.orders.size(); ++k) m.orders[k] = plan.orders[k];
    for (size_t p = 0; p < plan.pattern_rows.size(); ++p) {
        song_test::XmPattern pattern;
        pattern.rows = plan.pattern_rows[p];
        for (int row = 0; row < pattern.rows; ++row) {
            if (row == 0) {
                pattern.packed.insert(pattern.packed.end(), {0x83, NOTE_C4, 1});
            } else {
                pattern.packed.push_back(0x80);
            }
            if (static_cast<int>(p) == plan.jump_pattern && row == plan.jump_row) {
                pattern.packed.insert(pattern.packed.end(), {0x98, EFFECT_JUMP, plan.jump_to});
            } else {
                pattern.packed.push_back(0x80);
            }
        }
        m.patterns.push_back(pattern);
    }
    song_test::XmInstrument instrument;
    std::vector<int16_t> wave;
    for (int i = 0; i < 100; ++i) wave.push_back(static_cast<int16_t>(i < 50 ? 8000 : -8000));
    instrument.samples.push_back(song_test::sample16(wave, 0x01, 0, 100));
    m.instruments.push_back(instrument);
    return song_test::build_xm(m);
}

// The module's name (20 bytes at offset 17) set to `name`.
inline std::vector<uint8_t> named(std::vector<uint8_t> bytes, const std::string& name) {
    for (size_t i = 0; i < 20; ++i) {
        bytes[17 + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
    }
    return bytes;
}

inline int frames_per_tick(int bpm) {
    auto player = std::make_unique<PlayerState>();
    set_bpm(*player, bpm);
    return player->frames_per_tick;
}

struct SoundInfo {
    bool opened = false;
    SF_INFO info{};
    std::vector<int16_t> samples;  // interleaved
};

inline SoundInfo read_sound(const std::string& path) {
    SoundInfo sound;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (!file) return sound;
    sound.opened = true;
    sound.samples.resize(static_cast<size_t>(sound.info.frames) * sound.info.channels);
    sf_readf_short(file, sound.samples.data(), sound.info.frames);
    sf_close(file);
    return sound;
}

// The frame after the last one that is not silent.
inline int64_t sound_end(const std::vector<int16_t>& samples) {
    for (size_t frame = samples.size() / 2; frame > 0; --frame) {
        if (samples[2 * frame - 2] != 0 || samples[2 * frame - 1] != 0) {
            return static_cast<int64_t>(frame);
        }
    }
    return 0;
}

// Waits (up to `seconds`) until `done` holds or the program has ended.
template <typename Predicate>
bool wait_while_running(Program& program, double seconds, Predicate done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && !program.ended() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

}  // namespace cli_test
