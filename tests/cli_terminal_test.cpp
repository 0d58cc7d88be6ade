// The status line as a user sees it: on a terminal it stays on one row whatever the width (the
// screen is read from tmux, which wraps lines as a terminal does), also after a resize; in a log
// or a pipe there are no carriage-return updates, one line per order at most.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_support.h"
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
    std::string line =
        "env ALSA_CONFIG_PATH=" + shell_quote(null_device(dir)) + " " + shell_quote(ZORAMEL_BINARY);
    for (const std::string& arg : args) line += " " + shell_quote(arg);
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

// Standard output in a file: no carriage-return updates, one line per order and the last
// position, for --play and for the demo.
TEST_F(CliTerminal, StatusToAFileIsOneLinePerOrder) {
    write_file(dir.file("song.xm"), build_module({{16, 16, 16}, {0, 1, 2, 1}}));
    const Result played = run(dir, {"--play", dir.file("song.xm")},
                              Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}}));
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out.find('\r'), std::string::npos);
    const std::vector<std::string> lines = lines_of(played.out);
    ASSERT_GE(lines.size(), 4u) << played.out;
    EXPECT_LE(lines.size(), 5u) << played.out;
    EXPECT_EQ(lines[0].rfind("ord   0/4   row  0  0:00.00 / 0:07.68", 0), 0u) << lines[0];
    EXPECT_EQ(lines.back().rfind("ord   3/4 ", 0), 0u) << lines.back();

    const Result demo = run(dir, {}, Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}}));
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_EQ(demo.out.find('\r'), std::string::npos);
    int status_lines = 0;
    for (const std::string& line : lines_of(demo.out)) status_lines += line.rfind("ord ", 0) == 0;
    EXPECT_GE(status_lines, 9);  // nine orders and the last position
    EXPECT_LE(status_lines, 12);
}

}  // namespace
