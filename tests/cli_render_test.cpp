// SPDX-License-Identifier: MIT
// Renders and the files they write: --gain scales the mix before the 16-bit conversion (a module
// that clips renders cleanly), on the device as in a file; a .wav that could pass 4 GiB is RF64;
// a full disk is reported with its reason in every format; target names up to the longest a
// directory takes work; the progress bar fits the terminal and ends at what the file holds; the
// limiter bends only the peaks, the stereo separation scales the side, --rate sets the file's rate.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/output_file.h"
#include "app/sound_writer.h"
#include "cli_support.h"
#include "terminal_support.h"

namespace {

using namespace cli_test;

// Eight channels starting the same loud looped square at once: their sum passes full scale.
std::vector<uint8_t> loud_module() {
    song_test::XmModule m;
    m.channels = 8;
    song_test::XmPattern pattern;
    pattern.rows = 16;
    for (int row = 0; row < pattern.rows; ++row) {
        for (int channel = 0; channel < m.channels; ++channel) {
            if (row == 0) {
                pattern.packed.insert(pattern.packed.end(), {0x83, NOTE_C4, 1});
            } else {
                pattern.packed.push_back(0x80);
            }
        }
    }
    m.patterns.push_back(pattern);
    std::vector<int16_t> wave;
    for (int i = 0; i < 100; ++i) wave.push_back(static_cast<int16_t>(i < 50 ? 30000 : -30000));
    song_test::XmInstrument instrument;
    instrument.samples.push_back(song_test::sample16(wave, 0x01, 0, 100));
    m.instruments.push_back(instrument);
    return song_test::build_xm(m);
}

int64_t clipped(const std::vector<int16_t>& samples) {
    return std::count_if(samples.begin(), samples.end(),
                         [](int16_t v) { return v == 32767 || v == -32768; });
}

TEST(CliRender, GainIsAppliedBeforeTheConversionSoALoudModuleRendersCleanly) {
    ScratchDir dir;
    write_file(dir.file("loud.xm"), loud_module());
    const auto render = [&](const char* gain) {
        const std::string out = dir.file(std::string("gain") + gain + ".wav");
        // Without the limiter, so that what passes full scale clips.
        const Result r = run(dir, {"--play", dir.file("loud.xm"), "--wav", out, "--gain", gain,
                                   "--limiter", "off", "--quiet"});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_sound(out).samples;
    };
    const std::vector<int16_t> full = render("0");
    const std::vector<int16_t> quieter = render("-18");
    const std::vector<int16_t> half = render("-24.0206");  // half the amplitude of -18 dB
    ASSERT_FALSE(full.empty());
    ASSERT_EQ(full.size(), quieter.size());
    EXPECT_GT(clipped(full), static_cast<int64_t>(full.size() / 4))
        << "the module is meant to clip";
    EXPECT_EQ(clipped(quieter), 0);
    // The gain scales the mix, not the clipped 16-bit result: -24 dB is -18 dB divided by two.
    int64_t worst = 0;
    for (size_t i = 0; i < half.size(); ++i) {
        worst = std::max<int64_t>(worst, std::llabs(2 * int64_t{half[i]} - quieter[i]));
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(*std::max_element(quieter.begin(), quieter.end()), 6000);
}

// The device is given the same gained frames as a file.
TEST(CliRender, GainOnTheDeviceIsTheGainOfTheRender) {
    ScratchDir dir;
    write_file(dir.file("loud.xm"), loud_module());
    const std::string capture = dir.file("device.raw");
    const std::string config =
        alsa_config(dir, "file.conf",
                    "pcm.!default { type file slave.pcm { type null } file \"" + capture +
                        "\" format \"raw\" }\n");
    ASSERT_EQ(run(dir, {"--play", dir.file("loud.xm"), "--gain", "-12"},
                  Launch::with_env({{"ALSA_CONFIG_PATH", config}}))
                  .status,
              0);
    ASSERT_EQ(
        run(dir, {"--play", dir.file("loud.xm"), "--gain", "-12", "--wav", dir.file("file.wav")})
            .status,
        0);
    const std::vector<int16_t> rendered = read_sound(dir.file("file.wav")).samples;
    const std::string raw = read_file(capture);
    ASSERT_GE(raw.size(), rendered.size() * 2);
    EXPECT_EQ(raw.compare(0, rendered.size() * 2, reinterpret_cast<const char*>(rendered.data()),
                          rendered.size() * 2),
              0);
}

// The real corpus's loudest module, rafkill's song2, peaks at over twice full scale by
// FastTracker 2's rules at the default level (their panning law leaves centred voices 3 dB
// louder than the demo's); without the limiter it clips, 12 dB less leaves it unclipped.
TEST(CliRender, TheCorpusModuleThatClipsRendersCleanlyWithGain) {
    const std::string module = song_test::corpus_dir().string() + "/xm/rafkill-data__song2.xm";
    if (!test_support::file_exists(module)) GTEST_SKIP() << "corpus not found";
    ScratchDir dir;
    for (const auto& [gain, clips] : {std::pair{"0", true}, std::pair{"-12", false}}) {
        const Result r = run(dir, {"--play", module, "--wav", dir.file("out.wav"), "--gain", gain,
                                   "--limiter", "off", "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(clipped(read_sound(dir.file("out.wav")).samples) > 0, clips) << gain;
    }
}

// The limiter leaves every value below its threshold as it is: a render with it and one without
// differ only where the one without goes beyond -1 dBFS, and there the limited one is no louder,
// stays beyond the threshold and keeps its sign.
TEST(CliRender, LimiterChangesOnlyThePeaksAboveItsThreshold) {
    ScratchDir dir;
    write_file(dir.file("loud.xm"), loud_module());
    const auto render = [&](const char* limiter) {
        const std::string out = dir.file(std::string(limiter) + ".wav");
        const Result r = run(dir, {"--play", dir.file("loud.xm"), "--wav", out, "--gain", "0",
                                   "--limiter", limiter, "--quiet"});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_sound(out).samples;
    };
    const std::vector<int16_t> off = render("off");
    const std::vector<int16_t> on = render("on");
    ASSERT_EQ(on.size(), off.size());
    int64_t bent = 0;
    int64_t kept = 0;
    for (size_t i = 0; i < on.size(); ++i) {
        if (std::abs(off[i]) <= 29204) {
            ASSERT_EQ(on[i], off[i]) << "sample " << i;
            ++kept;
        } else {
            ASSERT_LE(std::abs(on[i]), std::abs(off[i])) << "sample " << i;
            ASSERT_GT(std::abs(on[i]), 29204) << "sample " << i;
            ASSERT_EQ(on[i] > 0, off[i] > 0) << "sample " << i;
            ++bent;
        }
    }
    EXPECT_GT(bent, 0) << "the module is meant to pass the threshold";
    EXPECT_GT(kept, 0);
}

// Stereo separation keeps each frame's mid and scales its side: 0 leaves both sides equal, 200
// doubles their difference, 100 is the default.
TEST(CliRender, StereoSeparationScalesTheDifferenceBetweenTheSides) {
    const std::string module =
        song_test::corpus_dir().string() + "/xm/heroes-sound-tracks__heroes07.xm";
    if (!test_support::file_exists(module)) GTEST_SKIP() << "corpus not found";
    ScratchDir dir;
    const auto render = [&](const char* percent) {
        const std::string out = dir.file(std::string("stereo") + (percent ? percent : "") + ".wav");
        std::vector<std::string> args = {"--play", module,   "--wav", out,      "--seconds",
                                         "4",      "--gain", "-12",   "--quiet"};
        if (percent) args.insert(args.end(), {"--stereo", percent});
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_sound(out).samples;
    };
    const std::vector<int16_t> plain = render(nullptr);
    EXPECT_EQ(render("100"), plain);
    const std::vector<int16_t> mono = render("0");
    const std::vector<int16_t> wide = render("200");
    ASSERT_EQ(mono.size(), plain.size());
    ASSERT_EQ(wide.size(), plain.size());
    double side = 0.0;
    for (size_t i = 0; i + 1 < plain.size(); i += 2) {
        ASSERT_EQ(mono[i], mono[i + 1]) << "frame " << i / 2;
        const int mid = plain[i] + plain[i + 1];
        ASSERT_LE(std::abs(mono[i] * 2 - mid), 2) << "frame " << i / 2;
        const int difference = plain[i] - plain[i + 1];
        ASSERT_LE(std::abs((wide[i] - wide[i + 1]) - 2 * difference), 4) << "frame " << i / 2;
        ASSERT_LE(std::abs((wide[i] + wide[i + 1]) - mid), 2) << "frame " << i / 2;
        side += std::abs(difference);
    }
    EXPECT_GT(side, 0.0) << "the module is meant to be stereo";
}

// --rate gives a file at that rate, as long in seconds (its frames at the rate).
// --tempo F plays the module F times as fast (its render F times shorter, the tone's pitch the
// same); --pitch F multiplies the tone's frequency (as many sign changes F times over) and keeps
// the length.
TEST(CliRender, TempoAndPitchScaleTheLengthAndTheFrequency) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{16}, {0}}));
    auto render = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {
            "--play",  dir.file("song.xm"), "--wav", dir.file("out.wav"),
            "--quiet", "--limiter",         "off"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_sound(dir.file("out.wav"));
    };
    // Sign changes of the left channel over the first `frames` frames.
    auto crossings = [](const SoundInfo& sound, int64_t frames) {
        int count = 0;
        for (int64_t f = 1; f < frames; ++f) {
            count += (sound.samples[2 * f - 2] < 0) != (sound.samples[2 * f] < 0);
        }
        return count;
    };
    const SoundInfo plain = render({});
    ASSERT_GT(plain.info.frames, 44100);
    const int64_t tick = frames_per_tick(125);
    struct Case {
        const char* option;
        const char* factor;
        double length;     // times the plain render's frames
        double frequency;  // times the plain render's sign changes
    };
    const Case cases[] = {
        {"--tempo", "2", 0.5, 1.0},
        {"--tempo", "0.5", 2.0, 1.0},
        {"--pitch", "2", 1.0, 2.0},
        {"--pitch", "0.5", 1.0, 0.5},
    };
    const int64_t span = plain.info.frames / 2;  // within every render's sound
    const int plain_crossings = crossings(plain, span);
    ASSERT_GT(plain_crossings, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.factor);
        const SoundInfo sound = render({c.option, c.factor});
        EXPECT_NEAR(static_cast<double>(sound.info.frames),
                    static_cast<double>(plain.info.frames) * c.length, 2.0 * tick);
        EXPECT_NEAR(crossings(sound, span), plain_crossings * c.frequency,
                    plain_crossings * c.frequency * 0.05);
    }
}

// --mute and --solo: the test module's tone is on channel 1 of 2; muting it or hearing channel 2
// alone renders silence, muting channel 2 or hearing 1 alone renders what plays without them.
TEST(CliRender, MuteAndSoloChooseTheChannelsHeard) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{16}, {0}}));
    auto render = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--play", dir.file("song.xm"), "--wav",
                                         dir.file("out.wav"), "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_sound(dir.file("out.wav")).samples;
    };
    const std::vector<int16_t> plain = render({});
    ASSERT_GT(sound_end(plain), 0);
    const std::vector<int16_t> silence(plain.size(), 0);
    struct Case {
        std::vector<std::string> args;
        bool heard;
    };
    const Case cases[] = {
        {{"--mute", "1"}, false},   {{"--mute", "2"}, true},
        {{"--mute", "2,1"}, false}, {{"--solo", "1"}, true},
        {{"--solo", "2"}, false},   {{"--solo", "1", "--mute", "1"}, false},
        {{"--mute", "3,32"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_TRUE(render(c.args) == (c.heard ? plain : silence));
    }
}

// --seek and --end cut the render that plays from the start, frame for frame; --seconds counts
// from the seek; --repeat N plays N passes (its first the render once through); a seek past the
// end is refused naming the module's length, and writes nothing.
TEST(CliRender, SeekEndAndRepeatCutTheRenderFromTheStart) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{16, 16, 16, 16}, {0, 1, 2, 3}}));
    auto render = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--play", dir.file("song.xm"), "--wav",
                                         dir.file("out.wav"), "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_sound(dir.file("out.wav")).samples;
    };
    const std::vector<int16_t> full = render({});
    const int64_t pass = static_cast<int64_t>(full.size() / 2);
    ASSERT_EQ(pass, 4 * 16 * 6 * frames_per_tick(125));
    // The frames of the full render from `first` up to `last` (-1: its end).
    auto part = [&](const std::vector<int16_t>& from, int64_t first, int64_t last) {
        if (last < 0) last = static_cast<int64_t>(from.size() / 2);
        return std::vector<int16_t>(from.begin() + 2 * first, from.begin() + 2 * last);
    };
    struct Case {
        std::vector<std::string> args;
        int64_t first;
        int64_t last;
    };
    const Case cases[] = {
        {{"--seek", "0"}, 0, -1},
        {{"--seek", "2.5"}, 110250, -1},
        {{"--seek", "0.00002"}, 1, -1},
        {{"--end", "3"}, 0, 132300},
        {{"--seek", "1.5", "--end", "4.25"}, 66150, 187425},
        {{"--seek", "1", "--seconds", "0.5"}, 44100, 66150},
        {{"--seek", "1", "--seconds", "2", "--end", "2.5"}, 44100, 110250},
        {{"--seek", "7", "--end", "100"}, 308700, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const std::vector<int16_t> cut = render(c.args);
        EXPECT_EQ(cut.size(), part(full, c.first, c.last).size());
        EXPECT_TRUE(cut == part(full, c.first, c.last));
    }
    const std::vector<int16_t> twice = render({"--repeat", "2"});
    ASSERT_EQ(twice.size(), 2 * full.size());
    EXPECT_TRUE(part(twice, 0, pass) == full);
    EXPECT_GT(sound_end(part(twice, pass, -1)), 0);
    EXPECT_TRUE(render({"--repeat", "3", "--seek", "16"}) ==
                part(render({"--repeat", "3"}), 16 * 44100, -1));
    // Played on without end, a seek past one pass plays on in the next.
    EXPECT_TRUE(render({"--loop", "--seek", "10", "--seconds", "2"}) ==
                part(render({"--loop", "--seconds", "12"}), 441000, -1));
    // Past the end: refused, nothing written.
    std::filesystem::remove(dir.file("out.wav"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--seek", "8"},
                                                 {"--seek", "7.68"},
                                                 {"--seek", "16", "--repeat", "2"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<std::string> all = {"--play", dir.file("song.xm"), "--wav",
                                        dir.file("out.wav")};
        all.insert(all.end(), args.begin(), args.end());
        const Result r = run(dir, all);
        EXPECT_EQ(r.status, 1);
        expect_one_error_line(
            r, "song.xm: " + args[0] + " " + args[1] + " is past the module's end (");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    }
}

// On the device the same: the device's frames (ALSA's file plugin keeps them) from --seek to
// --end are the render's, the seek rounded to the device's blocks of 884 frames (8.84 s is 441 of
// them); a seek past the end of one module is reported and the next module plays.
TEST(CliRender, SeekAndEndOnTheDeviceGiveTheFramesOfTheRender) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{16, 16, 16, 16, 16, 16}, {0, 1, 2, 3, 4, 5}}));
    write_file(dir.file("short.xm"), build_module({{16}, {0}}));
    const std::string capture = dir.file("device.wav");
    const std::string config =
        alsa_config(dir, "file.conf",
                    "pcm.!default { type file slave.pcm { type null } file \"" + capture +
                        "\" format \"wav\" }\n");
    const Result played = run(
        dir,
        {"--play", dir.file("short.xm"), dir.file("song.xm"), "--seek", "8.84", "--end", "10.5"},
        Launch::with_env({{"ALSA_CONFIG_PATH", config}}));
    EXPECT_EQ(played.status, 1);
    EXPECT_NE(played.err.find("short.xm: --seek 8.84 is past the module's end (0:01.92)"),
              std::string::npos)
        << played.err;
    const PlayStatus last = last_play_status(played.out);
    EXPECT_NEAR(last.seconds, 10.5, 0.021) << played.out;
    const Result rendered = run(dir, {"--play", dir.file("song.xm"), "--seek", "8.84", "--end",
                                      "10.5", "--wav", dir.file("file.wav")});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const SoundInfo file = read_sound(dir.file("file.wav"));
    ASSERT_EQ(file.info.frames, 73206);
    const std::string raw = read_file(capture);
    ASSERT_GE(raw.size(), 44 + file.samples.size() * 2);
    EXPECT_EQ(
        raw.compare(44, file.samples.size() * 2, reinterpret_cast<const char*>(file.samples.data()),
                    file.samples.size() * 2),
        0);
}

TEST(CliRender, RateSetsTheFramesPerSecondOfTheFile) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{16}, {0}}));
    for (const int rate : {8000, 22050, 96000}) {
        const std::string out = dir.file("rate" + std::to_string(rate) + ".wav");
        const Result r = run(dir, {"--play", dir.file("song.xm"), "--wav", out, "--rate",
                                   std::to_string(rate), "--seconds", "0.5", "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        const SoundInfo sound = read_sound(out);
        EXPECT_EQ(sound.info.samplerate, rate);
        EXPECT_EQ(sound.info.frames, rate / 2);
    }
    const Result demo =
        run(dir, {"--wav", dir.file("demo.wav"), "--rate", "22050", "--seconds", "0.5", "--quiet"});
    ASSERT_EQ(demo.status, 0) << demo.err;
    EXPECT_EQ(read_sound(dir.file("demo.wav")).info.samplerate, 22050);
}

// --rate on the device: the device is opened at that rate and given the frames a file at the
// same rate holds.
TEST(CliRender, RateOnTheDeviceGivesItTheFramesOfTheFile) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{16}, {0}}));
    // ALSA's file plugin writes what the device takes as a WAV file, whose header gives the rate
    // the device was opened at.
    const std::string capture = dir.file("device.wav");
    const std::string config =
        alsa_config(dir, "file.conf",
                    "pcm.!default { type file slave.pcm { type null } file \"" + capture +
                        "\" format \"wav\" }\n");
    const Result played = run(dir, {"--play", dir.file("song.xm"), "--rate", "22050"},
                              Launch::with_env({{"ALSA_CONFIG_PATH", config}}));
    ASSERT_EQ(played.status, 0) << played.err;
    const Result rendered =
        run(dir, {"--play", dir.file("song.xm"), "--rate", "22050", "--wav", dir.file("file.wav")});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const SoundInfo file = read_sound(dir.file("file.wav"));
    EXPECT_EQ(file.info.samplerate, 22050);
    const std::string raw = read_file(capture);
    ASSERT_GE(raw.size(), 44 + file.samples.size() * 2);
    uint32_t device_rate = 0;
    std::memcpy(&device_rate, raw.data() + 24, sizeof device_rate);  // the fmt chunk's rate
    EXPECT_EQ(device_rate, 22050u);
    EXPECT_EQ(
        raw.compare(44, file.samples.size() * 2, reinterpret_cast<const char*>(file.samples.data()),
                    file.samples.size() * 2),
        0);
}

// The RIFF header counts bytes in 32 bits: a .wav render that may pass WAV_MAX_FRAMES (6:45:47 of
// 16-bit stereo) is written as RF64; anything shorter stays an ordinary WAV, byte for byte.
TEST(CliRender, AWavThatCouldPassFourGibibytesIsRf64) {
    struct Case {
        const char* name;
        int64_t max_frames;
        SoundFormat format;
    };
    const std::vector<Case> cases = {
        {"a.wav", -1, SOUND_WAV_PCM16},
        {"a.wav", 44100 * 60, SOUND_WAV_PCM16},
        {"a.wav", WAV_MAX_FRAMES, SOUND_WAV_PCM16},
        {"a.wav", WAV_MAX_FRAMES + 1, SOUND_RF64_PCM16},
        {"A.WAV", int64_t{44100} * 25000, SOUND_RF64_PCM16},
        {"a.flac", int64_t{44100} * 25000, SOUND_FLAC_PCM16},
        {"a.ogg", int64_t{44100} * 25000, SOUND_OGG_VORBIS},
        {"a.mp3", -1, SOUND_FORMAT_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_format(c.name, c.max_frames), c.format) << c.name << " " << c.max_frames;
    }
    // With --format: 24-bit and float frames are larger, so RF64 comes sooner; FLAC holds no
    // floats and Vorbis no chosen samples.
    struct FormatCase {
        const char* name;
        int64_t max_frames;
        SampleFormat samples;
        SoundFormat format;
    };
    const std::vector<FormatCase> format_cases = {
        {"a.wav", -1, SampleFormat::s24, SOUND_WAV_PCM24},
        {"a.wav", wav_max_frames(SampleFormat::s24), SampleFormat::s24, SOUND_WAV_PCM24},
        {"a.wav", wav_max_frames(SampleFormat::s24) + 1, SampleFormat::s24, SOUND_RF64_PCM24},
        {"a.wav", wav_max_frames(SampleFormat::f32), SampleFormat::f32, SOUND_WAV_FLOAT},
        {"a.wav", wav_max_frames(SampleFormat::f32) + 1, SampleFormat::f32, SOUND_RF64_FLOAT},
        {"a.wav", WAV_MAX_FRAMES, SampleFormat::s16, SOUND_WAV_PCM16},
        {"a.flac", -1, SampleFormat::s24, SOUND_FLAC_PCM24},
        {"a.flac", -1, SampleFormat::f32, SOUND_FORMAT_NONE},
        {"a.ogg", -1, SampleFormat::s16, SOUND_OGG_VORBIS},
        {"a.ogg", -1, SampleFormat::s24, SOUND_FORMAT_NONE},
        {"a.ogg", -1, SampleFormat::f32, SOUND_FORMAT_NONE},
    };
    for (const FormatCase& c : format_cases) {
        std::string refusal;
        EXPECT_EQ(render_format(c.name, c.max_frames, c.samples, &refusal), c.format)
            << c.name << " " << c.max_frames << " " << sample_format_name(c.samples);
        EXPECT_EQ(refusal.empty(), c.format != SOUND_FORMAT_NONE) << refusal;
    }
    EXPECT_LT(wav_max_frames(SampleFormat::f32), wav_max_frames(SampleFormat::s24));
    EXPECT_LT(wav_max_frames(SampleFormat::s24), WAV_MAX_FRAMES);
    // 25000 s with --loop goes to libsndfile's RF64 writer, which starts the file as a RIFF with
    // room for the 64-bit sizes (a JUNK chunk it turns into ds64) and makes it RF64 once it is
    // past 4 GiB; an ordinary WAV has its format chunk there.
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    for (const auto& [seconds, chunk] : {std::pair{"25000", "JUNK"}, std::pair{"24000", "fmt "}}) {
        SCOPED_TRACE(seconds);
        Program r(dir, {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("long.wav"),
                        "--seconds", seconds});
        std::string header;
        ASSERT_TRUE(wait_while_running(r, 60.0, [&] {
            for (const std::string& name : dir.names()) {
                if (name.find(".part") == std::string::npos) continue;
                char start[16] = {};
                std::ifstream(dir.file(name), std::ios::binary).read(start, sizeof start);
                header.assign(start, sizeof start);
            }
            return header.compare(0, 4, "RIFF") == 0;
        })) << "no temporary file";
        EXPECT_EQ(header.substr(12), chunk);
        kill(r.pid(), SIGINT);
        EXPECT_EQ(r.wait(), 130);
    }
}

// A symbolic link given as the target is written through, whether the file it names exists or
// not (as the shell's > does): the file at the end of the chain is written, the links stay.
TEST(CliRender, ASymbolicLinkIsWrittenThroughWhetherItsFileExistsOrNot) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    std::filesystem::create_directory(dir.file("sub"));
    write_file(dir.file("sub/old.wav"), std::vector<uint8_t>{1, 2, 3});
    struct Case {
        const char* link;
        const char* names;   // what the link holds
        const char* second;  // a second link in the chain, or null
        const char* file;    // the file written
    };
    for (const Case& c : {Case{"to_file.wav", "sub/old.wav", nullptr, "sub/old.wav"},
                          Case{"dangling.wav", "sub/new.wav", nullptr, "sub/new.wav"},
                          Case{"chain.wav", "sub/link.wav", "missing.wav", "sub/missing.wav"}}) {
        SCOPED_TRACE(c.link);
        std::filesystem::create_symlink(c.names, dir.file(c.link));
        if (c.second) std::filesystem::create_symlink(c.second, dir.file(c.names));
        const Result r = run(dir, {"--play", dir.file("song.xm"), "--wav", dir.file(c.link),
                                   "--seconds", "0.1", "--quiet"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.link)));
        EXPECT_EQ(read_sound(dir.file(c.file)).info.frames, 4410);
    }
}

// A signal that ends the program while a render is being written (one that ends it by default,
// or a second Ctrl-C before the first was acted on) removes the temporary file: nothing is left
// beside the target, and no target appears.
TEST(CliRender, EverySignalThatEndsARenderRemovesItsTemporaryFile) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    for (const int signal_number :
         {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGSEGV, SIGABRT, SIGRTMIN, SIGINT}) {
        SCOPED_TRACE(signal_number);
        Program r(dir, {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("out.wav"),
                        "--seconds", "20000"});
        ASSERT_TRUE(wait_while_running(r, 60.0, [&] {
            for (const std::string& name : dir.names()) {
                if (name.find(".part") != std::string::npos) return true;
            }
            return false;
        })) << "no temporary file";
        kill(r.pid(), signal_number);
        // Ctrl-C twice: the second one ends the program at once.
        if (signal_number == SIGINT) kill(r.pid(), signal_number);
        EXPECT_EQ(r.wait(), signal_number == SIGINT ? 130 : 128 + signal_number);
        for (const std::string& name : dir.names()) {
            EXPECT_EQ(name.find(".part"), std::string::npos) << name << " left behind";
            EXPECT_NE(name, "out.wav");
        }
    }
}

// A full disk (a small tmpfs in a mount namespace of the program's own): the system's reason,
// in the program's form, whatever the format; nothing is left behind.
TEST(CliRender, AFullDiskIsReportedWithItsReasonInEveryFormat) {
    if (test_support::run_to_end(
            {"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=64k none /mnt"}) != 0) {
        GTEST_SKIP() << "no mount namespace may be made here";
    }
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{64}, {0}}));
    std::filesystem::create_directory(dir.file("disk"));
    for (const char* name : {"out.wav", "out.flac", "out.ogg"}) {
        SCOPED_TRACE(name);
        const std::string target = dir.file("disk") + "/" + name;
        const std::string script = "mount -t tmpfs -o size=64k none '" + dir.file("disk") +
                                   "' || exit 99; \"$0\" \"$@\"; "
                                   "status=$?; ls -A '" +
                                   dir.file("disk") + "' > '" + dir.log("left") + "'; exit $status";
        ChildOptions options;
        options.stderr_path = dir.log("stderr");
        const int status = test_support::run_to_end(
            {"unshare", "-m", "sh", "-c", script, ZORAMEL_BINARY, "--play", dir.file("song.xm"),
             "--loop", "--wav", target, "--seconds", "60"},
            options);
        EXPECT_EQ(status, 1);
        expect_one_error_line({status, "", read_file(dir.log("stderr"))},
                              "cannot write \"" + target + "\": No space left on device");
        EXPECT_EQ(read_file(dir.log("left")), "") << "left on the disk";
    }
}

// The temporary name beside the target stays within the longest name the directory takes, so
// every name the directory allows can be written.
TEST(CliRender, TargetNamesUpToTheLongestAllowedWork) {
    ScratchDir dir;
    write_file(dir.file("song.xm"), build_module({{4}, {0}}));
    const std::string two_byte = "\xc3\xa9";  // é
    for (const std::string& name : {std::string(240, 'a') + ".wav", std::string(251, 'b') + ".wav",
                                    std::string(250, 'c') + ".flac",
                                    std::string(120, 'd') + two_byte + std::string(7, 'd') +
                                        two_byte + std::string(114, 'd') + ".wav"}) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        const Result r =
            run(dir, {"--play", dir.file("song.xm"), "--wav", dir.file(name), "--quiet"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_sound(dir.file(name)).opened);
        EXPECT_EQ(dir.names(), (std::set<std::string>{"song.xm", name}));
        std::filesystem::remove(dir.file(name));
    }
}

TEST(CliRender, TemporaryNamesAreCutAtACharacterToFitTheLimit) {
    const std::string two_byte = "\xc3\xa9";
    EXPECT_EQ(temporary_pattern("/d/song.wav", 255), "/d/song.wav.XXXXXX.part");
    EXPECT_EQ(temporary_pattern("/d/" + std::string(250, 'x'), 255),
              "/d/" + std::string(243, 'x') + ".XXXXXX.part");
    // Cutting at 243 bytes would split the two-byte character that starts at byte 242.
    EXPECT_EQ(temporary_pattern("/d/" + std::string(242, 'x') + two_byte + "yyy", 255),
              "/d/" + std::string(242, 'x') + ".XXXXXX.part");
    EXPECT_EQ(temporary_pattern("relative.wav", 255), "relative.wav.XXXXXX.part");
}

// The bar on a terminal: every state fits a narrow one, and the last says what the file holds
// (the demo's render is 80 s, more than the 76 s of song time it runs to).
TEST(CliRender, ProgressBarFitsTheTerminalAndEndsAtWhatWasWritten) {
    ScratchDir dir;
    test_support::PseudoTerminal terminal(36, 10);
    ASSERT_TRUE(terminal.ok());
    Program r(dir, {"--wav", dir.file("demo.wav")}, Launch::stderr_to(terminal.slave()));
    while (!r.ended()) terminal.read(20);
    EXPECT_EQ(r.status, 0);
    const std::string shown = terminal.read(100);
    const SoundInfo demo = read_sound(dir.file("demo.wav"));
    ASSERT_TRUE(demo.opened);
    const int64_t seconds = demo.info.frames / 44100;
    char end[64];
    std::snprintf(end, sizeof end, "100%%  %lld:%02lld / %lld:%02lld",
                  static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    std::string last_bar;
    std::string text = shown;
    std::replace(text.begin(), text.end(), '\n', '\r');
    std::istringstream parts(text);
    int bars = 0;
    for (std::string part; std::getline(parts, part, '\r');) {
        if (part.find('%') == std::string::npos) continue;
        ++bars;
        EXPECT_LE(part.size(), 35u) << part;
        last_bar = part;
    }
    EXPECT_GT(bars, 1);
    EXPECT_NE(last_bar.find(end), std::string::npos)
        << last_bar << " but the file holds " << demo.info.frames;
}

}  // namespace
