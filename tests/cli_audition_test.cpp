// SPDX-License-Identifier: MIT
// zoramel --patches FILE --audition SLOT [--note N] [--watch]: one play of the note into a file,
// the refusals, and the watch that renders again within a second of a save and keeps the last
// good sound when a save does not read.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"
#include "terminal_support.h"

namespace {

using namespace cli_test;
using Clock = std::chrono::steady_clock;

// A steady 440 Hz sine of 0.5 s at half scale in slot 1, named tone (note 57 is 440 Hz).
std::string tone_text(const char* note = "57") {
    return std::string(
               "slot tone 1\nslot kick 2\n"
               "shaped_sine tone duration=0.5 skew=0.5 shape=0.5 level=0.5 note=") +
           note + "\n";
}

// Rising zero crossings of the left channel over the first `frames` frames.
int crossings(const std::vector<int16_t>& samples, int64_t frames) {
    int count = 0;
    for (int64_t i = 1; i < frames && 2 * i < static_cast<int64_t>(samples.size()); ++i) {
        count += samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0;
    }
    return count;
}

int peak(const std::vector<int16_t>& samples) {
    int most = 0;
    for (int16_t s : samples) most = std::max(most, std::abs(int{s}));
    return most;
}

TEST(CliAudition, OnePlayOfTheNoteIntoAFileAtItsPitch) {
    ScratchDir dir;
    write_file(dir.file("tone.zpt"), tone_text());
    struct Case {
        const char* note;
        int cycles;     // of 440 Hz in 0.5 s, times the note's speed
        int64_t sound;  // frames the note sounds
    };
    // 22050 frames at C-4 (44092 Hz: a little longer), half as many an octave up, twice down.
    const Case cases[] = {{"C-4", 220, 22054}, {"C-5", 220, 11027}, {"C-3", 220, 44108}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string out = dir.file(std::string("tone-") + c.note + ".wav");
        const Result r = run(dir, {"--patches", dir.file("tone.zpt"), "--audition", "tone",
                                   "--note", c.note, "--wav", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind(std::string("rendered tone at ") + c.note + " in ", 0), 0u) << r.out;
        EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
        const SoundInfo sound = read_sound(out);
        ASSERT_TRUE(sound.opened);
        EXPECT_EQ(sound.info.channels, 2);
        EXPECT_EQ(sound.info.samplerate, 44100);
        // The note's sound, to the end of its last tick.
        const int64_t end = sound_end(sound.samples);
        EXPECT_NEAR(end, c.sound, 4);
        EXPECT_GE(sound.info.frames, end);
        EXPECT_LT(sound.info.frames, end + 882);
        expect_written_line(r, "\"" + out + "\"", sound.info.frames);
        EXPECT_NEAR(crossings(sound.samples, end), c.cycles, 1);
        // Heard at about the slot's own level (half scale), in the centre.
        EXPECT_NEAR(peak(sound.samples), 16384, 400);
        for (size_t i = 0; i + 1 < sound.samples.size(); i += 2) {
            ASSERT_EQ(sound.samples[i], sound.samples[i + 1]) << i;
        }
    }
    // --gain applies on top.
    const std::string quieter = dir.file("quieter.wav");
    ASSERT_EQ(run(dir, {"--patches", dir.file("tone.zpt"), "--audition", "1", "--gain", "-6",
                        "--wav", quieter, "--quiet"})
                  .status,
              0);
    EXPECT_NEAR(peak(read_sound(quieter).samples), 16384 / 2, 300);
}

TEST(CliAudition, BadSlotsNotesFilesAndOptionsAreRefused) {
    ScratchDir dir;
    const std::string good = dir.file("tone.zpt");
    write_file(good, tone_text());
    const std::string broken = dir.file("broken.zpt");
    write_file(broken, "slot tone 1\nshaped_sine tone duration=0.5 levle=1\n");
    const std::string missing = dir.file("missing.zpt");
    const std::string out = dir.file("out.wav");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string form = "(a letter C D E F G A B, - or # for sharp, an octave digit";
    const Case cases[] = {
        {{"--patches", good, "--audition", "snare", "--wav", out},
         1,
         "--audition snare: no such slot in " + good + " (a number 1..19 or one of tone, kick)"},
        {{"--patches", good, "--audition", "kick", "--wav", out},
         1,
         good + ": slot kick is empty after its set"},
        {{"--patches", missing, "--audition", "tone", "--wav", out},
         1,
         missing + ": cannot read the file"},
        {{"--patches", broken, "--audition", "tone", "--wav", out},
         1,
         broken + ":2:31: unknown parameter 'levle' of shaped_sine"},
        {{"--patches", missing, "--audition", "tone"}, 1, missing + ": cannot read the file"},
        {{"--patches", good, "--audition", "tone", "--note", "H-4"},
         2,
         "--note: 'H-4' is not a note from C-0 to F-7 " + form},
        {{"--patches", good, "--audition", "tone", "--note", "c-4"}, 2, "--note: 'c-4' "},
        {{"--patches", good, "--audition", "tone", "--note", "G-7"}, 2, "from C-0 to F-7"},
        {{"--patches", good, "--audition", "tone", "--note", "C4"}, 2, "--note: 'C4' "},
        {{"--patches", good, "--watch"}, 2, "--watch needs --audition"},
        {{"--watch"}, 2, "--watch needs --audition"},
        {{"--patches", good, "--audition", "tone", "--watch", "--wav", "-"},
         2,
         "--watch cannot write to standard output (--wav -)"},
        {{"--note", "C-4", "--patches", good, "--slot", "1", "--wav", out},
         2,
         "--note needs --audition"},
        {{"--audition", "tone"}, 2, "--audition needs --patches FILE"},
        {{"--patches", good, "--audition", "tone", "--slot", "1", "--wav", out},
         2,
         "--slot cannot be used with --audition"},
        {{"--patches", good, "--audition", "tone", "--rules", "ft2"},
         2,
         "--rules cannot be used with --patches --audition"},
        {{"--patches", good, "--audition", "tone", "--seconds", "2", "--wav", out},
         2,
         "--seconds cannot be used with --patches --audition"},
        {{"--patches", good, "--audition", "tone", "--device", "null", "--wav", out},
         2,
         "--device cannot be used with --wav"},
        {{"--patches", good, "--audition", "tone", "--play", "x.xm"},
         2,
         "--audition and --play cannot be used together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = run(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 2) {
            expect_usage_error(r, c.message);
        } else {
            expect_one_error_line(r, c.message);
        }
        EXPECT_FALSE(test_support::file_exists(out));
    }
}

// Writes `text` to `path` as an editor that saves by rename does: a new file put in its place.
void save_by_rename(const std::string& path, const std::string& text) {
    write_file(path + ".swp", text);
    std::filesystem::rename(path + ".swp", path);
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Waits up to `seconds` until the program's standard output holds `count` "rendered" lines; the
// seconds it took, or -1.
double wait_for_renders(Program& program, int count, double seconds) {
    const auto start = Clock::now();
    const bool came = wait_while_running(
        program, seconds, [&] { return count_of(program.out(), "rendered tone at ") >= count; });
    return came ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

// --watch with --wav: every good save writes OUT again within a second; a save that does not
// read is reported by file, line and column and leaves OUT as it was; a fix renders again.
TEST(CliAudition, WatchRendersEachSaveAndKeepsTheLastGoodSound) {
    ScratchDir dir;
    const std::string patches = dir.file("tone.zpt");
    const std::string part = dir.file("part.zpt");
    write_file(part, "# the tone's level\n");
    write_file(patches, "include \"part.zpt\"\n" + tone_text());
    const std::string out = dir.file("tone.wav");
    Program program(dir, {"--patches", patches, "--audition", "tone", "--watch", "--wav", out});
    ASSERT_GE(wait_for_renders(program, 1, 60.0), 0) << program.err();
    ASSERT_TRUE(wait_while_running(program, 10.0, [&] { return test_support::file_exists(out); }));
    const std::string first = read_file(out);
    EXPECT_NEAR(crossings(read_sound(out).samples, 22050), 220, 1);

    // An octave up (note 69), saved by rename: rendered again within a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    save_by_rename(patches, "include \"part.zpt\"\n" + tone_text("69"));
    const double again = wait_for_renders(program, 2, 5.0);
    EXPECT_GE(again, 0) << program.out();
    EXPECT_LT(again, 1.0);
    ASSERT_TRUE(wait_while_running(program, 5.0, [&] { return read_file(out) != first; }));
    const std::string second = read_file(out);
    EXPECT_NEAR(crossings(read_sound(out).samples, 22050), 440, 1);

    // A broken save, written in place: its error names the file, line and column, and the file
    // keeps the last good sound.
    write_file(patches, "include \"part.zpt\"\nslot tone 1\nshaped_sine tone level=1 nite=57\n");
    ASSERT_TRUE(wait_while_running(program, 5.0, [&] {
        return program.err().find("unknown parameter") != std::string::npos;
    })) << program.err();
    EXPECT_EQ(program.err(), "zoramel: " + patches +
                                 ":3:26: unknown parameter 'nite' of shaped_sine (expected "
                                 "duration, skew, shape, level, note)\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(read_file(out), second);
    EXPECT_EQ(count_of(program.out(), "rendered tone at "), 2);
    EXPECT_FALSE(program.ended());

    // Fixed again, through the included file this time: renders, and the file follows.
    write_file(patches, "include \"part.zpt\"\nslot tone 1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    save_by_rename(part, "shaped_sine tone duration=0.5 skew=0.5 shape=0.5 level=0.5 note=45\n");
    EXPECT_GE(wait_for_renders(program, 3, 5.0), 0) << program.err();
    ASSERT_TRUE(wait_while_running(program, 5.0, [&] { return read_file(out) != second; }));
    EXPECT_NEAR(crossings(read_sound(out).samples, 22050), 110, 1);

    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(30.0), 143);
    EXPECT_EQ(count_of(program.out(), "rendered tone at C-4 in "), 3) << program.out();
}

// Audition count of the last status line ("tone at C-4  play N  ..."), 0 for none.
int last_play(const std::string& out) {
    int play = 0;
    for (size_t at = out.find("  play "); at != std::string::npos;
         at = out.find("  play ", at + 1)) {
        play = std::atoi(out.c_str() + at + 7);
    }
    return play;
}

// On a device: the note plays again and again; a save renders and plays the new sound from its
// start (the count of plays starts again), a broken save leaves the last good sound playing on.
TEST(CliAudition, WatchOnTheDevicePlaysOnThroughABrokenSave) {
    ScratchDir dir;
    const std::string config = alsa_config(dir, "null.conf", "pcm.null { type null }\n");
    const std::string patches = dir.file("tone.zpt");
    write_file(patches, tone_text());
    Program program(dir,
                    {"--patches", patches, "--audition", "tone", "--watch", "--device", "null"},
                    Launch::with_env({{"ALSA_CONFIG_PATH", config}}));
    ASSERT_GE(wait_for_renders(program, 1, 60.0), 0) << program.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    save_by_rename(patches, tone_text("60"));
    const double again = wait_for_renders(program, 2, 5.0);
    EXPECT_GE(again, 0) << program.out() << program.err();
    EXPECT_LT(again, 1.0);

    write_file(patches, "slot tone 1\nshaped_sine tone level=1 nite=57\n");
    ASSERT_TRUE(wait_while_running(program, 5.0, [&] {
        return program.err().find(patches + ":2:26: unknown parameter 'nite'") != std::string::npos;
    })) << program.err();
    // A pass is 0.5 s and the rest's 0.5 s: plays on past two passes without a new start.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    EXPECT_FALSE(program.ended()) << program.err();
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(30.0), 143);
    EXPECT_EQ(count_of(program.out(), "rendered tone at "), 2) << program.out();
    EXPECT_GE(last_play(program.out()), 3) << program.out();
    EXPECT_EQ(count_of(program.err(), "zoramel: "), 1) << program.err();
}

// The text after the last carriage return or newline of a terminal's transcript: the status line
// as it stands.
std::string current_line(const std::string& transcript) {
    const size_t end = transcript.find_last_not_of("\r\n ");
    if (end == std::string::npos) return "";
    const size_t start = transcript.find_last_of("\r\n", end);
    return transcript.substr(start == std::string::npos ? 0 : start + 1, end + 1 - start - 1);
}

// The keys on a terminal: Space stops the sound (paused), Space again plays it from its start,
// Enter plays it again at once, h shows the keys, q quits.
TEST(CliAudition, SpaceStopsAndPlaysAgainFromTheStart) {
    ScratchDir dir;
    const std::string config = alsa_config(dir, "null.conf", "pcm.null { type null }\n");
    write_file(dir.file("tone.zpt"), tone_text());
    test_support::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    Program program(dir,
                    {"--patches", dir.file("tone.zpt"), "--audition", "tone", "--device", "null"},
                    Launch::on_terminal(terminal.slave(), {{"ALSA_CONFIG_PATH", config}}));
    const auto line_holds = [&](const std::string& text) {
        return terminal.read_until(10.0, [&](const std::string& out) {
            return current_line(out).find(text) != std::string::npos;
        });
    };
    ASSERT_TRUE(line_holds("tone at C-4  play 2  ")) << terminal.transcript();
    terminal.send(" ");
    ASSERT_TRUE(line_holds("paused")) << terminal.transcript();
    // Stopped: the position stands still.
    terminal.read(300);
    const std::string stopped = current_line(terminal.transcript());
    terminal.read(300);
    EXPECT_EQ(current_line(terminal.transcript()), stopped);
    terminal.send(" ");
    ASSERT_TRUE(line_holds("tone at C-4  play 1  ")) << terminal.transcript();
    EXPECT_EQ(current_line(terminal.transcript()).find("paused"), std::string::npos);
    ASSERT_TRUE(line_holds("tone at C-4  play 2  ")) << terminal.transcript();
    terminal.send("\r");
    ASSERT_TRUE(line_holds("tone at C-4  play 1  ")) << terminal.transcript();
    terminal.send("h");
    ASSERT_TRUE(terminal.read_until(10.0, [](const std::string& out) {
        return out.find("      play again at once, + and - volume") != std::string::npos;
    })) << terminal.transcript();
    terminal.send("q");
    EXPECT_EQ(program.wait(30.0), 0) << terminal.transcript();
}

}  // namespace
