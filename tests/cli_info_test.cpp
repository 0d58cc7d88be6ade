// SPDX-License-Identifier: MIT
// What the program tells without playing: --info describes modules from the loaded song (title,
// tracker, channels, orders, patterns, frequency table, tempo, the length of one pass,
// instruments and samples), --list-devices the ALSA devices --device accepts, to which a device
// that cannot be opened points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/terminal_text.h"
#include "cli_support.h"
#include "module_builders.h"

namespace {

using namespace cli_test;

// Bytes of text at a fixed place in a module (names are 20 or 22 bytes, zero-padded).
void put_text(std::vector<uint8_t>& bytes, size_t at, const std::string& text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        bytes[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    }
}

// Three orders over a 4-row and an 8-row pattern at speed 3 and 150 BPM, Amiga frequencies; a
// 16-bit looped sample, an 8-bit ping-pong sample in a second instrument, a third without any.
std::vector<uint8_t> described_module() {
    song_test::XmModule m;
    m.song_length = 3;
    m.restart = 1;
    m.orders[0] = 0;
    m.orders[1] = 1;
    m.orders[2] = 0;
    m.flags = 0;
    m.speed = 3;
    m.bpm = 150;
    m.channels = 4;
    for (const uint16_t rows : {4, 8}) m.patterns.push_back(song_test::empty_pattern(rows, 4));
    song_test::XmInstrument tone;
    std::vector<int16_t> wave(1000, 0);
    for (size_t i = 0; i < wave.size(); ++i) {
        wave[i] = static_cast<int16_t>(i % 100 < 50 ? 4000 : -4000);
    }
    song_test::XmSample looped = song_test::sample16(wave, 0x01, 200, 600);
    looped.volume = 40;
    looped.finetune = -16;
    looped.relative_note = 12;
    looped.panning = 64;
    tone.samples.push_back(looped);
    song_test::XmInstrument pulse;
    song_test::XmSample bytes;
    bytes.length_bytes = 300;
    bytes.loop_start = 100;
    bytes.loop_length = 150;
    bytes.type = 0x02;  // ping-pong, 8-bit
    bytes.data.assign(300, 1);
    pulse.samples.push_back(bytes);
    m.instruments = {tone, pulse, song_test::XmInstrument{}};
    std::vector<uint8_t> file = song_test::build_xm(m);
    put_text(file, 17, "Described Tune", 20);
    put_text(file, 38, "Test Tracker 1.0", 20);
    return file;
}

TEST(CliInfo, DescribesTheModuleWithoutPlayingIt) {
    ScratchDir dir;
    write_file(dir.file("tune.xm"), described_module());
    const Result r = run(dir, {"--info", dir.file("tune.xm")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // 16 rows of 3 ticks of 735 frames: 35280 frames.
    const std::vector<std::string> expected = {
        dir.file("tune.xm"),
        "  title       Described Tune",
        "  format      XM",
        "  tracker     Test Tracker 1.0",
        "  channels    4",
        "  orders      3, restart at 1",
        "              00 01 00",
        "  patterns    2",
        "  frequencies Amiga table",
        "  tempo       speed 3, 150 BPM",
        "  length      0:00.80 once through",
        "  instruments 3",
        "      1 \"test instrument\", 1 sample",
        "         1 \"test sample\": 1000 frames, 16-bit, forward loop 200+600, volume 40, "
        "finetune -16, "
        "relative note 12, pan 64",
        "      2 \"test instrument\", 1 sample",
        "         1 \"test sample\": 300 frames, 8-bit, ping-pong loop 100+150, volume 64, "
        "finetune 0, "
        "relative note 0, pan 128",
        "      3 \"test instrument\", no samples",
    };
    EXPECT_EQ(lines_of(r.out), expected) << r.out;
}

// Several modules are described in turn; one that cannot be loaded is said so and the status is
// 1, the others are still described.
// A MOD module: its format in --info, and --export-xm FILE MODULE converts it into an XM module
// that --info reads as one, with an instrument copy for each side of the LRRL pans.
TEST(CliInfo, ModFormatAndItsConversionToXm) {
    ScratchDir dir;
    module_test::ModModule m = module_test::small_mod();
    m.patterns[0][0] = {428, 1, 0, 0};
    m.patterns[0][1] = {428, 1, 0, 0};
    write_file(dir.file("tune.mod"), module_test::build_mod(m));
    const Result info = run(dir, {"--info", dir.file("tune.mod")});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  format      MOD\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("the channel's pan"), std::string::npos) << info.out;
    const Result converted = run(dir, {"--export-xm", dir.file("tune.xm"), dir.file("tune.mod")});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_NE(converted.err.find("XM module converted from"), std::string::npos) << converted.err;
    const Result back = run(dir, {"--info", dir.file("tune.xm")});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find("  format      XM\n"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("  instruments 2\n"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("pan 64"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("pan 192"), std::string::npos) << back.out;
    const Result two = run(dir, {"--export-xm", dir.file("t.xm"), dir.file("tune.mod"), "x.mod"});
    EXPECT_EQ(two.status, 2);
}

TEST(CliInfo, SeveralModulesAndOneThatFails) {
    ScratchDir dir;
    write_file(dir.file("a.xm"), named(build_module({{4}, {0}}), "first"));
    write_file(dir.file("b.xm"), named(build_module({{4}, {0}}), "second"));
    const Result r =
        run(dir, {"--info", dir.file("a.xm"), dir.file("missing.xm"), dir.file("b.xm")});
    EXPECT_EQ(r.status, 1);
    expect_one_error_line(r, dir.file("missing.xm") + ": cannot open: No such file or directory");
    EXPECT_NE(r.out.find("  title       first\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  title       second\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("missing.xm"), std::string::npos) << r.out;
}

TEST(CliDevices, ListsThePlaybackDevicesWithTheirDescriptions) {
    ScratchDir dir;
    const std::string config =
        alsa_config(dir, "devices.conf",
                    "pcm.zoramel_test_card { type null hint { show on description "
                    "\"A test card\" } }\n"
                    "pcm.zoramel_other { type null hint { show on description "
                    "\"Another one\" } }\n"
                    "pcm.without_hint { type null }\n");
    const Result r = run(dir, {"--list-devices"}, Launch::with_env({{"ALSA_CONFIG_PATH", config}}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "zoramel_test_card\n    A test card\nzoramel_other\n    Another one\n");

    const Result none = run(dir, {"--list-devices"});
    EXPECT_EQ(none.status, 1);
    expect_one_error_line(none, "ALSA lists no audio output devices");
}

TEST(CliDevices, ADeviceThatCannotBeOpenedPointsToTheList) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--play", dir.file("song.xm"), "--device", "nosuchcard"},
          std::vector<std::string>{"--device", "nosuchcard"}}) {
        SCOPED_TRACE(args.size());
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 1);
        const std::vector<std::string> lines = lines_of(r.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("cannot open audio device \"nosuchcard\""), std::string::npos)
            << r.err;
        EXPECT_NE(lines.back().find("zoramel --list-devices lists the devices"), std::string::npos)
            << r.err;
    }
}

// A module file whose name holds escape sequences: --info's first line and the error of a name
// that cannot be opened show them escaped.
TEST(CliInfo, FileNamesReachTheTerminalEscaped) {
    ScratchDir dir;
    const std::string name = dir.file("\x1b]0;owned\x07\x1b[2J.xm");
    write_file(name, build_module({{4}, {0}}));
    const Result info = run(dir, {"--info", name});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(info.out.rfind(terminal_text(name) + "\n", 0), 0u) << info.out;
    const Result missing = run(dir, {"--info", name + ".gone"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("\\x1B]0;owned\\x07\\x1B[2J.xm.gone"), std::string::npos)
        << missing.err;
    const Result render =
        run(dir, {"--play", name, "--wav", dir.file("\x1b[2Jout.wav"), "--seconds", "0.1"});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(render.err.find('\x1b'), std::string::npos) << render.err;
}

}  // namespace
