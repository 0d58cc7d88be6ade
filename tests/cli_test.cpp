// SPDX-License-Identifier: MIT
// The command line as a user meets it, through the built program: help and version, usage errors
// (status 2), every other failure as one line naming the file or device (status 1), the output
// formats, the temporary-file rule for interrupted and failed renders, and --play.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli_support.h"
#include "song_test_support.h"
#include "terminal_support.h"

namespace {

using namespace cli_test;

// The help test and the man page test both compare against this one list, so an option added to
// the program has to be added here, to the help text and to the man page together. Leaving out one
// of them fails a count or a set comparison.
const std::vector<std::string> OPTIONS = {
    "--play",      "--loop",     "--wav",          "--seconds", "--gain",
    "--device",    "--rules",    "--list-devices", "--info",    "--export-samples",
    "--export-xm", "--quiet",    "--help",         "--version", "--interpolation",
    "--stereo",    "--limiter",  "--rate",         "--patches", "--slot",
    "--tempo",     "--pitch",    "--mute",         "--solo",    "--playlist",
    "--shuffle",   "--seek",     "--end",          "--repeat",  "--view",
    "--format",    "--audition", "--note",         "--watch",   "--make-demo",
    "--song",      "--title",    "--greetings",    "--windows", "--stub"};

// Two views of the same text are checked: a search per option finds a missing or doubled line, and
// a count over the options block finds a line for an option that OPTIONS does not know.
TEST(CliHelp, ListsEveryOptionOnItsOwnLineWithExamplesAndExitsZero) {
    ScratchDir dir;
    for (const char* flag : {"--help", "-h"}) {
        const Result r = run(dir, {flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        // rfind with position 0 can match at the start alone, so comparing its result with 0 is a
        // starts-with test. The same idiom is used throughout these tests.
        EXPECT_EQ(r.out.rfind("usage: zoramel", 0), 0u) << r.out;
        const std::vector<std::string> lines = lines_of(r.out);
        for (const std::string& option : OPTIONS) {
            int described = 0;
            for (const std::string& line : lines) {
                // The space after the name keeps an option from matching a longer one: "  --play "
                // does not match the line of "--playlist".
                if (line.rfind("  " + option + " ", 0) == 0) ++described;
            }
            EXPECT_EQ(described, 1) << option << " in\n" << r.out;
        }
        // The options block holds one line per option and nothing else.
        const auto first = std::find(lines.begin(), lines.end(), "options:");
        // This has to be an ASSERT. Without the heading, first would be the end iterator, and the
        // loop below would start one past it and run out of the vector.
        ASSERT_NE(first, lines.end());
        const auto last = std::find(first, lines.end(), "");
        // Both the heading and the empty line that closes the block are left out of the count:
        // with the heading at index 10 and 40 options, the empty line is at index 51, and 51 - 10
        // - 1 = 40.
        EXPECT_EQ(last - first - 1, static_cast<std::ptrdiff_t>(OPTIONS.size()));
        for (auto line = first + 1; line != last; ++line) {
            EXPECT_EQ(line->rfind("  --", 0), 0u) << *line;
            EXPECT_LE(line->size(), 80u) << *line;
        }
        int examples = 0;
        for (const std::string& line : lines) {
            if (line.rfind("  zoramel", 0) == 0) ++examples;
        }
        EXPECT_GE(examples, 2);
        EXPECT_LE(examples, 3);
    }
}

// The man page describes the options --help lists, no more and no fewer, and its version is the
// program's.
TEST(CliHelp, ManPageIsInStepWithHelp) {
    const std::string man = read_file(std::string(ZORAMEL_SOURCE_DIR) + "/man/zoramel.1");
    ASSERT_FALSE(man.empty());
    std::set<std::string> described;
    // An option counts as described when a line opens with a bold macro followed by two escaped
    // hyphens. The names go into a set, so an option that heads two entries is still one element.
    for (const std::string& line : lines_of(man)) {
        for (const char* macro : {".BI \\-\\-", ".B \\-\\-"}) {
            if (line.rfind(macro, 0) != 0) continue;
            // The macro prefix already contains the two leading hyphens, so the name starts with
            // them and the scan begins behind the prefix. Dropping each backslash turns \- into a
            // plain hyphen, and a space or a quote ends the name: export\-xm " FILE" becomes
            // --export-xm.
            std::string name = "--";
            for (size_t i = std::string(macro).size(); i < line.size(); ++i) {
                if (line[i] == '\\') continue;
                if (line[i] == ' ' || line[i] == '"') break;
                name += line[i];
            }
            described.insert(name);
        }
    }
    EXPECT_EQ(described, std::set<std::string>(OPTIONS.begin(), OPTIONS.end()));
    // ZORAMEL_VERSION is a string literal that the compiler joins to its neighbours. The quotes
    // are part of the search, so a longer version that merely starts with this one does not match.
    EXPECT_NE(man.find("\"zoramel " ZORAMEL_VERSION "\""), std::string::npos);
}

TEST(CliHelp, VersionPrintsTheVersionAndExitsZero) {
    ScratchDir dir;
    const Result r = run(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "zoramel " ZORAMEL_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// An unknown option or a missing value: the reason and the usage line on standard error, nothing
// done, status 2.
TEST(CliUsage, UnknownOptionsAndMissingValuesExitTwoWithTheUsageLine) {
    ScratchDir dir;
    // The pairs hold the arguments and a piece of the expected reason. Two rows are about
    // precedence: --help does not hide a later unknown option, and a complete --wav does not hide
    // a --seconds that lacks its value.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"song.xm"}, "unexpected argument 'song.xm' (a module plays with --play FILE.xm)"},
        {{""}, "unknown option ''"},
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        {{"--wav"}, "--wav needs"},
        {{"--play"}, "--play needs"},
        {{"--seconds"}, "--seconds needs"},
        {{"--device"}, "--device needs"},
        {{"--export-xm"}, "--export-xm needs"},
        {{"--export-samples"}, "--export-samples needs"},
        {{"--wav", "out.wav", "--seconds"}, "--seconds needs"},
    };
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(args.back());
        expect_usage_error(run(dir, args), reason);
    }
}

// Values and combinations that cannot work are usage errors too: the reason and the usage line,
// status 2, and refused before any work (the demo's banner, which comes before the start-up
// render, is not printed).
TEST(CliUsage, ImpossibleValuesAndCombinationsAreUsageErrorsRefusedAtOnce) {
    ScratchDir dir;
    const std::string out = dir.file("out.wav");
    // The test does not create a.xm or b.xm, so a usage error in these rows, instead of a
    // complaint about the file, shows that options are judged before any module is opened. Short
    // fragments such as "'abc'" check that the refused value is quoted back; the longer ones pin
    // the wording.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--wav", out, "--seconds", "abc"}, "'abc'"},
        {{"--wav", out, "--seconds", "0"}, "'0'"},
        {{"--wav", out, "--seconds", "-2"}, "'-2'"},
        {{"--wav", out, "--seconds", "1e9"}, "'1e9'"},
        {{"--wav", out, "--seconds", "2x"}, "'2x'"},
        {{"--seconds", "2"}, "--seconds needs --wav or --play"},
        {{"--loop"}, "--loop needs --play"},
        {{"--play", "a.xm", "--rules", "it"},
         "--rules: 'it' is not a rule set (demo, ft2, pt, st3 or own)"},
        {{"--rules", "FT2"}, "'FT2'"},
        {{"--export-samples", "d", "--rules", "ft2"},
         "--rules cannot be used with --export-samples"},
        {{"--loop", "--wav", out}, "--loop needs --play"},
        {{"--play", "a.xm", "--export-xm", "b.xm"}, "--play and --export-xm"},
        {{"--export-samples", "d", "--export-xm", "b.xm"}, "--export-samples and --export-xm"},
        {{"--export-xm", "b.xm", "--wav", out}, "--wav cannot be used with --export-xm"},
        {{"--export-samples", "d", "--device", "hw:0"},
         "--device cannot be used with --export-samples"},
        {{"--wav", out, "--device", "hw:0"}, "--device cannot be used with --wav"},
        {{"--play", "a.xm", "--loop", "--wav", out}, "--loop with --wav needs --seconds"},
        {{"--wav", dir.file("out.mp3")}, "out.mp3: unknown sound file extension"},
        {{"--wav", dir.file("out")}, "out: unknown sound file extension"},
        {{"--wav", dir.file(".wav")}, ".wav: unknown sound file extension"},
        {{"--play", "a.xm", "--wav", dir.file("out.wav.txt")},
         "out.wav.txt: unknown sound file extension"},
        {{"--play", "a.xm", "--tempo", "0"}, "--tempo: '0' is not a factor from 0.25 to 4"},
        {{"--play", "a.xm", "--tempo", "4.5"}, "'4.5'"},
        {{"--play", "a.xm", "--pitch", "x"}, "--pitch: 'x' is not a factor from 0.25 to 4"},
        {{"--play", "a.xm", "--pitch", "0.2"}, "'0.2'"},
        {{"--tempo", "2"}, "--tempo needs --play"},
        {{"--play", "a.xm", "--mute", "0"},
         "--mute: '0' is not a list of channel numbers (1,3) from 1 to 32"},
        {{"--play", "a.xm", "--mute", "1,,2"}, "'1,,2'"},
        {{"--play", "a.xm", "--mute", "33"}, "'33'"},
        {{"--play", "a.xm", "--solo", "1,2"}, "--solo: '1,2' is not a channel number from 1 to 32"},
        {{"--mute", "1"}, "--mute needs --play"},
        {{"--wav", out, "--pitch", "2"}, "--pitch needs --play"},
        {{"--play", "a.xm", "--seek", "-1"},
         "--seek: '-1' is not a time in seconds from 0 to 86400"},
        {{"--play", "a.xm", "--seek", "1:30"}, "'1:30'"},
        {{"--play", "a.xm", "--seek", "9e9"}, "'9e9'"},
        {{"--play", "a.xm", "--end", "0"},
         "--end: '0' is not a time in seconds above 0 and up to 86400"},
        {{"--play", "a.xm", "--end", "ten"}, "'ten'"},
        {{"--play", "a.xm", "--seek", "20", "--end", "10"},
         "--end 10 is not after --seek 20 (both are times in the song)"},
        {{"--play", "a.xm", "--seek", "5", "--end", "5"}, "--end 5 is not after --seek 5"},
        {{"--play", "a.xm", "--repeat", "0"},
         "--repeat: '0' is not a number of passes from 1 to 1000"},
        {{"--play", "a.xm", "--repeat", "2.5"}, "'2.5'"},
        {{"--play", "a.xm", "--repeat", "2", "--loop"},
         "--repeat and --loop cannot be used together"},
        {{"--seek", "3"}, "--seek needs --play"},
        {{"--wav", out, "--end", "3"}, "--end needs --play"},
        {{"--repeat", "2"}, "--repeat needs --play"},
        {{"--wav", dir.file("folder")},
         "folder: is a directory; --wav takes the name of the file to write (for example " +
             dir.file("folder/out.wav") + ")"},
    };
    // The last row needs a real directory under this name when the program runs. The table above
    // only builds the path as text, so creating the directory here, before the loop, is early
    // enough.
    std::filesystem::create_directory(dir.file("folder"));
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        expect_usage_error(run(dir, args), reason);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("d")));
    // The refused extension must not leave an empty file behind, which would happen if the target
    // were opened before its name was checked.
    EXPECT_EQ(dir.names().count("out.mp3"), 0u);
}

// Outputs that cannot be written fail before the start-up render, naming the file.
TEST(CliOutput, UnwritableTargetsFailBeforeAnyWorkNamingTheFile) {
    ScratchDir dir;
    // These entries provoke different system errors: a path through the regular file "plain" gives
    // "Not a directory", a directory used as the target gives "Is a directory", and mode 0500
    // allows listing and entering but not creating.
    std::ofstream(dir.file("plain")) << "a file\n";
    std::filesystem::create_directory(dir.file("folder.wav"));
    std::filesystem::create_directory(dir.file("locked"));
    chmod(dir.file("locked").c_str(), 0500);
    const bool root = geteuid() == 0;  // root writes into a 0500 directory all the same
    struct Case {
        std::vector<std::string> args;
        // The path the message must name. It can differ from the argument: an export into the
        // locked directory is reported with the first file that could not be created there,
        // slot01.wav.
        std::string named;
        std::string reason;
    };
    // clang-format off
    std::vector<Case> cases = {
        {{"--wav", dir.file("missing/out.wav")}, dir.file("missing/out.wav"), "No such file or directory"},
        {{"--wav", dir.file("plain/out.flac")}, dir.file("plain/out.flac"), "Not a directory"},
        {{"--wav", dir.file("folder.wav")}, dir.file("folder.wav"), "Is a directory"},
        {{"--export-xm", dir.file("missing/out.xm")}, dir.file("missing/out.xm"), "No such file or directory"},
        {{"--export-xm", dir.file("folder.wav")}, dir.file("folder.wav"), "Is a directory"},
        {{"--export-samples", dir.file("plain/sub")}, dir.file("plain/sub"), "Not a directory"},
    };
    // clang-format on
    if (!root) {
        cases.push_back({{"--wav", dir.file("locked/out.wav")},
                         dir.file("locked/out.wav"),
                         "Permission denied"});
        cases.push_back({{"--export-samples", dir.file("locked")},
                         dir.file("locked/slot01.wav"),
                         "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = run(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "") << "the banner or render came first";
        expect_one_error_line(r, "cannot write \"" + c.named + "\": " + c.reason);
    }
    // Comparing the whole set also catches a stray temporary file or a "missing" directory that
    // the program created on its own.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"plain", "folder.wav", "locked"}))
        << "left behind";
}

// A module missing, not a module, or one the loader refuses: one line naming the file, status 1,
// no output file.
TEST(CliPlay, MissingAndCorruptModulesFailWithOneLineNamingTheFile) {
    ScratchDir dir;
    // Neither file has a recognisable header. The empty one checks that having nothing to read is
    // reported as an unknown format, like wrong contents, and not as a read error.
    write_file(dir.file("text.xm"), "hello\n");
    write_file(dir.file("empty.xm"), "");
    std::filesystem::create_directory(dir.file("folder.xm"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing.xm", "No such file or directory"},
        {"folder.xm", "Is a directory"},
        {"text.xm", "not an XM, S3M or MOD module"},
        {"empty.xm", "not an XM, S3M or MOD module"},
    };
    for (const auto& [name, reason] : cases) {
        // Each bad module is tried with and without --wav, since both ways of playing have to
        // report the load failure in the same form.
        for (const bool offline : {false, true}) {
            SCOPED_TRACE(name + (offline ? " to a file" : " on the device"));
            std::vector<std::string> args = {"--play", dir.file(name)};
            if (offline) args.insert(args.end(), {"--wav", dir.file("out.wav")});
            const Result r = run(dir, args);
            EXPECT_EQ(r.status, 1);
            expect_one_error_line(r, dir.file(name) + ": ");
            // The reason is searched for apart from the file name, so the program may put more
            // words between the two.
            EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(dir.names().count("out.wav"), 0u);
}

// Without a device the player says which device and why, in one line.
TEST(CliPlay, NoAudioDeviceIsOneLineNamingTheDevice) {
    ScratchDir dir;
    write_file(dir.file("tone.xm"), build_module({{4}, {0}}));
    // Without --device the message has to name "default"; with it, the name as given. The argument
    // count tells the two runs apart below: two arguments in the first, four in the second.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--play", dir.file("tone.xm")},
          std::vector<std::string>{"--play", dir.file("tone.xm"), "--device", "nosuchcard"}}) {
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 1);
        expect_one_error_line(r, args.size() > 2 ? "\"nosuchcard\"" : "\"default\"");
    }
}

// Played once, a module ends at the first row start that goes back to an order already played:
// the rendered file holds exactly the frames up to there.
TEST(CliPlay, PlayedOnceTheRenderEndsWhereTheSongFirstReturns) {
    ScratchDir dir;
    // At 125 BPM a tick is 882 frames at 44100 Hz, so a row of 6 ticks is 5292 frames and a
    // pattern of 4 rows is 21168 frames, or 0.48 s.
    const int tick_125 = frames_per_tick(125);
    struct Case {
        const char* label;
        // The values in a plan are, in order: rows of each pattern, order list, restart order,
        // ticks per row, BPM, and then a jump given as its order, its row and the order it leads
        // to.
        ModulePlan plan;
        // Expected length, counted in rows by hand. The jump back plays 4 rows of order 0 and rows
        // 0 and 1 of order 1, then returns to order 0: 6 rows. The jump forward plays order 0 and
        // order 2: 8 rows. A pattern listed three times plays three times, 12 rows, because an
        // order and not a pattern has to come round again.
        int64_t frames;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"one pattern", {{4}, {0}}, 4 * 6 * tick_125},
        {"three orders", {{4, 8, 2}, {0, 1, 2}}, 14 * 6 * tick_125},
        {"a pattern repeated in the order list", {{4}, {0, 0, 0}}, 12 * 6 * tick_125},
        {"restart past the first order", {{4, 8}, {0, 1}, 1}, 12 * 6 * tick_125},
        {"speed 3 at 150 BPM", {{16}, {0}, 0, 3, 150}, 16 * 3 * frames_per_tick(150)},
        {"a jump back on row 1", {{4, 4}, {0, 1}, 0, 6, 125, 1, 1, 0}, 6 * 6 * tick_125},
        {"a jump forward skips an order", {{4, 4, 4}, {0, 1, 2}, 0, 6, 125, 0, 3, 2}, 8 * 6 * tick_125},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_file(dir.file("song.xm"), build_module(c.plan));
        const Result r = run(dir, {"--play", dir.file("song.xm"), "--wav", dir.file("once.wav")});
        EXPECT_EQ(r.status, 0) << r.err;
        // The length is checked twice, in the line the program prints and in the file itself, so a
        // wrong report and a wrong render are told apart.
        expect_written_line(r, "\"" + dir.file("once.wav") + "\"", c.frames);
        const SoundInfo sound = read_sound(dir.file("once.wav"));
        ASSERT_TRUE(sound.opened);
        EXPECT_EQ(sound.info.frames, c.frames);
        // A silent file of the right length would pass the checks above; this one asks for sound
        // in it.
        EXPECT_GT(sound_end(sound.samples), 0);
    }
}

// With --loop the module plays on past its end (the tone starts again with the pattern).
TEST(CliPlay, LoopPlaysOnPastTheEnd) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    // One pass is 21168 frames. The 1.5 s asked for are 66150 frames, which is past three passes
    // (63504), so the file reaches into a fourth.
    const int64_t once = 4 * 6 * frames_per_tick(125);
    const Result r = run(dir, {"--play", dir.file("song.xm"), "--loop", "--wav",
                               dir.file("loop.wav"), "--seconds", "1.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    const SoundInfo sound = read_sound(dir.file("loop.wav"));
    ASSERT_TRUE(sound.opened);
    EXPECT_EQ(sound.info.frames, 66150);
    EXPECT_GT(sound.info.frames, 3 * once);
    // Sound beyond the third pass shows that the song really repeats and that the rest of the file
    // is not filled with silence.
    EXPECT_GT(sound_end(sound.samples), 3 * once);
}

// On a device (ALSA's null device takes the audio at once) the status line names the module and
// gives its length; a name with control characters is printed harmlessly; the song ends by itself.
TEST(CliPlay, StatusLineShowsTheNameAndLengthAndTheSongEndsByItself) {
    ScratchDir dir;
    // The child finds this ALSA configuration through ALSA_CONFIG_PATH, so the test needs no sound
    // card and does not wait for the audio to be heard.
    const std::string config = null_device(dir);
    std::vector<uint8_t> bytes = build_module({{4, 4}, {0, 1}});
    // An escape sequence that would set a terminal's window title, followed by ordinary text and
    // two trailing spaces. The expected line shows the control bytes as \x1B and \x07 and has the
    // trailing spaces removed.
    const char evil[] = "\x1b]0;owned\x07 tune  ";
    // An XM file keeps its name in 20 bytes from offset 17. The field is cleared first so that
    // nothing of the old name remains behind the 17 new bytes; sizeof minus 1 leaves out the
    // literal's terminator.
    std::memset(&bytes[17], 0, 20);
    std::memcpy(&bytes[17], evil, sizeof evil - 1);
    write_file(dir.file("song.xm"), bytes);
    Program r(dir, {"--play", dir.file("song.xm")},
              Launch::with_env({{"ALSA_CONFIG_PATH", config}}));
    EXPECT_EQ(r.wait(), 0) << r.err();
    const std::string out = r.out();
    // 8 rows of 6 ticks of 882 frames: 0.96 s.
    EXPECT_NE(out.find("/ 0:00.96  \\x1B]0;owned\\x07 tune\n"), std::string::npos) << out;
    // Finding the escaped form does not rule out that the raw bytes are printed elsewhere as well,
    // so the whole output is searched for them.
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
}

// The latest song time in seconds that the --play status lines on `out` show, or -1.
double last_status_seconds(const std::string& out) {
    // -1 lies below any song time, so a caller that waits for a given time simply keeps waiting
    // while no status line has appeared.
    const PlayStatus status = last_play_status(out);
    return status.found ? status.seconds : -1;
}

// With --loop on a device the module plays on past its end until Ctrl-C or SIGTERM, which stop it
// with 128 + the signal and end the status line (on a terminal, where the line is drawn over).
TEST(CliPlay, LoopOnTheDevicePlaysOnUntilInterrupted) {
    // SIGINT is 2 and SIGTERM is 15, which gives 128 + 2 = 130 and 128 + 15 = 143.
    for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        const std::string config = null_device(dir);
        write_file(dir.file("song.xm"), build_module({{4}, {0}}));
        test_support::PseudoTerminal terminal;
        ASSERT_TRUE(terminal.ok());
        Program r(dir, {"--play", dir.file("song.xm"), "--loop"},
                  Launch::on_terminal(terminal.slave(), {{"ALSA_CONFIG_PATH", config}}));
        // One pass is 0.48 s; the null device takes the audio as fast as it comes.
        ASSERT_TRUE(terminal.read_until(120.0, [](const std::string& out) {
            return last_status_seconds(out) >= 2.0;
        })) << terminal.transcript();
        // The total stays at the length of one pass while the position runs beyond it.
        EXPECT_NE(terminal.transcript().find("/ 0:00.48"), std::string::npos);
        kill(r.pid(), signal_number);
        EXPECT_EQ(r.wait(60.0), status);
        // Collects what the program still wrote while stopping. An interruption is not an error,
        // so no "zoramel:" line may appear, and the final newline leaves the shell's prompt on a
        // line of its own.
        const std::string& shown = terminal.read(200);
        EXPECT_EQ(shown.find("zoramel:"), std::string::npos) << shown;
        EXPECT_EQ(shown.back(), '\n');
    }
}

// Container and encoding follow from the file name's extension alone, in upper, lower or mixed
// case; no option names the format here.
TEST(CliOutput, EachFormatReadsBackWithItsRateChannelsAndLength) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    const std::vector<std::tuple<std::string, int, int>> cases = {
        {"out.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {"out.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
        {"out.ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
        {"OUT.WAV", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {"out.Flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
    };
    for (const auto& [name, major, subtype] : cases) {
        SCOPED_TRACE(name);
        // One pass is 21168 frames, less than the 22050 that 0.5 s needs, so --loop is required to
        // fill the time. With --quiet a successful run must print nothing on standard error.
        const Result r = run(dir, {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file(name),
                                   "--seconds", "0.5", "--quiet"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "--quiet";
        const SoundInfo sound = read_sound(dir.file(name));
        ASSERT_TRUE(sound.opened);
        // libsndfile packs container and encoding into one integer, so each part has to be masked
        // out before it is compared.
        EXPECT_EQ(sound.info.format & SF_FORMAT_TYPEMASK, major);
        EXPECT_EQ(sound.info.format & SF_FORMAT_SUBMASK, subtype);
        EXPECT_EQ(sound.info.samplerate, 44100);
        EXPECT_EQ(sound.info.channels, 2);
        EXPECT_EQ(sound.info.frames, 22050);
        EXPECT_GT(sound_end(sound.samples), 0);
    }
}

// A render that fails half-way (here: the file size limit) leaves the target as it was and no
// temporary file, and says why in one line.
TEST(CliOutput, FailedRenderLeavesTheTargetAsItWas) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    std::ofstream(dir.file("out.wav")) << "old\n";
    // Going over the file size limit normally kills a process with SIGXFSZ. The shell ignores that
    // signal, and an ignored signal stays ignored across exec, so the program sees its write fail
    // instead. A minute of 16-bit stereo is about 10 MB, far above the limit.
    Program r(
        dir,
        {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("out.wav"), "--seconds", "60"},
        Launch::through("trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\""));
    EXPECT_EQ(r.wait(), 1);
    expect_one_error_line({r.status, r.out(), r.err()},
                          "cannot write \"" + dir.file("out.wav") + "\": File too large");
    // The old text survives only if the render does not open the target for writing before it has
    // succeeded.
    EXPECT_EQ(read_file(dir.file("out.wav")), "old\n");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"song.xm", "out.wav"}));
}

// True once a render has put bytes on disk, which tells the interrupt test that blocks are being
// written and not merely that a file was created.
bool has_temporary_file_with_data(const ScratchDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        // Asking for more than 5 characters requires a name in front of ".part" and also keeps
        // size() - 5 from wrapping round for short names.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
            std::error_code error;
            // The file can disappear between the listing and this call. The overload with an error
            // code does not throw then but returns the largest possible value, which is above 0,
            // so the error has to be tested as well.
            if (std::filesystem::file_size(entry.path(), error) > 0 && !error) return true;
        }
    }
    return false;
}

// SIGINT (Ctrl-C) or SIGTERM while a render writes its blocks: it stops, removes the temporary
// file, leaves an existing target as it was and exits with 128 + the signal.
TEST(CliInterrupt, SignalDuringARenderRemovesTheTemporaryFile) {
    for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        write_file(dir.file("song.xm"), build_module({{64}, {0}}));
        std::ofstream(dir.file("out.flac")) << "old\n";
        // A day of audio keeps the render busy long enough for the signal to arrive in the middle
        // of it.
        Program r(dir, {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("out.flac"),
                        "--seconds", "86400"});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The wait ends on data in the temporary file, on an early exit of the program or at the
        // deadline. The ASSERT after it tells the first case from the other two, so the signal is
        // not sent to a program that has not reached its render.
        while (!has_temporary_file_with_data(dir) && !r.ended() &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(has_temporary_file_with_data(dir)) << r.err();
        kill(r.pid(), signal_number);
        EXPECT_EQ(r.wait(60.0), status) << r.err();
        EXPECT_EQ(read_file(dir.file("out.flac")), "old\n");
        EXPECT_EQ(dir.names(), (std::set<std::string>{"song.xm", "out.flac"}));
    }
}

// Unlike the check above, this one accepts an empty file: for --export-xm the mere appearance of
// the temporary file is the sign that work has begun.
bool has_temporary_file(const ScratchDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) return true;
    }
    return false;
}

// Ctrl-C during the start-up render of the demo (--wav) or an export: status 130, no output file
// and no temporary file.
TEST(CliInterrupt, CtrlCDuringTheStartUpRenderLeavesNoFile) {
    struct Case {
        std::vector<std::string> args;
        bool (*rendering)(const ScratchDir& dir, Program& program);  // true once the render runs
    };
    // Each mode shows in its own way that it has started: --wav by its message on standard output,
    // --export-xm by its temporary file and --export-samples by its new directory. The second
    // argument is a bare name because the scratch directory does not exist until the loop runs.
    const std::vector<Case> cases = {
        {{"--wav", "demo.wav"},
         [](const ScratchDir&, Program& p) {
             return p.out().find("Rendering samples") != std::string::npos;
         }},
        {{"--export-xm", "song.xm"},
         [](const ScratchDir& dir, Program&) { return has_temporary_file(dir); }},
        {{"--export-samples", "slots"},
         [](const ScratchDir& dir, Program&) {
             return std::filesystem::exists(dir.file("slots"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ScratchDir dir;
        Program r(dir, {c.args[0], dir.file(c.args[1])});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!c.rendering(dir, r) && !r.ended() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The condition is evaluated afresh, so a program that ended early or ran into the
        // deadline fails here, with its error output, before a signal is sent.
        ASSERT_TRUE(c.rendering(dir, r)) << r.err();
        kill(r.pid(), SIGINT);
        EXPECT_EQ(r.wait(), 130) << r.err();
        EXPECT_EQ(r.err(), "");
        const std::set<std::string> left = dir.names();
        // The directory made for the samples may stay, but it has to be empty; the other two modes
        // must leave nothing at all.
        if (c.args[0] == "--export-samples") {
            EXPECT_EQ(left, std::set<std::string>{"slots"});
            EXPECT_TRUE(std::filesystem::is_empty(dir.file("slots")));
        } else {
            // The streamed message is evaluated only when the expectation fails, so begin() is not
            // dereferenced on an empty set.
            EXPECT_TRUE(left.empty()) << *left.begin();
        }
    }
}

// On a terminal the offline render draws a progress bar on standard error that reaches 100 %.
TEST(CliOutput, ProgressBarOnATerminal) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{64}, {0, 0, 0, 0}}));
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The other end cannot be opened until grantpt and unlockpt have succeeded, hence the order.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite, so the path is copied into a
    // string at once.
    const std::string terminal = ptsname(master);
    Program r(dir, {"--play", dir.file("song.xm"), "--wav", dir.file("out.wav")},
              Launch::stderr_to(terminal));
    std::string shown;
    char buffer[4096];
    for (bool done = false; !done;) {
        // The end of the program is sampled before the reading, not after it. When it turns true,
        // one more round collects what was written just before the exit; the other order could
        // lose the final 100% line. Reading while the program runs also keeps the terminal's
        // buffer from filling up and blocking it.
        done = r.ended();
        struct pollfd fd = {master, POLLIN, 0};
        while (poll(&fd, 1, done ? 50 : 5) > 0) {
            const ssize_t got = read(master, buffer, sizeof buffer);
            // After the other end is closed, poll keeps reporting the descriptor as ready while
            // read returns an error or 0, so without this break the inner loop would not end.
            if (got <= 0) break;
            shown.append(buffer, static_cast<size_t>(got));
        }
    }
    close(master);
    EXPECT_EQ(r.status, 0);
    // 4 orders of 64 rows, 6 ticks of 882 frames: 30.72 s.
    EXPECT_NE(shown.find("100%  0:30 / 0:30"), std::string::npos) << shown;
    // A carriage return in front of the bar shows that it is drawn over itself on one line.
    EXPECT_NE(shown.find("\r["), std::string::npos) << shown;
}

// --- Installation ----------------------------------------------------------------------------

// A command's status, its standard output into `out` (when given).
int run_command(const ScratchDir& dir, const std::vector<std::string>& argv,
                const std::string& out = "") {
    ChildOptions options;
    // Without a path of its own the output goes to a log. Standard error always goes to
    // command.err, so a caller that wants it has to read it before running the next command.
    options.stdout_path = out.empty() ? dir.log("command.out") : out;
    options.stderr_path = dir.log("command.err");
    return test_support::run_to_end(argv, options, 240.0);
}

// Who the test's packages say made them: an address of the domain kept for examples.
constexpr const char* PACKAGER_ADDRESS = "packager@example.org";

// The files of a Debian package, one "./path" a line.
std::string package_listing(const ScratchDir& dir, const std::string& deb) {
    const std::string listing = dir.file("listing.txt");
    EXPECT_EQ(run_command(dir, {"dpkg-deb", "-c", deb}, listing), 0) << deb;
    std::istringstream lines(read_file(listing));
    std::string files;
    for (std::string line; std::getline(lines, line);) {
        // dpkg-deb puts mode, owner, size and date before the path, and the search for " ./" skips
        // them. A link keeps its " -> target" part. The newline ending each entry lets callers
        // match a full name, so that "zoramel.1\n" does not match "zoramel.1.gz\n".
        const size_t path = line.find(" ./");
        if (path != std::string::npos) files += line.substr(path + 1) + "\n";
    }
    return files;
}

// cmake --install puts the program, its man page (compressed), its bash completion and the
// copyright file in place, and the library's shared object, static library, header and pkg-config file; the Debian
// packages hold them: zoramel the program, libzoramel1 the shared object, libzoramel-dev the rest.
TEST(CliInstall, InstallAndPackagesHoldTheProgramAndTheLibrary) {
    for (const char* program : {"cmake", "cpack", "dpkg-deb", "gzip"}) {
        if (!test_support::program_exists(program)) GTEST_SKIP() << program << " is not installed";
    }
    ScratchDir dir;
    const std::string build = ZORAMEL_BUILD_DIR;
    const std::string root = dir.file("root");
    test_support::ChildOptions install;
    // DESTDIR puts the whole tree below the scratch directory while the prefix stays /usr, so the
    // system is not touched and the installed files still name their final paths.
    install.env = {{"DESTDIR", root}};
    install.stdout_path = dir.log("install.out");
    ASSERT_EQ(test_support::run_to_end({"cmake", "--install", build, "--prefix", "/usr"}, install),
              0);
    EXPECT_EQ(access((root + "/usr/bin/zoramel").c_str(), X_OK), 0);
    const std::string unpacked = dir.file("zoramel.1");
    // The page is compared after unpacking, since the compressed bytes depend on the compressor
    // and its settings and not just on the text.
    ASSERT_EQ(
        run_command(dir, {"gzip", "-dc", root + "/usr/share/man/man1/zoramel.1.gz"}, unpacked), 0);
    EXPECT_EQ(read_file(unpacked), read_file(std::string(ZORAMEL_SOURCE_DIR) + "/man/zoramel.1"));
    EXPECT_EQ(read_file(root + "/usr/share/bash-completion/completions/zoramel"),
              read_file(std::string(ZORAMEL_SOURCE_DIR) + "/app/zoramel.bash-completion"));
    const std::string copyright = read_file(root + "/usr/share/doc/zoramel/copyright");
    EXPECT_EQ(
        copyright.rfind(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
        0u)
        << copyright;
    const std::string version = dir.file("version.txt");
    EXPECT_EQ(run_command(dir, {root + "/usr/bin/zoramel", "--version"}, version), 0);
    EXPECT_EQ(read_file(version), "zoramel " ZORAMEL_VERSION "\n");
    EXPECT_EQ(read_file(root + "/usr/include/zoramel.h"),
              read_file(std::string(ZORAMEL_SOURCE_DIR) + "/lib/zoramel.h"));
    const std::string lib = "/usr/" ZORAMEL_INSTALL_LIBDIR;
    // The names a shared library is known by: the full version, the .so.1 that programs load at
    // run time, and the plain .so that the linker looks for; then the static library and the
    // pkg-config file.
    for (const char* file : {"/libzoramel.so." ZORAMEL_VERSION, "/libzoramel.so.1",
                             "/libzoramel.so", "/libzoramel.a", "/pkgconfig/zoramel.pc"}) {
        EXPECT_TRUE(test_support::file_exists(root + lib + file)) << file;
    }

    // The pkg-config file names the prefix it was installed under.
    const std::string pc = "\n" + read_file(root + lib + "/pkgconfig/zoramel.pc");
    EXPECT_NE(pc.find("\nlibdir=" + lib + "\n"), std::string::npos) << pc;
    EXPECT_NE(pc.find("\nincludedir=/usr/include\n"), std::string::npos) << pc;

    // The packages take their maintainer's address from DEBEMAIL, and are not made without it.
    const std::string packages = dir.file("packages");
    // After sh -c and the script, the first argument becomes $0 and the second $1, here the build
    // directory and the output directory. cpack reads its configuration from the current
    // directory, hence the cd, and && stops it from running elsewhere if that fails.
    const std::vector<std::string> cpack{"sh", "-c", "cd \"$0\" && exec cpack -G DEB -B \"$1\"",
                                         build, packages};
    const auto with_env = [&](std::vector<std::string> env) {
        env.insert(env.end(), cpack.begin(), cpack.end());
        return env;
    };
    // env -u removes DEBEMAIL even if the person running the tests has it set; otherwise the
    // expected refusal would depend on their environment.
    EXPECT_NE(run_command(dir, with_env({"env", "-u", "DEBEMAIL"})), 0);
    EXPECT_NE(read_file(dir.log("command.err")).find("set DEBEMAIL"), std::string::npos)
        << read_file(dir.log("command.err"));
    ASSERT_EQ(run_command(dir, with_env({"env", std::string("DEBEMAIL=") + PACKAGER_ADDRESS})), 0)
        << read_file(dir.log("command.err"));
    std::map<std::string, std::string> files;  // package name -> its listing
    for (const auto& entry : std::filesystem::directory_iterator(packages)) {
        const std::string name = entry.path().filename().string();
        // The extension picks out the packages from whatever else cpack leaves in its output
        // directory.
        if (entry.path().extension() == ".deb") {
            EXPECT_NE(name.find("_" ZORAMEL_VERSION "_"), std::string::npos) << name;
            // Debian file names have the form name_version_architecture.deb, and a package name
            // cannot contain an underscore, so the text before the first one is the name.
            files[name.substr(0, name.find('_'))] = package_listing(dir, entry.path().string());
        }
    }
    ASSERT_EQ(files.size(), 3u);
    // operator[] adds an empty listing for a name that is absent, so a wrongly named package fails
    // the searches below instead of throwing. References into a map stay valid when entries are
    // added.
    const std::string& program = files["zoramel"];
    EXPECT_NE(program.find("./usr/bin/zoramel\n"), std::string::npos) << program;
    EXPECT_NE(program.find("./usr/share/man/man1/zoramel.1.gz\n"), std::string::npos) << program;
    EXPECT_EQ(program.find("./usr/share/man/man1/zoramel.1\n"), std::string::npos) << program;
    EXPECT_NE(program.find("./usr/share/doc/zoramel/copyright\n"), std::string::npos) << program;
    EXPECT_NE(program.find("./usr/share/bash-completion/completions/zoramel\n"), std::string::npos)
        << program;
    // Together with the checks of the other two packages this keeps the split clean: a file
    // shipped by two packages would make them conflict when both are installed.
    EXPECT_EQ(program.find("libzoramel"), std::string::npos) << program;
    const std::string& library = files["libzoramel1"];
    EXPECT_NE(library.find("." + lib + "/libzoramel.so." ZORAMEL_VERSION "\n"), std::string::npos)
        << library;
    EXPECT_NE(library.find("." + lib + "/libzoramel.so.1 -> "), std::string::npos) << library;
    EXPECT_NE(library.find("./usr/share/doc/libzoramel1/copyright\n"), std::string::npos)
        << library;
    // The unversioned link is needed for building and not for running, so it has to be in the
    // development package and absent here.
    EXPECT_EQ(library.find("." + lib + "/libzoramel.so -> "), std::string::npos) << library;
    const std::string& development = files["libzoramel-dev"];
    for (const std::string& file :
         {std::string("./usr/include/zoramel.h\n"), "." + lib + "/libzoramel.a\n",
          "." + lib + "/libzoramel.so -> ", "." + lib + "/pkgconfig/zoramel.pc\n",
          std::string("./usr/share/doc/libzoramel-dev/examples/play_to_wav.c\n"),
          std::string("./usr/share/doc/libzoramel-dev/copyright\n")}) {
        EXPECT_NE(development.find(file), std::string::npos) << file << "\n" << development;
    }
    EXPECT_EQ(development.find("./usr/bin/"), std::string::npos) << development;
    for (const auto& [package, listing] : files) {
        EXPECT_NE(listing.find("./usr/share/doc/" + package + "/changelog.gz\n"), std::string::npos)
            << listing;
    }

    // lintian, pedantic: nothing but CPack's ldconfig calls beside the package's ldconfig
    // trigger (cmake/debian_packages.cmake says why they stay).
    if (!test_support::program_exists("lintian")) GTEST_SKIP() << "lintian is not installed";
    // A Debug build is not fortified (_FORTIFY_SOURCE needs optimisation), and lintian says so:
    // packages are made from the Release build.
    if (ZORAMEL_OPTIMISED == 0 || ZORAMEL_SANITIZED != 0) {
        // Skipping this late gives up the lintian part alone. The checks above have run by now,
        // and a failure among them still makes the test fail.
        GTEST_SKIP() << "lintian judges the packages of an optimised build without sanitizers";
    }
    const std::string report = dir.file("lintian.txt");
    // The exit status is ignored on purpose, because the report itself is compared. The shell is
    // needed to expand *.deb, which therefore stands outside the quotes.
    run_command(
        dir,
        {"sh", "-c", "exec lintian --pedantic --display-info --allow-root \"$0\"/*.deb", packages},
        report);
    // An exact comparison fails on a new complaint and also when one of the two expected lines
    // goes away, so this text has to follow changes in the packaging.
    EXPECT_EQ(read_file(report),
              "W: libzoramel1: maintscript-calls-ldconfig [postinst]\n"
              "W: libzoramel1: maintscript-calls-ldconfig [postrm]\n")
        << read_file(dir.log("command.err"));
}

}  // namespace
