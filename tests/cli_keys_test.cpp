// SPDX-License-Identifier: MIT
// Keys while a song plays, sent through a terminal as a keyboard sends them: cursor and function
// keys are read whole and do not end playback, Escape alone and q quit, Space pauses with the
// position held, + and - set the volume, Left and Right move one order at once, the seek keys by
// time, the digits mute channels, n and p move between modules; the terminal's settings come
// back however the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <regex>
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

// A process's state letter from /proc (S sleeping, R running, T stopped, Z a zombie), or 0 when
// it has gone.
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    const char state = stat[close + 2];
    return state == 'Z' ? 0 : state;
}

// Words quoted for the shell, joined.
std::string shell_command(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& word : words) {
        command += (command.empty() ? "" : " ") + test_support::shell_quote(word);
    }
    return command;
}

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

// , and . step one second back or on, < and > ten seconds (from a seek not yet heard, so two
// presses make two steps), never before the start; the new time is heard (and shown) within the
// device's own buffer, not after the ring's two seconds. 1 to 9 and 0 mute or unmute channels 1
// to 10, shown after the line; a digit past the module's channels does nothing.
TEST(CliKeys, SeekKeysStepOneAndTenSecondsAndDigitsMuteChannels) {
    LoopingOnTerminal run;
    ASSERT_TRUE(run.started()) << run.terminal.transcript();
    const auto seconds = [&] { return last_play_status(run.terminal.transcript()).seconds; };
    // Sends `keys` and waits (up to 3 s) for the time shown to lie within [low, high).
    const auto reaches = [&](const std::string& keys, double low, double high) {
        run.terminal.send(keys);
        return run.terminal.read_until(3.0, [&](const std::string& out) {
            const double now = last_play_status(out).seconds;
            return now >= low && now < high;
        });
    };
    double now = seconds();
    EXPECT_TRUE(reaches(">", now + 10, now + 11.5)) << run.line();
    now = seconds();
    EXPECT_TRUE(reaches(">>", now + 20, now + 21.5)) << run.line();
    now = seconds();
    EXPECT_TRUE(reaches("<", now - 10, now - 8.5)) << run.line();
    now = seconds();
    EXPECT_TRUE(reaches(",,,,", now - 4, now - 2.5)) << run.line();
    now = seconds();
    EXPECT_TRUE(reaches("...", now + 3, now + 4.5)) << run.line();
    EXPECT_TRUE(reaches("<<<<<<", 0, 1.5)) << run.line();
    EXPECT_FALSE(run.program->ended());
    run.press("1");
    EXPECT_TRUE(run.line_shows("mute 1")) << run.line();
    run.press("2");
    EXPECT_TRUE(run.line_shows("mute 1,2")) << run.line();
    run.press("1");
    EXPECT_TRUE(run.line_shows("mute 2")) << run.line();
    run.press("0");
    EXPECT_NE(run.line().find("mute 2"), std::string::npos) << run.line();
    run.press("2");
    EXPECT_TRUE(run.terminal.read_until(5.0, [](const std::string& out) {
        const std::string line = last_play_status(out).line;
        return !line.empty() && line.find("mute") == std::string::npos;
    })) << run.line();
    run.press("h");
    EXPECT_NE(run.terminal.transcript().find(", and . one second back or on"), std::string::npos);
    run.press("q");
    EXPECT_EQ(run.program->wait(10.0), 0);
}

// A seek key past the end of a module played once ends its turn (the next module plays, or the
// program ends), as Right on its last order does.
TEST(CliKeys, ASeekPastTheEndOfAModulePlayedOnceEndsItsTurn) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{16, 16, 16, 16}, {0, 1, 2, 3}}));  // 7.68 s
    PseudoTerminal terminal;
    Program program(
        dir, {"--play", dir.file("song.xm")},
        Launch::on_terminal(terminal.slave(), {{"ALSA_CONFIG_PATH", null_device(dir)}}));
    ASSERT_TRUE(terminal.read_until(60.0, shows_status)) << terminal.transcript();
    const auto sent = Clock::now();
    terminal.send(">");
    EXPECT_EQ(program.wait(10.0), 0);
    EXPECT_LT(seconds_since(sent), 3.0);
    EXPECT_LT(last_play_status(terminal.transcript()).seconds, 7.7) << terminal.transcript();
}

// However the program ends on a terminal (a key, a signal that stops it cleanly, or any other
// signal that ends a program: a timer's, a user's, a fault's, a real-time one), the terminal's
// echo and line editing come back, and the status is 0 or 128 + the signal.
TEST(CliKeys, TheTerminalIsRestoredOnEveryWayOut) {
    struct Case {
        const char* what;
        int signal;  // 0: the q key
        int status;
    };
    for (const Case& c :
         {Case{"q", 0, 0}, Case{"SIGINT", SIGINT, 130}, Case{"SIGTERM", SIGTERM, 143},
          Case{"SIGHUP", SIGHUP, 129}, Case{"SIGQUIT", SIGQUIT, 131},
          Case{"SIGUSR1", SIGUSR1, 128 + SIGUSR1}, Case{"SIGUSR2", SIGUSR2, 128 + SIGUSR2},
          Case{"SIGALRM", SIGALRM, 128 + SIGALRM}, Case{"SIGVTALRM", SIGVTALRM, 128 + SIGVTALRM},
          Case{"SIGPROF", SIGPROF, 128 + SIGPROF}, Case{"SIGSEGV", SIGSEGV, 128 + SIGSEGV},
          Case{"SIGABRT", SIGABRT, 128 + SIGABRT}, Case{"SIGRTMIN", SIGRTMIN, 128 + SIGRTMIN}}) {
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

// The demo and a playlist take the terminal the same way and give it back on a fatal signal.
TEST(CliKeys, TheDemoAndAPlaylistRestoreTheTerminalOnAFatalSignal) {
    ScratchDir dir;
    write_file(dir.file("a.xm"), build_module({{4}, {0}}));
    write_file(dir.file("b.xm"), build_module({{4}, {0}}));
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--play", dir.file("a.xm"), dir.file("b.xm"), "--loop"}};
    for (const auto& args : modes) {
        for (const int signal_number : {SIGUSR1, SIGALRM, SIGSEGV}) {
            SCOPED_TRACE(::testing::PrintToString(args) + " signal " +
                         std::to_string(signal_number));
            PseudoTerminal terminal;
            Program program(
                dir, args,
                Launch::on_terminal(terminal.slave(), {{"ALSA_CONFIG_PATH", null_device(dir)}}));
            ASSERT_TRUE(terminal.read_until(60.0, [&](const std::string&) {
                return !(terminal.settings().c_lflag & ECHO);
            })) << terminal.transcript();
            kill(program.pid(), signal_number);
            EXPECT_EQ(program.wait(10.0), 128 + signal_number);
            EXPECT_TRUE(terminal.settings().c_lflag & ECHO);
            EXPECT_TRUE(terminal.settings().c_lflag & ICANON);
        }
    }
}

// Started in the background of an interactive shell (job control on), the program plays on
// without touching the terminal (setting it would stop the program with SIGTTOU) and reads no
// keys; brought to the foreground it takes the terminal and q ends it. Stopped with Ctrl-Z it
// gives the shell its settings back first.
TEST(CliKeys, InTheBackgroundTheTerminalIsLeftAloneUntilTheForeground) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    PseudoTerminal terminal;
    const std::string play =
        shell_command({ZORAMEL_BINARY, "--play", dir.file("song.xm"), "--loop"});
    // sh -m: every job in its own process group, the shell's the terminal's foreground group.
    test_support::ChildOptions options;
    options.terminal = terminal.slave();
    options.env = {{"ALSA_CONFIG_PATH", null_device(dir)}, {"PS1", "$ "}};
    test_support::ChildProcess shell({"/bin/sh", "-mi"}, options);
    ASSERT_TRUE(terminal.read_until(10.0, [](const std::string& out) {
        return out.find("$ ") != std::string::npos;
    })) << terminal.transcript();
    terminal.send(play + " > /dev/null 2>&1 &\n");
    terminal.send("echo pid=$!.\n");
    std::smatch match;
    const std::regex echoed_pid("pid=([0-9]+)\\.");
    ASSERT_TRUE(terminal.read_until(10.0, [&](const std::string& out) {
        return std::regex_search(out, match, echoed_pid);
    })) << terminal.transcript();
    const pid_t pid = std::stoi(match[1].str());
    // The job is the shell's child, not ours: a failed check must not leave it running.
    struct KillAtEnd {
        pid_t pid;
        ~KillAtEnd() {
            if (process_state(pid) != 0) kill(pid, SIGKILL);
        }
    } kill_at_end{pid};
    // Two seconds in the background: still running, not stopped, the terminal untouched.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const char state = process_state(pid);
    EXPECT_TRUE(state == 'S' || state == 'R') << state << terminal.read(100);
    EXPECT_TRUE(terminal.settings().c_lflag & ECHO);
    terminal.send("fg\n");
    EXPECT_TRUE(terminal.read_until(10.0, [&](const std::string&) {
        return !(terminal.settings().c_lflag & ECHO);
    })) << "the terminal was not taken in the foreground";
    terminal.send("\x1a");  // Ctrl-Z
    EXPECT_TRUE(terminal.read_until(10.0,
                                    [&](const std::string&) {
                                        return process_state(pid) == 'T' &&
                                               (terminal.settings().c_lflag & ECHO);
                                    }))
        << "stopped " << process_state(pid) << ", echo " << (terminal.settings().c_lflag & ECHO);
    terminal.send("fg\n");
    EXPECT_TRUE(terminal.read_until(10.0, [&](const std::string&) {
        return !(terminal.settings().c_lflag & ECHO);
    })) << "the terminal was not taken again";
    terminal.send("q");
    EXPECT_TRUE(terminal.read_until(10.0, [&](const std::string&) {
        return process_state(pid) == 0;
    })) << terminal.transcript();
    EXPECT_TRUE(terminal.settings().c_lflag & ECHO);
    terminal.send("exit\n");
    shell.wait(10.0);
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
