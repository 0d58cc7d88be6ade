// Keys while a song plays, sent through a terminal as a keyboard sends them: cursor and function
// keys are read whole and do not end playback, Escape alone and q quit, Space pauses with the
// position held, + and - set the volume, Left and Right move one order at once, n and p move
// between modules; the terminal's settings come back however the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"
#include "private_pipewire.h"
#include "terminal_support.h"

namespace {

using namespace cli_test;
using test_support::PseudoTerminal;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool shows_status(const std::string& out) { return last_play_status(out).found; }

// A module played on without end on ALSA's null device (which takes the audio as fast as it
// comes), on a terminal, until the status line is up.
struct LoopingOnTerminal {
    ScratchDir dir;
    PseudoTerminal terminal;
    std::unique_ptr<Program> program;

    explicit LoopingOnTerminal(const std::vector<std::vector<uint8_t>>& modules = {
                                   build_module({{4}, {0}})}) {
        std::vector<std::string> args = {"--play"};
        for (size_t k = 0; k < modules.size(); ++k) {
            const std::string path = dir.file("song" + std::to_string(k) + ".xm");
            write_file(path, modules[k]);
            args.push_back(path);
        }
        args.push_back("--loop");
        program = std::make_unique<Program>(
            dir, args,
            Launch::on_terminal(terminal.slave(), {{"ALSA_CONFIG_PATH", null_device(dir)}}));
    }
    bool started() { return terminal.read_until(60.0, shows_status); }
    // Sends keys and gives the program time to take them (it looks 25 times a second).
    void press(const std::string& keys) {
        terminal.send(keys);
        terminal.read(300);
    }
    // True once the status line holds `text` (within ten seconds).
    bool line_shows(const std::string& text) {
        return terminal.read_until(10.0, [&](const std::string& out) {
            return last_play_status(out).line.find(text) != std::string::npos;
        });
    }
    std::string line() const { return last_play_status(terminal.transcript()).line; }
};

TEST(CliKeys, CursorAndFunctionKeysDoNotEndPlayback) {
    LoopingOnTerminal run;
    ASSERT_TRUE(run.started()) << run.terminal.transcript();
    // Up, Down, F1, F5, Ctrl+Right and Page Down, each as its terminal sends it.
    for (const char* key : {"\x1b[A", "\x1b[B", "\x1bOP", "\x1b[15~", "\x1b[1;5C", "\x1b[6~"}) {
        run.press(key);
        EXPECT_FALSE(run.program->ended())
            << "ended by " << ::testing::PrintToString(std::string(key));
    }
    run.press("q");
    EXPECT_EQ(run.program->wait(10.0), 0);
}

TEST(CliKeys, EscapeAloneAndQQuit) {
    for (const char* key : {"\x1b", "q", "Q"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(key)));
        LoopingOnTerminal run;
        ASSERT_TRUE(run.started()) << run.terminal.transcript();
        const auto sent = Clock::now();
        run.terminal.send(key);
        EXPECT_EQ(run.program->wait(10.0), 0);
        EXPECT_LT(seconds_since(sent), 2.0);
    }
}

TEST(CliKeys, NAndPMoveBetweenModules) {
    LoopingOnTerminal run({named(build_module({{4}, {0}}), "first tune"),
                           named(build_module({{4}, {0}}), "second tune"),
                           named(build_module({{4}, {0}}), "third tune")});
    ASSERT_TRUE(run.started()) << run.terminal.transcript();
    EXPECT_TRUE(run.line_shows("first tune")) << run.line();
    run.press("n");
    EXPECT_TRUE(run.line_shows("second tune")) << run.line();
    run.press("n");
    EXPECT_TRUE(run.line_shows("third tune")) << run.line();
    run.press("p");
    EXPECT_TRUE(run.line_shows("second tune")) << run.line();
    run.press("q");
    EXPECT_EQ(run.program->wait(10.0), 0);
}

TEST(CliKeys, PlusAndMinusSetTheVolumeInThreeDecibelSteps) {
    LoopingOnTerminal run;
    ASSERT_TRUE(run.started()) << run.terminal.transcript();
    run.press("-");
    EXPECT_TRUE(run.line_shows("vol -3 dB")) << run.line();
    run.press("--");
    EXPECT_TRUE(run.line_shows("vol -9 dB")) << run.line();
    run.press("++++");
    EXPECT_TRUE(run.line_shows("vol +3 dB")) << run.line();
    run.press("-");
    EXPECT_TRUE(run.terminal.read_until(5.0, [](const std::string& out) {
        const std::string line = last_play_status(out).line;
        return !line.empty() && line.find("vol") == std::string::npos;
    })) << run.line();
    run.press("q");
    EXPECT_EQ(run.program->wait(10.0), 0);
}

// However the program ends on a terminal (a key, Ctrl-C, SIGTERM, SIGHUP, SIGQUIT), the terminal's
// echo and line editing come back, and the status is 0 or 128 + the signal.
TEST(CliKeys, TheTerminalIsRestoredOnEveryWayOut) {
    struct Case {
        const char* what;
        int signal;  // 0: the q key
        int status;
    };
    for (const Case& c :
         {Case{"q", 0, 0}, Case{"SIGINT", SIGINT, 130}, Case{"SIGTERM", SIGTERM, 143},
          Case{"SIGHUP", SIGHUP, 129}, Case{"SIGQUIT", SIGQUIT, 131}}) {
        SCOPED_TRACE(c.what);
        // A new terminal echoes and edits lines (ECHO, ICANON) until the program changes that.
        LoopingOnTerminal run;
        ASSERT_TRUE(run.started()) << run.terminal.transcript();
        EXPECT_FALSE(run.terminal.settings().c_lflag & ECHO) << "keys are read without echo";
        if (c.signal == 0) {
            run.terminal.send("q");
        } else {
            kill(run.program->pid(), c.signal);
        }
        EXPECT_EQ(run.program->wait(10.0), c.status);
        const struct termios after = run.terminal.settings();
        EXPECT_TRUE(after.c_lflag & ECHO);
        EXPECT_TRUE(after.c_lflag & ICANON);
    }
}

// --- On a device that plays in real time ----------------------------------------------------

// The program on a private PipeWire server (real-time pace), on a terminal.
class CliKeysInRealTime : public ::testing::Test {
protected:
    ScratchDir dir;
    test_support::PrivatePipeWire server;
    PseudoTerminal terminal;
    std::unique_ptr<Program> program;

    void SetUp() override {
        std::filesystem::create_directory(dir.file("pw"));
        if (!server.start(dir.file("pw"))) {
            if (server.unavailable()) GTEST_SKIP() << server.reason();
            FAIL() << "the private PipeWire server did not start: " << server.reason();
        }
    }
    void start(const std::vector<std::string>& args) {
        program = std::make_unique<Program>(dir, args,
                                            Launch::on_terminal(terminal.slave(), server.env()));
    }
    PlayStatus status_after(double seconds) {
        terminal.read(static_cast<int>(seconds * 1000));
        return last_play_status(terminal.transcript());
    }
};

// Four 64-row orders of 7.68 s each, every one starting its own tone.
std::vector<uint8_t> four_orders() { return build_module({{64, 64, 64, 64}, {0, 1, 2, 3}}); }

TEST_F(CliKeysInRealTime, SpacePausesWithThePositionHeldAndResumes) {
    write_file(dir.file("song.xm"), four_orders());
    start({"--play", dir.file("song.xm")});
    ASSERT_TRUE(terminal.read_until(60.0, [](const std::string& out) {
        return last_play_status(out).seconds >= 0.5;
    })) << terminal.transcript();
    terminal.send(" ");
    const PlayStatus paused = status_after(0.5);
    EXPECT_NE(paused.line.find("paused"), std::string::npos) << paused.line;
    const PlayStatus later = status_after(1.0);
    EXPECT_EQ(later.seconds, paused.seconds) << "the position moved while paused";
    terminal.send(" ");
    const PlayStatus resumed = status_after(1.0);
    EXPECT_EQ(resumed.line.find("paused"), std::string::npos) << resumed.line;
    EXPECT_GT(resumed.seconds, paused.seconds + 0.5);
    EXPECT_LT(resumed.seconds, paused.seconds + 1.5);
    terminal.send("q");
    EXPECT_EQ(program->wait(10.0), 0);
}

// Left and Right are heard at once (playback starts again at the order), not after the two
// seconds of audio queued; the time shown is that of the order's start.
TEST_F(CliKeysInRealTime, LeftAndRightMoveOneOrderAtOnce) {
    write_file(dir.file("song.xm"), four_orders());
    start({"--play", dir.file("song.xm")});
    ASSERT_TRUE(terminal.read_until(60.0, shows_status)) << terminal.transcript();
    EXPECT_EQ(status_after(0.3).order, 0);
    const double order_seconds = 64 * 6 * frames_per_tick(125) / 44100.0;
    for (const int expected : {1, 2, 1, 0, 0}) {
        terminal.send(expected > last_play_status(terminal.transcript()).order ? "\x1b[C"
                                                                               : "\x1b[D");
        const PlayStatus now = status_after(0.6);
        EXPECT_EQ(now.order, expected) << now.line;
        EXPECT_GE(now.seconds, expected * order_seconds) << now.line;
        EXPECT_LT(now.seconds, expected * order_seconds + 1.0) << now.line;
        EXPECT_FALSE(program->ended());
    }
    // Right on the last order of a module played once ends its turn.
    for (int k = 0; k < 4; ++k) {
        terminal.send("\x1b[C");
        terminal.read(300);
    }
    EXPECT_EQ(program->wait(10.0), 0);
}

// The demo: Escape ends it at once; other keys, cursor keys included, do not.
TEST_F(CliKeysInRealTime, DemoEndsOnEscapeAlone) {
    start({});
    ASSERT_TRUE(terminal.read_until(120.0, [](const std::string& out) {
        return out.find("seconds  1.") != std::string::npos;
    })) << terminal.transcript().substr(0, 2000);
    for (const char* key : {"\x1b[A", "\x1b[D", "\x1bOQ", "x"}) {
        terminal.send(key);
        terminal.read(200);
        EXPECT_FALSE(program->ended()) << ::testing::PrintToString(std::string(key));
    }
    const auto sent = Clock::now();
    terminal.send("\x1b");
    EXPECT_EQ(program->wait(10.0), 0);
    EXPECT_LT(seconds_since(sent), 2.0);
}

}  // namespace
