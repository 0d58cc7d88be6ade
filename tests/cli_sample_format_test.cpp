// SPDX-License-Identifier: MIT
// --format s16|s24|f32: the samples of the files --wav writes. Each format's header is what
// libsndfile reads back; 24-bit and float renders hold the 16-bit render's values scaled (within
// the rounding), and a float render keeps the peaks that the 16-bit one clips.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/sound_writer.h"
#include "cli_support.h"
#include "terminal_support.h"

namespace {

using namespace cli_test;

// A sound file's format and its samples as libsndfile gives them: integers as the file holds them
// (16-bit or 24-bit values), floats as written.
struct Samples {
    bool opened = false;
    int format = 0;
    int channels = 0;
    int64_t frames = 0;
    std::vector<double> values;
};

Samples read_samples(const std::string& path) {
    Samples out;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return out;
    out.opened = true;
    out.format = info.format;
    out.channels = info.channels;
    out.frames = info.frames;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const size_t count = static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels);
    if (subtype == SF_FORMAT_FLOAT) {
        std::vector<float> floats(count);
        sf_readf_float(file, floats.data(), info.frames);
        out.values.assign(floats.begin(), floats.end());
    } else {
        // Integers arrive in the top bits of an int.
        std::vector<int> ints(count);
        sf_readf_int(file, ints.data(), info.frames);
        const int shift = subtype == SF_FORMAT_PCM_24 ? 8 : 16;
        for (int value : ints) out.values.push_back(value >> shift);
    }
    sf_close(file);
    return out;
}

// A module loud enough to clip at 16 bits when amplified: a square wave on two channels.
std::vector<uint8_t> loud_module() { return build_module({{16}, {0}}); }

class CliSampleFormat : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string module = dir.file("loud.xm");
    void SetUp() override { write_file(module, loud_module()); }
    // --play's render of one second to `name` with the extra arguments; its samples.
    Samples render(const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = {"--play",  module,  "--seconds",   "1",
                                         "--quiet", "--wav", dir.file(name)};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return read_samples(dir.file(name));
    }
};

TEST_F(CliSampleFormat, EachFormatHasItsHeaderAndTheSixteenBitValuesScaled) {
    const Samples reference = render("reference.wav", {});
    ASSERT_TRUE(reference.opened);
    ASSERT_EQ(reference.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(reference.frames, 44100);
    // The 16-bit render is the render without --format, byte for byte.
    render("s16.wav", {"--format", "s16"});
    EXPECT_TRUE(read_file(dir.file("s16.wav")) == read_file(dir.file("reference.wav")));
    struct Case {
        const char* name;
        const char* format;
        int header;
        double scale;      // a 16-bit value in the file's units
        double tolerance;  // the rounding of the two conversions
    };
    const Case cases[] = {
        {"s24.wav", "s24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 256.0, 128.0},
        {"f32.wav", "f32", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.0 / 32768, 0.5 / 32768},
        {"s16.flac", "s16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0, 0.0},
        {"s24.flac", "s24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 256.0, 128.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Samples got = render(c.name, {"--format", c.format});
        ASSERT_TRUE(got.opened);
        EXPECT_EQ(got.format, c.header);
        EXPECT_EQ(got.channels, 2);
        ASSERT_EQ(got.values.size(), reference.values.size());
        double worst = 0;
        for (size_t i = 0; i < got.values.size(); ++i) {
            worst = std::max(worst, std::fabs(got.values[i] - reference.values[i] * c.scale));
        }
        EXPECT_LE(worst, c.tolerance * (1 + 1e-6));
    }
}

// A WAV stream on standard output carries each format too, with the file's samples.
TEST_F(CliSampleFormat, AStreamCarriesEachFormat) {
    for (const char* format : {"s16", "s24", "f32"}) {
        SCOPED_TRACE(format);
        const std::string file = std::string("file-") + format + ".wav";
        render(file, {"--format", format});
        const std::string stream = dir.file(std::string("stream-") + format + ".wav");
        const Result r = run(
            dir, {"--play", module, "--seconds", "1", "--quiet", "--format", format, "--wav", "-"},
            Launch::through("exec \"$0\" \"$@\" > " + test_support::shell_quote(stream)));
        EXPECT_EQ(r.status, 0) << r.err;
        const Samples from_file = read_samples(dir.file(file));
        const Samples from_stream = read_samples(stream);
        ASSERT_TRUE(from_stream.opened);
        EXPECT_EQ(from_stream.format, from_file.format);
        EXPECT_EQ(from_stream.values, from_file.values);
    }
}

// 30 dB louder without the limiter, the 16-bit render clips; the float render holds the peaks
// beyond full scale, and equals the 16-bit one wherever that did not clip.
TEST_F(CliSampleFormat, FloatKeepsWhatSixteenBitsClip) {
    const std::vector<std::string> loud = {"--gain", "30", "--limiter", "off"};
    std::vector<std::string> with_format = loud;
    with_format.insert(with_format.end(), {"--format", "f32"});
    const Samples s16 = render("loud16.wav", loud);
    const Samples f32 = render("loud32.wav", with_format);
    ASSERT_EQ(s16.values.size(), f32.values.size());
    int clipped = 0;
    double peak = 0;
    for (size_t i = 0; i < s16.values.size(); ++i) {
        const double value = f32.values[i] * 32768;
        peak = std::max(peak, std::fabs(value));
        if (s16.values[i] == 32767 || s16.values[i] == -32768) {
            ++clipped;
            EXPECT_GE(std::fabs(value), 32767 - 0.5) << i;
        } else {
            EXPECT_NEAR(value, s16.values[i], 0.5 * (1 + 1e-6)) << i;
        }
    }
    EXPECT_GT(clipped, 0);
    EXPECT_GT(peak, 32768 * 1.5);
}

// The demo's --wav takes the format too: its 24-bit render is its 16-bit one scaled.
TEST(CliSampleFormatOptions, TheDemoRendersInEachFormat) {
    ScratchDir dir;
    for (const char* format : {"s16", "s24"}) {
        const Result r = run(dir, {"--wav", dir.file(std::string(format) + ".wav"), "--seconds",
                                   "2", "--quiet", "--format", format});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const Samples s16 = read_samples(dir.file("s16.wav"));
    const Samples s24 = read_samples(dir.file("s24.wav"));
    EXPECT_EQ(s24.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_EQ(s16.values.size(), s24.values.size());
    ASSERT_EQ(s16.frames, 88200);
    double worst = 0;
    for (size_t i = 0; i < s16.values.size(); ++i) {
        worst = std::max(worst, std::fabs(s24.values[i] - 256 * s16.values[i]));
    }
    EXPECT_LE(worst, 128.0);
}

TEST(CliSampleFormatOptions, FormatsAContainerCannotHoldAreRefused) {
    ScratchDir dir;
    write_file(dir.file("a.xm"), build_module({{4}, {0}}));
    const std::string module = dir.file("a.xm");
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{"--play", module, "--wav", dir.file("a.flac"), "--format", "f32"},
         "--format f32: FLAC holds integer samples only"},
        {{"--play", module, "--wav", dir.file("a.ogg"), "--format", "s24"},
         "--format s24: an .ogg file is Ogg Vorbis, which has no sample format to choose"},
        {{"--play", module, "--wav", dir.file("a.ogg"), "--format", "f32"},
         "--format f32: an .ogg file is Ogg Vorbis"},
        {{"--play", module, "--format", "s24"}, "--format needs --wav"},
        {{"--format", "f32"}, "--format needs --wav"},
        {{"--play", module, "--wav", dir.file("a.wav"), "--format", "s32"},
         "--format: 's32' is not s16, s24 or f32"},
        {{"--play", module, "--wav", dir.file("a.wav"), "--format", "f32", "--format", "s16"},
         "--format is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        expect_usage_error(run(dir, c.args), c.reason);
    }
    EXPECT_EQ(dir.names(), (std::set<std::string>{"a.xm"}));
}

// The conversions from floats at full scale 1: rounded to nearest, clipped, NaN silent.
TEST(CliSampleFormatOptions, FloatToIntegerConversions) {
    struct Case {
        float value;
        int32_t s24;
        int16_t s16;
    };
    const Case cases[] = {
        {0.0f, 0, 0},
        {1.0f, PCM24_MAX, 32767},
        {-1.0f, PCM24_MIN, -32768},
        {2.5f, PCM24_MAX, 32767},
        {-7.0f, PCM24_MIN, -32768},
        {0.5f, 4194304, 16384},
        {1.5f / 8388608, 2, 0},  // ties to even
        {2.5f / 8388608, 2, 0},
        {1.5f / 32768, 384, 2},
        {-0.5f / 32768, -128, 0},
        {std::nanf(""), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(pcm24_from_float(c.value), c.s24);
        EXPECT_EQ(pcm16_from_float(c.value), c.s16);
    }
}

}  // namespace
