// SPDX-License-Identifier: MIT
// The status line as a user sees it: on a terminal it stays on one row whatever the width (the
// screen is read from tmux, which wraps lines as a terminal does), also after a resize; in a log
// or a pipe there are no carriage-return updates, one line per order at most.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"
#include "private_pipewire.h"
#include "terminal_support.h"

namespace {

using namespace cli_test;
using test_support::shell_quote;
using test_support::TmuxScreen;

int rows_holding(const std::vector<std::string>& rows, const std::string& text) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const std::string& row) {
        return row.find(text) != std::string::npos;
    }));
}

// zoramel with `args` as a command for tmux, on ALSA's null device.
std::string command(const ScratchDir& dir, const std::vector<std::string>& args) {
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "literal" + a temporary.
    std::string line = "env ALSA_CONFIG_PATH=";
    line += shell_quote(null_device(dir));
    line += " ";
    line += shell_quote(ZORAMEL_BINARY);
    for (const std::string& arg : args) {
        line += " ";
        line += shell_quote(arg);
    }
    return line;
}

class CliTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::program_exists("tmux")) GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDir dir;
};

// A window narrower than the line: the line is cut to fit, so it stays on its row instead of
// adding a row with every update; after a resize the lines fit the new width.
TEST_F(CliTerminal, StatusLineFitsANarrowTerminalAndFollowsAResize) {
    write_file(dir.file("song.xm"), named(build_module({{64}, {0}}), "a tune with a long name"));
    TmuxScreen screen(dir, 40, 12, command(dir, {"--play", dir.file("song.xm"), "--loop"}));
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for_screen(30.0, [](const std::string& s) {
        return s.find("ord ") != std::string::npos;
    })) << screen.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a dozen updates
    std::vector<std::string> rows = screen.rows();
    EXPECT_EQ(rows.size(), 1u) << screen.screen();
    EXPECT_EQ(rows_holding(rows, "ord "), 1) << screen.screen();
    for (const std::string& row : rows) EXPECT_LE(row.size(), 39u) << row;

    screen.resize(28, 12);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rows = screen.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().rfind("ord ", 0), 0u) << screen.screen();
    EXPECT_LE(rows.back().size(), 27u) << rows.back();
    const size_t settled = rows.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(screen.rows().size(), settled) << "rows keep being added:\n" << screen.screen();
    screen.send_keys({"q"});
    ASSERT_TRUE(test_support::wait_for(10.0, [&] { return screen.ended(); }));
    EXPECT_EQ(screen.exit_status(), 0);
}

// The row of the screen that holds the status line ("ord " at its start), or "" before there is one.
std::string status_row(TmuxScreen& screen) {
    for (const std::string& row : screen.rows()) {
        if (row.rfind("ord ", 0) == 0) return row;
    }
    return "";
}

// Each key's effect on the line, as a user sees it: a mark comes and goes and the line is redrawn
// whole, with nothing of a longer line before it left on the row; at 40 columns the marks stay
// and the other fields give way.
TEST_F(CliTerminal, PauseAndVolumeMarksComeAndGoWithNothingLeftBehind) {
    const std::string name = "a tune, long named";
    write_file(dir.file("song.xm"), named(build_module({{64}, {0}}), name));
    struct Step {
        const char* key;
        const char* shown;      // in the row after the key ("" for none)
        const char* not_shown;  // nowhere on the row after the key
    };
    const Step steps[] = {
        {"Space", "paused", "vol"}, {"Space", "", "paused"},          {"Space", "paused", "vol"},
        {"-", "vol -3 dB", "xx"},   {"Space", "vol -3 dB", "paused"}, {"+", "", "dB"},
    };
    for (const int columns : {100, 40}) {
        SCOPED_TRACE(columns);
        TmuxScreen screen(dir, columns, 12,
                          command(dir, {"--play", dir.file("song.xm"), "--loop"}));
        ASSERT_TRUE(screen.started());
        ASSERT_TRUE(screen.wait_for_screen(30.0, [](const std::string& s) {
            return s.find("ord ") != std::string::npos;
        })) << screen.screen();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.key);
            screen.send_keys({step.key});
            EXPECT_TRUE(test_support::wait_for(5.0, [&] {
                const std::string row = status_row(screen);
                return row.find(step.shown) != std::string::npos &&
                       row.find(step.not_shown) == std::string::npos;
            })) << screen.screen();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few more updates
            const std::vector<std::string> rows = screen.rows();
            EXPECT_EQ(rows.size(), 1u) << screen.screen();
            const std::string row = status_row(screen);
            EXPECT_LE(static_cast<int>(row.size()), columns - 1) << row;
            if (columns == 100 && std::string(step.shown).empty()) {
                // Nothing after the name: no tail of "paused" or of "vol -3 dB".
                EXPECT_EQ(row.substr(row.size() - name.size()), name) << row;
            }
        }
        screen.send_keys({"q"});
        ASSERT_TRUE(test_support::wait_for(10.0, [&] { return screen.ended(); }));
        EXPECT_EQ(screen.exit_status(), 0);
    }
}

// The demo's line keeps its own text; pause and volume show as marks after it, also at 40
// columns, and go again.
TEST_F(CliTerminal, TheDemoShowsPauseAndVolumeAfterItsLine) {
    for (const int columns : {80, 40}) {
        SCOPED_TRACE(columns);
        TmuxScreen screen(dir, columns, 30, command(dir, {}));
        ASSERT_TRUE(screen.started());
        ASSERT_TRUE(screen.wait_for_screen(60.0, [](const std::string& s) {
            return s.find("seconds") != std::string::npos;
        })) << screen.screen();
        const std::regex own("^ord +[0-9]+ row +[0-9]+ seconds +[0-9]+\\.[0-9][0-9]");
        screen.send_keys({"Space"});
        screen.send_keys({"-"});
        EXPECT_TRUE(test_support::wait_for(5.0, [&] {
            const std::string row = status_row(screen);
            return row.find("paused") != std::string::npos &&
                   row.find("vol -3 dB") != std::string::npos;
        })) << screen.screen();
        std::string row = status_row(screen);
        EXPECT_LE(static_cast<int>(row.size()), columns - 1) << row;
        if (columns == 80) {
            EXPECT_TRUE(std::regex_search(row, own)) << row;
            EXPECT_GT(row.find("paused"), row.find("seconds")) << row;
        }
        screen.send_keys({"Space"});
        screen.send_keys({"+"});
        EXPECT_TRUE(test_support::wait_for(5.0, [&] {
            const std::string now = status_row(screen);
            return now.find("paused") == std::string::npos && now.find("dB") == std::string::npos;
        })) << screen.screen();
        row = status_row(screen);
        EXPECT_TRUE(std::regex_search(row, own)) << row;
        screen.send_keys({"q"});
        ASSERT_TRUE(test_support::wait_for(10.0, [&] { return screen.ended(); }));
        EXPECT_EQ(screen.exit_status(), 0);
    }
}

// h shows the keys on rows of their own, and the status line goes on below them; in the demo too.
TEST_F(CliTerminal, HShowsTheKeysAboveTheStatusLine) {
    write_file(dir.file("song.xm"), build_module({{64}, {0}}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--play", dir.file("song.xm"), "--loop"},
          std::vector<std::string>{}}) {
        SCOPED_TRACE(args.size());
        TmuxScreen screen(dir, 100, 30, command(dir, args));
        ASSERT_TRUE(screen.started());
        ASSERT_TRUE(screen.wait_for_screen(60.0, [](const std::string& s) {
            return s.find("ord ") != std::string::npos;
        })) << screen.screen();
        screen.send_keys({"h"});
        ASSERT_TRUE(screen.wait_for_screen(5.0, [](const std::string& s) {
            return s.find("keys: q or Escape quit, Space pause") != std::string::npos;
        })) << screen.screen();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<std::string> rows = screen.rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().rfind("ord ", 0), 0u) << screen.screen();
        EXPECT_EQ(rows_holding(rows, "keys: "), 1) << screen.screen();
        if (!args.empty()) EXPECT_EQ(rows_holding(rows, "n and p"), 1) << screen.screen();
        screen.send_keys({"q"});
        ASSERT_TRUE(test_support::wait_for(10.0, [&] { return screen.ended(); }));
        EXPECT_EQ(screen.exit_status(), 0);
    }
}

// The progress bar of a render on a narrow terminal stays on one row too.
TEST_F(CliTerminal, ProgressBarStaysOnOneRowOfANarrowTerminal) {
    write_file(dir.file("song.xm"), build_module({{64}, {0, 0, 0, 0, 0, 0, 0, 0}}));
    TmuxScreen screen(dir, 30, 12,
                      command(dir, {"--play", dir.file("song.xm"), "--wav", dir.file("out.wav")}) +
                          "; echo STATUS=$?; sleep 30");
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for_screen(60.0, [](const std::string& s) {
        return s.find("STATUS=") != std::string::npos;
    })) << screen.screen();
    EXPECT_NE(screen.screen().find("STATUS=0"), std::string::npos) << screen.screen();
    const std::vector<std::string> rows = screen.rows();
    // The bar's last state, then the line saying what was written (wrapped, as any long line is),
    // then the status.
    ASSERT_FALSE(rows.empty()) << screen.screen();
    EXPECT_EQ(rows_holding(rows, "%"), 1) << screen.screen();
    EXPECT_NE(rows[0].find("100%"), std::string::npos) << screen.screen();
    EXPECT_LE(rows[0].size(), 29u) << rows[0];
}

// A message after the status line (the module that cannot be loaded next in the list) starts on a
// row of its own, and the shell's prompt after the program on one of its own too.
TEST_F(CliTerminal, MessagesAfterTheStatusLineStartTheirOwnRow) {
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    const std::string program =
        command(dir, {"--play", dir.file("song.xm"), dir.file("missing.xm")});
    // The pane is kept alive after the prompt: tmux's own note on a dead pane would scroll it.
    TmuxScreen screen(dir, 100, 12, program + "; echo PROMPT; sleep 30");
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for_screen(30.0, [](const std::string& s) {
        return s.find("PROMPT") != std::string::npos;
    })) << screen.screen();
    const std::vector<std::string> rows = screen.rows();
    ASSERT_EQ(rows.size(), 3u) << screen.screen();
    EXPECT_EQ(rows[0].rfind("ord ", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind("zoramel: " + dir.file("missing.xm") + ": cannot open", 0), 0u)
        << rows[1];
    EXPECT_EQ(rows[2], "PROMPT");
}

// --wav - with standard output on a terminal is refused before any work, with the reason, and no
// binary reaches the terminal; with standard output redirected the stream is written.
TEST(CliWavStream, ATerminalAsStandardOutputIsRefused) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--wav", "-"},
          std::vector<std::string>{"--play", dir.file("song.xm"), "--wav", "-"}}) {
        SCOPED_TRACE(args.size());
        test_support::PseudoTerminal terminal;
        ASSERT_TRUE(terminal.ok());
        test_support::ChildOptions options;
        options.terminal = terminal.slave();
        std::vector<std::string> argv = {ZORAMEL_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        test_support::ChildProcess program(argv, options);
        const int status = program.wait(60.0);
        terminal.read(200);
        EXPECT_EQ(status, 2) << terminal.transcript();
        EXPECT_NE(terminal.transcript().find("--wav -: standard output is a terminal"),
                  std::string::npos)
            << terminal.transcript();
        EXPECT_EQ(terminal.transcript().find("RIFF"), std::string::npos);
    }
    const Result redirected = run(dir, {"--play", dir.file("song.xm"), "--wav", "-"});
    EXPECT_EQ(redirected.status, 0) << redirected.err;
    EXPECT_EQ(redirected.out.rfind("RIFF", 0), 0u);
}

// Standard output in a file or a pipe: no carriage-return updates, a line when the order being
// heard changes and the last position at the end.
class CliStatusLog : public ::testing::Test {
protected:
    ScratchDir dir;
};

// The order positions ("ord   N/") of the status lines of `out`, in the order written.
std::vector<int> logged_orders(const std::string& out) {
    std::vector<int> orders;
    for (const std::string& line : lines_of(out)) {
        if (line.rfind("ord ", 0) == 0) orders.push_back(std::atoi(line.c_str() + 4));
    }
    return orders;
}

// A line is written when the order changes; only the last position may repeat the order of the
// line before it.
void expect_a_line_per_order_change(const std::vector<int>& orders, const std::string& out) {
    ASSERT_FALSE(orders.empty()) << out;
    for (size_t i = 1; i + 1 < orders.size(); ++i) EXPECT_NE(orders[i], orders[i - 1]) << out;
}

// On a device that plays in real time every order is heard for longer than the loop's looks are
// apart, so each has its line.
TEST_F(CliStatusLog, EveryOrderHasItsLineOnARealTimeDevice) {
    test_support::PrivatePipeWire server;
    std::filesystem::create_directory(dir.file("pw"));
    if (!server.start(dir.file("pw"))) {
        if (server.unavailable()) GTEST_SKIP() << server.reason();
        FAIL() << "the private PipeWire server did not start: " << server.reason();
    }
    // Four orders of four rows, 0.48 s each.
    write_file(dir.file("song.xm"), build_module({{4, 4, 4}, {0, 1, 2, 1}}));
    const Result played = run(dir, {"--play", dir.file("song.xm")}, Launch::with_env(server.env()));
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out.find('\r'), std::string::npos);
    const std::vector<std::string> lines = lines_of(played.out);
    ASSERT_FALSE(lines.empty()) << played.out;
    EXPECT_EQ(lines[0].rfind("ord   0/4 ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" / 0:01.92  "), std::string::npos) << lines[0];
    std::vector<int> orders = logged_orders(played.out);
    expect_a_line_per_order_change(orders, played.out);
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    EXPECT_EQ(orders, (std::vector<int>{0, 1, 2, 3})) << played.out;
}

// ALSA's null device plays at the clock's pace, as a sound card would: a module takes its length,
// every order has its line, --seconds ends at the time asked for with the status never past it,
// and the demo plays for its 80 s, its last line just past its end at 76 s.
TEST_F(CliStatusLog, TheNullDevicePlaysInRealTimeAndLogsEachOrder) {
    const Launch null = Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}});
    // Four orders of sixteen rows, 1.92 s each.
    write_file(dir.file("song.xm"), build_module({{16, 16, 16}, {0, 1, 2, 1}}));
    auto timed_run = [&](const std::vector<std::string>& args, double* seconds) {
        const auto start = std::chrono::steady_clock::now();
        Result r = run(dir, args, null);
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return r;
    };
    double took = 0;
    const Result played = timed_run({"--play", dir.file("song.xm")}, &took);
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_GE(took, 7.6) << played.out;
    EXPECT_EQ(played.out.find('\r'), std::string::npos);
    std::vector<int> orders = logged_orders(played.out);
    expect_a_line_per_order_change(orders, played.out);
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    EXPECT_EQ(orders, (std::vector<int>{0, 1, 2, 3})) << played.out;

    const Result second = timed_run({"--play", dir.file("song.xm"), "--seconds", "1"}, &took);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_GE(took, 0.95) << second.out;
    for (const std::string& line : lines_of(second.out)) {
        const size_t time = line.find("  0:0");
        ASSERT_NE(time, std::string::npos) << line;
        EXPECT_LE(std::atof(line.c_str() + time + 4), 1.0) << "past the end played: " << line;
    }
    EXPECT_NE(lines_of(second.out).back().find("  0:01.00 "), std::string::npos) << second.out;

    const Result demo = timed_run({}, &took);
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_GE(took, 76.0);
    EXPECT_EQ(demo.out.find('\r'), std::string::npos);
    expect_a_line_per_order_change(logged_orders(demo.out), demo.out);
    // The loop looks every 40 ms: the first look past the end shows 76.01 to 76.05 s or so.
    const std::string last = lines_of(demo.out).back();
    const size_t seconds = last.find("seconds ");
    ASSERT_NE(seconds, std::string::npos) << demo.out;
    EXPECT_GT(std::atof(last.c_str() + seconds + 8), 76.0) << demo.out;
    EXPECT_LT(std::atof(last.c_str() + seconds + 8), 76.1) << demo.out;
}

}  // namespace
