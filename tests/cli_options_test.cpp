// SPDX-License-Identifier: MIT
// How options are written: "--opt value" and "--opt=value" alike; an option given twice, an empty
// value, a flag given a value, a length under one frame or a gain out of range are usage errors
// (status 2, the usage line after the reason), refused before any work; --wav renders one module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_test;

TEST(CliOptions, EqualsSignGivesTheValueAsASeparateArgumentDoes) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    const std::vector<std::vector<std::string>> spellings = {
        {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("a.wav"), "--seconds", "0.25"},
        {"--play=" + dir.file("song.xm"), "--loop", "--wav=" + dir.file("b.wav"), "--seconds=0.25"},
    };
    for (const std::vector<std::string>& args : spellings) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    const SoundInfo a = read_sound(dir.file("a.wav"));
    const SoundInfo b = read_sound(dir.file("b.wav"));
    ASSERT_TRUE(a.opened && b.opened);
    EXPECT_EQ(a.info.frames, 11025);
    EXPECT_EQ(a.samples, b.samples);
}

TEST(CliOptions, BadlyWrittenOptionsAreUsageErrors) {
    ScratchDir dir;
    const std::string out = dir.file("out.wav");
    const std::string module = dir.file("song.xm");
    write_file(module, build_module({{4}, {0}}));
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--wav", out, "--wav", dir.file("b.wav")}, "--wav is given twice"},
        {{"--play", module, "--play", module}, "--play is given twice"},
        {{"--play", module, "--loop", "--loop"}, "--loop is given twice"},
        {{"--play", module, "--seconds=1", "--seconds", "2"}, "--seconds is given twice"},
        {{"--loop=yes", "--play", module}, "--loop takes no value"},
        {{"--quiet=1"}, "--quiet takes no value"},
        {{"--wav", ""}, "--wav needs a file name (the value is empty)"},
        {{"--wav="}, "--wav needs a file name (the value is empty)"},
        {{"--device", ""}, "--device needs a device name (the value is empty)"},
        {{"--play", ""}, "--play needs a module file (the value is empty)"},
        {{"--info", ""}, "--info needs a module file (the value is empty)"},
        {{"--export-xm", ""}, "--export-xm needs a file name (the value is empty)"},
        {{"--export-samples", ""}, "--export-samples needs a directory (the value is empty)"},
        {{"--play", module, "--seconds", ""},
         "--seconds needs a number of seconds (the value is empty)"},
        {{"--play", module, "--gain", ""}, "--gain needs a gain in dB (the value is empty)"},
        {{"--play", module, "--wav", out, "--seconds", "0.00001"}, "less than one frame"},
        // Half a frame, and 0.88 of one: each less than the frame it would round to.
        {{"--play", module, "--wav", out, "--seconds", "0.0000114"},
         "'0.0000114' is less than one frame (1/44100 s)"},
        {{"--play", module, "--wav", out, "--seconds", "0.00002"}, "less than one frame"},
        // Numbers are decimal, all of the value: no hexadecimal, no spaces on either side.
        {{"--play", module, "--wav", out, "--gain", "0x10"}, "'0x10' is not a gain"},
        {{"--play", module, "--wav", out, "--gain", " 3"}, "' 3' is not a gain"},
        {{"--play", module, "--wav", out, "--gain", "3 "}, "'3 ' is not a gain"},
        {{"--play", module, "--wav", out, "--gain", "1e"}, "'1e' is not a gain"},
        {{"--play", module, "--wav", out, "--seconds", "0x1"}, "'0x1' is not a number of seconds"},
        {{"--play", module, "--wav", out, "--seconds", " 1"}, "' 1' is not a number of seconds"},
        {{"--play", module, "--wav", out, "--seconds", "nan"}, "'nan' is not a number of seconds"},
        {{"--play", module, "--wav", out, "--seconds", "inf"}, "'inf' is not a number of seconds"},
        {{"--play", module, "--wav", out, "--gain", "-61"},
         "'-61' is not a gain in dB from -60 to 30"},
        {{"--play", module, "--wav", out, "--gain", "31dB"}, "'31dB' is not a gain"},
        {{"--play", module, "--wav", out, "--gain", "loud"}, "'loud' is not a gain"},
        {{"--play", module, "--wav", out, "--gain", "3 dB"}, "'3 dB' is not a gain"},
        {{"--play", module, module, "--wav", out}, "--wav renders one module (2 given)"},
        {{"--play", "-", "-"}, "standard input (-) can hold one module only"},
        {{module, "--play", module}, "unexpected argument"},
        {{"--info", module, "--wav", out}, "--wav cannot be used with --info"},
        {{"--info", module, "--gain", "3"}, "--gain cannot be used with --info"},
        {{"--list-devices", "--device", "hw:0"}, "--device cannot be used with --list-devices"},
        {{"--export-xm", out, "--gain", "3"}, "--gain cannot be used with --export-xm"},
        {{"--info", module, "--play", module}, "--info and --play cannot be used together"},
        {{"--play", module, "--interpolation", "spline"},
         "'spline' is not nearest, linear, cubic or sinc"},
        {{"--play", module, "--stereo", "201"}, "'201' is not a separation in percent"},
        {{"--play", module, "--stereo", "-1"}, "'-1' is not a separation in percent"},
        {{"--play", module, "--stereo", "50.5"}, "'50.5' is not a separation in percent"},
        {{"--play", module, "--limiter", "yes"}, "--limiter: 'yes' is not on or off"},
        {{"--play", module, "--rate", "7999"}, "'7999' is not a rate in Hz"},
        {{"--play", module, "--rate", "192001"}, "'192001' is not a rate in Hz"},
        {{"--play", module, "--rate", "48k"}, "'48k' is not a rate in Hz"},
        {{"--wav", out, "--interpolation", "sinc"}, "--interpolation needs --play"},
        {{"--stereo", "50"}, "--stereo needs --play"},
        {{"--limiter", "off"}, "--limiter needs --play"},
        {{"--rate", "48000"}, "--rate needs --play, or --wav for the demo"},
        {{"--info", module, "--rate", "48000"}, "--rate needs --play, or --wav for the demo"},

    };
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        expect_usage_error(run(dir, args), reason);
    }
    EXPECT_EQ(dir.names(), std::set<std::string>{"song.xm"}) << "nothing was written";
}

// The sound options' values as a listener writes them, each rendering: every interpolation, the
// separation's ends (with or without "%"), the limiter both ways, the rates' ends.
TEST(CliOptions, SoundOptionsTakeTheirWholeRanges) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    const std::vector<std::vector<std::string>> settings = {
        {"--interpolation", "nearest"},
        {"--interpolation", "linear"},
        {"--interpolation", "cubic"},
        {"--interpolation=sinc"},
        {"--stereo", "0"},
        {"--stereo", "200%"},
        {"--limiter", "off"},
        {"--limiter=on"},
        {"--rate", "8000"},
        {"--rate", "192000"},
        {"--tempo", "0.25"},
        {"--tempo=4"},
        {"--pitch", "0.25"},
        {"--pitch", "4"},
    };
    for (const std::vector<std::string>& setting : settings) {
        SCOPED_TRACE(::testing::PrintToString(setting));
        std::vector<std::string> args = {
            "--play", dir.file("song.xm"), "--wav", dir.file("out.wav"), "--seconds", "0.1",
            "--quiet"};
        args.insert(args.end(), setting.begin(), setting.end());
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// The shortest length is one frame (a length is rounded to whole frames); gains are decimal
// numbers of dB with or without the unit.
TEST(CliOptions, TheShortestRenderIsOneFrameAndGainsTakeTheirUnit) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    for (const auto& [seconds, frames] :
         {std::pair{"0.0000227", 1}, std::pair{"0.0001", 4}, std::pair{"4.5e-5", 2}}) {
        const Result r = run(dir, {"--play", dir.file("song.xm"), "--wav", dir.file("one.wav"),
                                   "--seconds", seconds});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_sound(dir.file("one.wav")).info.frames, frames) << seconds;
    }
    for (const char* gain : {"-6", "-6dB", "+3", "0", "-60", "30db", "2.5", ".5", "5.", "1e1dB"}) {
        const Result r = run(dir, {"--play", dir.file("song.xm"), "--wav", dir.file("g.wav"),
                                   "--gain", gain, "--quiet"});
        EXPECT_EQ(r.status, 0) << gain << ": " << r.err;
    }
}

}  // namespace
