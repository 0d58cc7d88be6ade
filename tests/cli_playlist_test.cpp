// SPDX-License-Identifier: MIT
// Several modules given to --play or named by a --playlist play one after another; one that cannot
// be loaded is reported and skipped (status 1 at the end), and with --wav exactly one module is
// taken. --shuffle plays them in a random order, each once, which n and p walk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/playlist.h"
#include "cli_support.h"
#include "terminal_support.h"

namespace {

using namespace cli_test;

// The modules' names in the order their status lines show them (standard output a file: a line
// as each starts and one at its end).
std::vector<std::string> names_played(const std::string& out) {
    std::vector<std::string> names;
    for (const std::string& line : lines_of(out)) {
        const size_t gap = line.rfind("  ");
        if (gap == std::string::npos) continue;
        const std::string name = line.substr(gap + 2);
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

// A short module (two rows at speed 1) called `name`.
std::vector<uint8_t> short_module(const std::string& name) {
    ModulePlan plan{{2}, {0}};
    plan.speed = 1;
    return named(build_module(plan), name);
}

TEST(CliPlaylist, ModulesPlayOneAfterAnother) {
    ScratchDir dir;
    write_file(dir.file("a.xm"), named(build_module({{4}, {0}}), "first tune"));
    write_file(dir.file("b.xm"), named(build_module({{8}, {0}}), "second tune"));
    const Launch null = Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}});
    const Result r = run(dir, {"--play", dir.file("a.xm"), dir.file("b.xm")}, null);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Standard output is a file: a line when each module starts (unless the device took it all
    // before the first look) and its end.
    const auto ends = [](const std::string& out) {
        std::vector<std::string> last;
        for (const std::string& line : lines_of(out)) {
            const std::string name = line.substr(line.rfind("  ") + 2);
            if (!last.empty() && last.back().substr(last.back().rfind("  ") + 2) == name) {
                last.pop_back();
            }
            last.push_back(line);
        }
        return last;
    };
    const std::vector<std::string> expected = {
        "ord   0/1   row  3  0:00.48 / 0:00.48  first tune",
        "ord   0/1   row  7  0:00.96 / 0:00.96  second tune"};
    EXPECT_EQ(ends(r.out), expected) << r.out;
    EXPECT_LE(lines_of(r.out).size(), 4u) << r.out;

    // A module that cannot be loaded is said so, and the others play.
    const Result skipped =
        run(dir, {"--play", dir.file("a.xm"), dir.file("none.xm"), dir.file("b.xm")}, null);
    EXPECT_EQ(skipped.status, 1);
    expect_one_error_line(skipped,
                          dir.file("none.xm") + ": cannot open: No such file or directory");
    EXPECT_EQ(ends(skipped.out), expected) << skipped.out;
}

TEST(CliPlaylist, ListTextNamesModulesRelativeToItsFolder) {
    struct Case {
        const char* text;
        const char* folder;
        std::vector<std::string> modules;
    };
    const Case cases[] = {
        {"a.xm\nb.mod\n", "lists", {"lists/a.xm", "lists/b.mod"}},
        // Comments, M3U's extended lines, blank and blank-looking lines are skipped.
        {"#EXTM3U\n#EXTINF:12,A tune\n\n  \t\na.xm\n# b.xm\n", "lists", {"lists/a.xm"}},
        // A CRLF list; no line end after the last line; a name with spaces stays whole.
        {"a b.s3m\r\nsub/c.xm", "lists", {"lists/a b.s3m", "lists/sub/c.xm"}},
        // Absolute paths as they are; without a folder (standard input) relative to the current
        // directory.
        {"/music/a.xm\n../b.xm\n", "lists", {"/music/a.xm", "lists/../b.xm"}},
        {"a.xm\n", "", {"a.xm"}},
        {"\n# nothing\n", "lists", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(parse_playlist(c.text, c.folder), c.modules);
    }
}

TEST(CliPlaylist, ShuffleIsAPermutationThatTheSeedChooses) {
    std::vector<std::string> modules;
    for (int k = 0; k < 12; ++k) modules.push_back("m" + std::to_string(k) + ".xm");
    std::set<std::vector<std::string>> orders;
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        std::vector<std::string> once = modules;
        shuffle_modules(once, seed);
        std::vector<std::string> again = modules;
        shuffle_modules(again, seed);
        EXPECT_EQ(once, again) << seed;
        std::vector<std::string> sorted = once;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = modules;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << seed;
        orders.insert(once);
    }
    EXPECT_EQ(orders.size(), 5u);
    EXPECT_NE(clock_seed(), clock_seed());
    // Nothing and one module stay as they are.
    std::vector<std::string> none;
    shuffle_modules(none, 7);
    EXPECT_TRUE(none.empty());
    std::vector<std::string> one = {"a.xm"};
    shuffle_modules(one, 7);
    EXPECT_EQ(one, std::vector<std::string>{"a.xm"});
}

// A list file in another folder: its relative paths are read from there, a missing module is
// reported and skipped, the rest play in order; the modules given to --play come first.
TEST(CliPlaylist, APlaylistFilePlaysWhatItNames) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("lists/tunes"));
    write_file(dir.file("lists/tunes/a.xm"), short_module("tune a"));
    write_file(dir.file("lists/b.xm"), short_module("tune b"));
    write_file(dir.file("c.xm"), short_module("tune c"));
    write_file(dir.file("lists/list.m3u"),
               "#EXTM3U\n# the list\ntunes/a.xm\n\nnone.xm\r\n" + dir.file("c.xm") + "\nb.xm\n");
    const Launch null = Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}});
    const Result r = run(dir, {"--playlist", dir.file("lists/list.m3u")}, null);
    EXPECT_EQ(r.status, 1);
    expect_one_error_line(r,
                          dir.file("lists/none.xm") + ": cannot open: No such file or directory");
    EXPECT_EQ(names_played(r.out), (std::vector<std::string>{"tune a", "tune c", "tune b"}))
        << r.out;

    const Result both =
        run(dir, {"--play", dir.file("c.xm"), "--playlist", dir.file("lists/list.m3u")}, null);
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(names_played(both.out),
              (std::vector<std::string>{"tune c", "tune a", "tune c", "tune b"}))
        << both.out;
}

// "-" reads the list from standard input, its relative paths from the current directory.
TEST(CliPlaylist, APlaylistFromStandardInput) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("here"));
    write_file(dir.file("here/a.xm"), short_module("tune a"));
    write_file(dir.file("b.xm"), short_module("tune b"));
    write_file(dir.file("list.txt"), "a.xm\n" + dir.file("b.xm") + "\n");
    Launch launch = Launch::through("cd \"$1\" && shift && exec \"$0\" \"$@\"");
    launch.env["ALSA_CONFIG_PATH"] = null_device(dir);
    launch.stdin_path = dir.file("list.txt");
    // The shell takes the folder as its first argument (after the program, its $0).
    const Result r = run(dir, {dir.file("here"), "--playlist", "-"}, launch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(names_played(r.out), (std::vector<std::string>{"tune a", "tune b"})) << r.out;
}

TEST(CliPlaylist, ListsThatCannotBeRead) {
    ScratchDir dir;
    write_file(dir.file("empty.m3u"), "# no modules\n\n");
    std::filesystem::create_directories(dir.file("folder"));
    struct Case {
        std::string list;
        std::string error;
    };
    const Case cases[] = {
        {dir.file("none.m3u"), dir.file("none.m3u") + ": cannot open: No such file or directory"},
        {dir.file("empty.m3u"), dir.file("empty.m3u") + ": the playlist names no module"},
        {dir.file("folder"), dir.file("folder") + ": is a directory"},
    };
    for (const Case& c : cases) {
        const Result r = run(dir, {"--playlist", c.list});
        EXPECT_EQ(r.status, 1) << c.list;
        expect_one_error_line(r, c.error);
        EXPECT_EQ(r.out, "");
    }
}

// Waiting for a list (a FIFO without a writer, standard input from a pipe that stays open), the
// program ends on a signal at once, with 128 + the signal and no message.
TEST(CliPlaylist, ASignalWhileWaitingForTheListEndsTheWait) {
    for (const bool standard_input : {false, true}) {
        SCOPED_TRACE(standard_input ? "standard input" : "a FIFO");
        ScratchDir dir;
        ASSERT_EQ(mkfifo(dir.file("list").c_str(), 0600), 0);
        // Standard input: the FIFO opened for reading and writing by the shell, so the program
        // reads a pipe that has a writer and no end.
        Launch launch = standard_input
                            ? Launch::through("exec \"$0\" \"$@\" <> " +
                                              test_support::shell_quote(dir.file("list")))
                            : Launch{};
        Program r(dir, {"--playlist", standard_input ? "-" : dir.file("list")}, launch);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_FALSE(r.ended()) << "waits for the list";
        kill(r.pid(), SIGTERM);
        EXPECT_EQ(r.wait(5.0), 143) << r.err();
        EXPECT_EQ(r.err(), "");
    }
}

// Each module plays once, in an order that differs from one run to the next: three runs of six
// modules all in one order would happen once in half a million.
TEST(CliPlaylist, ShufflePlaysEachModuleOnceInARandomOrder) {
    ScratchDir dir;
    std::vector<std::string> args = {"--shuffle", "--play"};
    std::vector<std::string> names;
    for (int k = 0; k < 6; ++k) {
        names.push_back("tune " + std::to_string(k));
        args.push_back(dir.file("m" + std::to_string(k) + ".xm"));
        write_file(args.back(), short_module(names.back()));
    }
    const Launch null = Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}});
    std::set<std::vector<std::string>> orders;
    for (int run_number = 0; run_number < 3; ++run_number) {
        const Result r = run(dir, args, null);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> played = names_played(r.out);
        orders.insert(played);
        std::sort(played.begin(), played.end());
        EXPECT_EQ(played, names) << r.out;
    }
    EXPECT_GT(orders.size(), 1u);
}

// n and p walk the shuffled order: three modules, each seen once going forward, p back to the
// one before.
TEST(CliPlaylist, NAndPWalkTheShuffledOrder) {
    ScratchDir dir;
    test_support::PseudoTerminal terminal;
    std::vector<std::string> args = {"--shuffle", "--loop", "--play"};
    for (int k = 0; k < 3; ++k) {
        args.push_back(dir.file("m" + std::to_string(k) + ".xm"));
        write_file(args.back(), named(build_module({{4}, {0}}), "tune " + std::to_string(k)));
    }
    Program program(
        dir, args, Launch::on_terminal(terminal.slave(), {{"ALSA_CONFIG_PATH", null_device(dir)}}));
    // The module's name on the status line once it differs from `before` ("" for any).
    const auto shown = [&](const std::string& before) {
        std::string name;
        terminal.read_until(10.0, [&](const std::string& out) {
            const PlayStatus status = last_play_status(out);
            const size_t at = status.line.find("tune ");
            if (at == std::string::npos) return false;
            name = status.line.substr(at, 6);
            return name != before;
        });
        return name;
    };
    const std::string first = shown("");
    ASSERT_FALSE(first.empty()) << terminal.transcript();
    terminal.send("n");
    const std::string second = shown(first);
    terminal.send("n");
    const std::string third = shown(second);
    EXPECT_EQ((std::set<std::string>{first, second, third}).size(), 3u) << terminal.transcript();
    terminal.send("p");
    EXPECT_EQ(shown(third), second);
    terminal.send("q");
    EXPECT_EQ(program.wait(10.0), 0);
}

TEST(CliPlaylist, OptionsThatDoNotGoWithAPlaylist) {
    ScratchDir dir;
    write_file(dir.file("a.xm"), build_module({{4}, {0}}));
    write_file(dir.file("list"), dir.file("a.xm") + "\n");
    const std::string list = dir.file("list");
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{"--shuffle"}, "--shuffle needs --play or --playlist"},
        {{"--info", dir.file("a.xm"), "--shuffle"}, "--shuffle needs --play or --playlist"},
        {{"--playlist", list, "--wav", dir.file("x.wav")},
         "--playlist cannot be used with --wav (a render takes one module)"},
        {{"--play", dir.file("a.xm"), "--shuffle", "--wav", dir.file("x.wav")},
         "--shuffle cannot be used with --wav"},
        {{"--playlist", "-", "--play", "-"}, "--playlist - and a module from standard input (-)"},
        {{"--info", dir.file("a.xm"), "--playlist", list}, "--playlist cannot be used with --info"},
        {{"--playlist", list, "--playlist", list}, "--playlist is given twice"},
        {{"--playlist", list, "extra.xm"}, "unexpected argument 'extra.xm'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        expect_usage_error(run(dir, c.args), c.reason);
    }
}

TEST(CliPlaylist, ARenderTakesOneModule) {
    ScratchDir dir;
    write_file(dir.file("a.xm"), build_module({{4}, {0}}));
    expect_usage_error(
        run(dir, {"--play", dir.file("a.xm"), dir.file("a.xm"), "--wav", dir.file("x.wav")}),
        "--wav renders one module (2 given)");
}

}  // namespace
