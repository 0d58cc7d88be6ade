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
        if (!args.empty()) {
            EXPECT_EQ(rows_holding(rows, "n and p"), 1) << screen.screen();
        }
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

// --- The live view (--view, v) ---------------------------------------------------------------

// A module of 64 rows with the tone on channel 1 at row 0, played on without end.
std::string view_module(const ScratchDir& dir) {
    const std::string path = dir.file("view.xm");
    write_file(path, named(build_module({{64}, {0}}), "view tune"));
    return path;
}

// The screen of the view: no row wider than the width less one, no more rows than the height,
// the header (name, format, position, time), the meters and one row marked as the one heard.
void expect_a_fitting_view(TmuxScreen& screen, int columns, int rows) {
    const std::vector<std::string> lines = screen.rows();
    ASSERT_GE(lines.size(), 5u) << screen.screen();
    EXPECT_LE(static_cast<int>(lines.size()), rows) << screen.screen();
    for (const std::string& line : lines) {
        EXPECT_LE(static_cast<int>(line.size()), columns - 1) << line;
    }
    EXPECT_EQ(lines[0], "view tune  XM, 2 channels") << screen.screen();
    EXPECT_EQ(lines[1].rfind("ord 0/1  pat 0  row ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("speed 6  bpm 125"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("0:0", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("      1 #", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("  2 ."), std::string::npos) << lines[3];
    // Every row below the meters a pattern row (blank before row 0): the label, then the cells.
    const std::regex pattern_row(
        R"([> ][ \d]{2}\d\|(\.\.\.|C-4) (\.\.|01) \.\. \.\.\.\|\.\.\. \.\. \.\. \.\.\.)"
        R"(|[> ] {3}\| {13}\|)");
    int marked = 0;
    for (size_t k = 4; k < lines.size(); ++k) {
        EXPECT_TRUE(std::regex_match(lines[k], pattern_row)) << lines[k];
        marked += lines[k].rfind(">", 0) == 0;
    }
    EXPECT_EQ(static_cast<int>(lines.size()), rows) << screen.screen();
    EXPECT_EQ(marked, 1) << screen.screen();
}

// The view at 80x24 and at 200x60: it fits, the keys' marks come and go in its time line with
// nothing left behind, it fits again after a resize, and q gives the screen back as it was, with
// the status line where playing ended and the cursor shown.
TEST_F(CliTerminal, LiveViewFitsTheTerminalFollowsKeysAndResizesAndGivesTheScreenBack) {
    const std::string module = view_module(dir);
    struct Size {
        int columns, rows;          // at the start
        int new_columns, new_rows;  // after the resize
    } sizes[] = {{80, 24, 50, 12}, {200, 60, 120, 30}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        ScratchDir own;  // a tmux server of its own: the last one may still be going away
        TmuxScreen screen(
            own, size.columns, size.rows,
            command(dir, {"--play", module, "--loop", "--view"}) + "; echo STATUS=$?; sleep 30");
        ASSERT_TRUE(screen.started());
        ASSERT_TRUE(screen.wait_for_screen(30.0, [](const std::string& s) {
            return s.find("XM, 2 channels") != std::string::npos;
        })) << screen.screen();
        EXPECT_EQ(screen.pane_format("#{alternate_on}"), "1");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        expect_a_fitting_view(screen, size.columns, size.rows);
        struct Step {
            const char* key;
            const char* shown;      // on the time line after the key ("" for none)
            const char* not_shown;  // nowhere on it
        };
        const Step steps[] = {{"Space", "  paused", "vol"},
                              {"-", "paused  vol -3 dB", "xx"},
                              {"Space", "  vol -3 dB", "paused"},
                              {"+", "", "dB"}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.key);
            screen.send_keys({step.key});
            EXPECT_TRUE(test_support::wait_for(5.0, [&] {
                const std::vector<std::string> rows = screen.rows();
                if (rows.size() < 3) return false;
                return rows[2].find(step.shown) != std::string::npos &&
                       rows[2].find(step.not_shown) == std::string::npos;
            })) << screen.screen();
        }
        // Nothing after the length once the marks have gone.
        const std::vector<std::string> rows = screen.rows();
        ASSERT_GE(rows.size(), 3u);
        EXPECT_TRUE(std::regex_match(rows[2], std::regex(R"(\d+:\d\d\.\d\d / 0:07\.68)")))
            << rows[2];

        screen.resize(size.new_columns, size.new_rows);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        expect_a_fitting_view(screen, size.new_columns, size.new_rows);

        screen.send_keys({"q"});
        ASSERT_TRUE(screen.wait_for_screen(10.0, [](const std::string& s) {
            return s.find("STATUS=") != std::string::npos;
        })) << screen.screen();
        EXPECT_EQ(screen.pane_format("#{alternate_on}"), "0");
        EXPECT_EQ(screen.pane_format("#{cursor_flag}"), "1");
        const std::vector<std::string> after = screen.rows();
        ASSERT_EQ(after.size(), 2u) << screen.screen();
        EXPECT_EQ(after[0].rfind("ord   0/1   row ", 0), 0u) << after[0];
        EXPECT_EQ(after[1], "STATUS=0");
    }
}

// v turns the view on and off while playing; back on the status line nothing of the view is
// left. Ctrl-C in the view ends the run with the screen given back and the cursor shown.
TEST_F(CliTerminal, VTogglesTheViewAndCtrlCLeavesItCleanly) {
    const std::string module = view_module(dir);
    TmuxScreen screen(dir, 80, 24,
                      command(dir, {"--play", module, "--loop"}) + "; echo STATUS=$?; sleep 30");
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for_screen(30.0, [](const std::string& s) {
        return s.find("ord ") != std::string::npos;
    })) << screen.screen();
    for (int round = 0; round < 2; ++round) {
        screen.send_keys({"v"});
        ASSERT_TRUE(screen.wait_for_screen(5.0, [](const std::string& s) {
            return s.find("XM, 2 channels") != std::string::npos;
        })) << screen.screen();
        expect_a_fitting_view(screen, 80, 24);
        screen.send_keys({"v"});
        ASSERT_TRUE(screen.wait_for_screen(5.0, [](const std::string& s) {
            return s.find("channels") == std::string::npos && s.find("ord ") != std::string::npos;
        })) << screen.screen();
        EXPECT_EQ(screen.rows().size(), 1u) << screen.screen();
    }
    screen.send_keys({"v"});
    ASSERT_TRUE(screen.wait_for_screen(5.0, [](const std::string& s) {
        return s.find("XM, 2 channels") != std::string::npos;
    })) << screen.screen();
    // h shows the keys at the view's foot, within the screen, and h again takes them away.
    screen.send_keys({"h"});
    ASSERT_TRUE(screen.wait_for_screen(5.0, [](const std::string& s) {
        return s.find("keys: q or Escape quit") != std::string::npos;
    })) << screen.screen();
    std::vector<std::string> rows = screen.rows();
    EXPECT_EQ(rows.size(), 24u) << screen.screen();
    EXPECT_EQ(rows_holding(rows, "keys: "), 1) << screen.screen();
    EXPECT_NE(rows.back().find("h these keys"), std::string::npos) << screen.screen();
    screen.send_keys({"h"});
    ASSERT_TRUE(screen.wait_for_screen(5.0, [](const std::string& s) {
        return s.find("keys: ") == std::string::npos;
    })) << screen.screen();
    expect_a_fitting_view(screen, 80, 24);
    screen.send_keys({"C-c"});
    ASSERT_TRUE(screen.wait_for_screen(10.0, [](const std::string& s) {
        return s.find("STATUS=") != std::string::npos;
    })) << screen.screen();
    EXPECT_NE(screen.screen().find("STATUS=130"), std::string::npos) << screen.screen();
    EXPECT_EQ(screen.pane_format("#{alternate_on}"), "0");
    EXPECT_EQ(screen.pane_format("#{cursor_flag}"), "1");
    EXPECT_EQ(screen.screen().find("channels"), std::string::npos) << screen.screen();
}

// The plain status line through pause, volume and a resize to a narrower window and back: one
// row, never wider than the window, with nothing of an earlier, longer line left on it.
TEST_F(CliTerminal, StatusLineKeepsNoLeftoversThroughPauseVolumeAndResize) {
    const std::string name = "a tune, long named";
    write_file(dir.file("song.xm"), named(build_module({{64}, {0}}), name));
    TmuxScreen screen(dir, 100, 10, command(dir, {"--play", dir.file("song.xm"), "--loop"}));
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for_screen(30.0, [](const std::string& s) {
        return s.find("ord ") != std::string::npos;
    })) << screen.screen();
    struct Step {
        const char* key;  // null: resize to `columns`
        int columns;      // the window's width from this step on
        const char* shown;
        const char* not_shown;
    };
    const Step steps[] = {
        {"Space", 100, "paused", "vol"},          {"-", 100, "paused  vol -3 dB", "xx"},
        {nullptr, 45, "vol -3 dB", name.c_str()}, {"Space", 45, "vol -3 dB", "paused"},
        {nullptr, 100, "vol -3 dB", "paused"},    {"+", 100, name.c_str(), "dB"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key != nullptr ? step.key : std::to_string(step.columns).c_str());
        if (step.key != nullptr) {
            screen.send_keys({step.key});
        } else {
            screen.resize(step.columns, 10);
        }
        EXPECT_TRUE(test_support::wait_for(5.0, [&] {
            const std::string row = status_row(screen);
            return row.find(step.shown) != std::string::npos &&
                   row.find(step.not_shown) == std::string::npos;
        })) << screen.screen();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const std::vector<std::string> rows = screen.rows();
        EXPECT_EQ(rows.size(), 1u) << screen.screen();
        const std::string row = status_row(screen);
        EXPECT_LE(static_cast<int>(row.size()), step.columns - 1) << row;
    }
    // Back at 0 dB and full width: the line ends with the name, no tail of a mark after it.
    const std::string row = status_row(screen);
    EXPECT_EQ(row.substr(row.size() - name.size()), name) << row;
    screen.send_keys({"q"});
    ASSERT_TRUE(test_support::wait_for(10.0, [&] { return screen.ended(); }));
    EXPECT_EQ(screen.exit_status(), 0);
}

// Standard output in a file: --view keeps the plain status lines, with no screen switching.
TEST(CliViewLog, WithoutATerminalTheViewGivesThePlainStatusLines) {
    ScratchDir dir;
    const std::string module = view_module(dir);
    const Result r = run(dir, {"--play", module, "--view", "--seconds", "0.5"},
                         Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(last_play_status(r.out).found) << r.out;
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
    EXPECT_EQ(run(dir, {"--play", module, "--view", "--wav", dir.file("x.wav")}).status, 2);
}

// The view's choice carries over to the next module: turned off by v in one, the next one starts
// with the status line, and v brings the view back with that module in it.
TEST_F(CliTerminal, TheNextModuleKeepsTheViewAsVLeftIt) {
    write_file(dir.file("a.xm"), named(build_module({{64}, {0}}), "first tune"));
    write_file(dir.file("b.xm"), named(build_module({{64}, {0}}), "second tune"));
    TmuxScreen screen(
        dir, 80, 24,
        command(dir, {"--play", dir.file("a.xm"), dir.file("b.xm"), "--loop", "--view"}));
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for_screen(30.0, [](const std::string& s) {
        return s.find("first tune  XM, 2 channels") != std::string::npos;
    })) << screen.screen();
    screen.send_keys({"v"});
    ASSERT_TRUE(screen.wait_for_screen(5.0, [](const std::string& s) {
        return s.find("channels") == std::string::npos && s.find("first tune") != std::string::npos;
    })) << screen.screen();
    screen.send_keys({"n"});
    ASSERT_TRUE(screen.wait_for_screen(30.0, [](const std::string& s) {
        return s.find("second tune") != std::string::npos;
    })) << screen.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(screen.pane_format("#{alternate_on}"), "0");
    EXPECT_EQ(screen.screen().find("channels"), std::string::npos) << screen.screen();
    screen.send_keys({"v"});
    EXPECT_TRUE(screen.wait_for_screen(5.0, [](const std::string& s) {
        return s.find("second tune  XM, 2 channels") != std::string::npos;
    })) << screen.screen();
    screen.send_keys({"q"});
    ASSERT_TRUE(test_support::wait_for(10.0, [&] { return screen.ended(); }));
    EXPECT_EQ(screen.exit_status(), 0);
}
