// SPDX-License-Identifier: MIT
// Playing a module once: the song ends at the first row start that goes back to an order already
// played, at an exact frame; E6x loops inside an order do not end it; --loop plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/offline_render.h"
#include "audio/playback.h"
#include "audio_test_support.h"
#include "child_process.h"
#include "lib/handles.h"
#include "player_test_song.h"
#include "scratch_dir.h"
#include "song_test_support.h"

namespace {

using namespace player_test;

constexpr int64_t FRAMES_PER_TICK = 882;  // 125 BPM
constexpr int64_t TICKS_PER_ROW = 6;      // speed 6
constexpr int64_t ROW_FRAMES = FRAMES_PER_TICK * TICKS_PER_ROW;

// A song of `orders` over patterns of 4 rows each, with a looped tone on channel 0 from the first
// row on, so that every played frame is audible.
std::unique_ptr<TestSong> four_row_song(int patterns, const std::vector<uint8_t>& orders) {
    auto test = make_song(2, std::vector<int>(static_cast<size_t>(patterns), 4), orders);
    SampleShape sample_shape;
    sample_shape.length = 1000;
    sample_shape.loop_mode = LOOP_FORWARD;
    sample_shape.loop_start = 0;
    sample_shape.loop_length = 1000;
    const uint8_t tone = add_instrument(*test, sample_shape);
    put(*test, orders[0], 0, 0, 49, tone);
    return test;
}

struct Flow {
    const char* what;
    int patterns;
    std::vector<uint8_t> orders;
    int16_t restart;
    // (pattern, row, channel, effect, parameter)
    std::vector<std::vector<int>> effects;
    int64_t rows_played;  // rows before the first return, repeats included
    int order_after_end;  // where the song would go on
};

// clang-format off
const Flow FLOWS[] = {
    {"end of the order list wraps to order 0", 2, {0, 1}, 0, {}, 8, 0},
    {"end of the order list wraps to the restart position", 3, {0, 1, 2}, 1, {}, 12, 1},
    {"Bxx back to an order already played", 3, {0, 1, 2}, 0, {{2, 1, 1, EFFECT_POSITION_JUMP, 1}}, 10, 1},
    {"Bxx to the order being played", 2, {0, 1}, 0, {{1, 2, 0, EFFECT_POSITION_JUMP, 1}}, 7, 1},
    {"Bxx forward past an order, then the wrap", 3, {0, 1, 2}, 0, {{0, 1, 0, EFFECT_POSITION_JUMP, 2}}, 6, 0},
    {"Dxy on the last order wraps to order 0", 2, {0, 1}, 0, {{1, 1, 1, EFFECT_PATTERN_BREAK, 0x02}}, 6, 0},
    {"Dxy breaks into the next order's row 2, then the wrap", 2, {0, 1}, 0,
     {{0, 0, 1, EFFECT_PATTERN_BREAK, 0x02}}, 3, 0},
    // E60 on row 1 and E62 on row 2 play rows 1..2 three times: 4 + 4 rows of the first pattern.
    {"an E6x loop inside an order is no return", 2, {0, 1}, 0,
     {{0, 1, 1, EFFECT_EXTENDED, 0x60}, {0, 2, 1, EFFECT_EXTENDED, 0x62}}, 12, 0},
};
// clang-format on

std::unique_ptr<TestSong> flow_song(const Flow& flow) {
    auto test = four_row_song(flow.patterns, flow.orders);
    test->song.restart_position = flow.restart;
    for (const auto& e : flow.effects) {
        put_effect(*test, e[0], e[1], e[2], static_cast<uint8_t>(e[3]), static_cast<uint8_t>(e[4]));
    }
    return test;
}

TEST(PlayOnce, TheSequencerCountsTheFirstReturnAtTheRowStartThatGoesBack) {
    for (const Flow& flow : FLOWS) {
        SCOPED_TRACE(flow.what);
        auto test = flow_song(flow);
        start(*test);
        int64_t ticks = 0;
        while (test->player.order_returns == 0 && ticks < 1000) {
            run_tick(*test);
            ++ticks;
        }
        // The returning tick is the first tick of the row after the last one played.
        EXPECT_EQ(ticks - 1, flow.rows_played * TICKS_PER_ROW);
        EXPECT_EQ(test->player.order, flow.order_after_end);
        EXPECT_EQ(test->player.order_returns, 1);
    }
}

// A player of the library over the test's song, playing once through or on.
audio_test::LibraryPlayer player_of(const TestSong& test, bool loop) {
    return audio_test::library_player(test.song, tick_handler, loop);
}

zoramel_position position_of(const audio_test::LibraryPlayer& player) {
    zoramel_position position{};
    EXPECT_EQ(zoramel_player_get_position(player.player.get(), &position), ZORAMEL_OK);
    return position;
}

TEST(PlayOnce, OfflineRenderStopsOnTheFrameWhereTheReturningTickStarts) {
    test_support::ScratchDir dir;
    for (const Flow& flow : FLOWS) {
        SCOPED_TRACE(flow.what);
        auto test = flow_song(flow);
        const auto player = player_of(*test, false);
        const std::string path = dir.file("once.wav");
        std::string error;
        ASSERT_TRUE(render_to_file(player.player.get(), path, 60 * 44100, &error)) << error;
        audio_test::SoundFile file;
        ASSERT_TRUE(audio_test::read_sound_file(path, file));
        const int64_t expected = flow.rows_played * ROW_FRAMES;
        EXPECT_EQ(static_cast<int64_t>(file.samples.size() / 2), expected);
        const zoramel_position end = position_of(player);
        EXPECT_EQ(end.ended, 1);
        EXPECT_EQ(end.frame, expected);
        EXPECT_EQ(end.loops, 0);
        // The tone plays up to the very end: the last thousand frames are not silence.
        int peak = 0;
        for (size_t i = file.samples.size() - 2000; i < file.samples.size(); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(file.samples[i])));
        }
        EXPECT_GT(peak, 1000);
    }
}

TEST(PlayOnce, AnEndAtATempoChangeIsExactToTheFrame) {
    // F50 (80 BPM, 1378 frames a tick) on the second row of a one-pattern song: one row at 882,
    // three at 1378 frames a tick.
    auto test = four_row_song(1, {0});
    put_effect(*test, 0, 1, 1, EFFECT_SPEED_TEMPO, 0x50);
    const auto player = player_of(*test, false);
    test_support::ScratchDir dir;
    const std::string path = dir.file("tempo.wav");
    std::string error;
    ASSERT_TRUE(render_to_file(player.player.get(), path, 3600 * 44100, &error)) << error;
    audio_test::SoundFile file;
    ASSERT_TRUE(audio_test::read_sound_file(path, file));
    EXPECT_EQ(static_cast<int64_t>(file.samples.size() / 2), 6 * 882 + 18 * 1378);
}

TEST(PlayOnce, LoopPlaysOnPastTheEndForTheGivenLength) {
    auto test = four_row_song(2, {0, 1});
    const auto player = player_of(*test, true);
    test_support::ScratchDir dir;
    const std::string path = dir.file("loop.wav");
    std::string error;
    ASSERT_TRUE(render_to_file(player.player.get(), path, 88200, &error)) << error;
    audio_test::SoundFile file;
    ASSERT_TRUE(audio_test::read_sound_file(path, file));
    ASSERT_EQ(file.samples.size(), 2u * 88200);
    const int64_t end = 8 * ROW_FRAMES;
    // Two passes of 8 rows fit into 2 s: the song has come back to order 0 twice, and plays on.
    const zoramel_position after = position_of(player);
    EXPECT_EQ(after.loops, 2);
    EXPECT_EQ(after.ended, 0);
    int peak = 0;
    for (size_t i = 2 * static_cast<size_t>(end) + 2000; i < file.samples.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(file.samples[i])));
    }
    EXPECT_GT(peak, 1000);  // the song goes on after its end
}

TEST(PlayOnce, BlockFillFallsSilentAtTheEndAndTheHeardEndIsReportedOnceItsBlockHasPassed) {
    auto test = four_row_song(1, {0});
    auto playback = std::make_unique<Playback>();
    playback->renderer.passes = 1;
    set_up_ring(*playback, test->song);
    const int64_t end = 4 * ROW_FRAMES;  // 21168 frames: inside block 23 (20332..21215)
    const int64_t blocks = end / playback->block_frames + 3;
    for (int64_t b = 0; b < blocks; ++b) fill_block(*playback);
    ASSERT_EQ(playback->song_end_frame.load(), end);
    const int16_t* wave = playback->wave_buffer.data();
    int before = 0;
    for (int64_t f = end - 1000; f < end; ++f)
        before = std::max(before, std::abs(int{wave[2 * f]}));
    EXPECT_GT(before, 1000);
    for (int64_t f = end; f < blocks * playback->block_frames; ++f) {
        ASSERT_EQ(wave[2 * f], 0) << "frame " << f;
        ASSERT_EQ(wave[2 * f + 1], 0) << "frame " << f;
    }
    // Blocks after the end repeat the record of the last block played: order 0, row 3.
    const int32_t last_block = static_cast<int32_t>((blocks - 1) % playback->block_count);
    const PositionRecord record = unpack_position(playback->positions[last_block].load());
    EXPECT_EQ(record.order, 0);
    EXPECT_EQ(record.row, 3);

    // The end is heard once the device plays a block that starts at or after it.
    const int64_t end_block = end / playback->block_frames;
    playback->heard_block.store(static_cast<uint64_t>(end_block));
    EXPECT_FALSE(get_play_position(*playback).ended);
    playback->heard_block.store(static_cast<uint64_t>(end_block + 1));
    EXPECT_TRUE(get_play_position(*playback).ended);
    stop_playback(*playback, &test->song);
}

// The program itself: a module file built here, rendered with --play --wav.
struct ProgramRun {
    int status = -1;
    std::string error;
};

ProgramRun run_zoramel(const std::vector<std::string>& arguments,
                       const test_support::ScratchDir& dir,
                       const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> argv = {ZORAMEL_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    test_support::ChildOptions options;
    options.env = env;
    options.stderr_path = dir.log("stderr.txt");
    ProgramRun run;
    run.status = test_support::run_to_end(argv, options, 60.0);
    run.error = test_support::read_file(dir.log("stderr.txt"));
    return run;
}

std::string write_module(const test_support::ScratchDir& dir, const song_test::XmModule& module) {
    const std::string path = dir.file("module.xm");
    const std::vector<uint8_t> bytes = song_test::build_xm(module);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(PlayFile, RendersAModuleOnceToTheExactFrameAndWithLoopForTheGivenLength) {
    test_support::ScratchDir dir;
    song_test::XmModule module = song_test::small_module();  // one 4-row pattern, speed 6, 125 BPM
    module.song_length = 2;
    const std::string path = write_module(dir, module);
    const std::string out = dir.file("out.wav");

    ProgramRun once = run_zoramel({"--play", path, "--wav", out}, dir);
    ASSERT_EQ(once.status, 0) << once.error;
    audio_test::SoundFile file;
    ASSERT_TRUE(audio_test::read_sound_file(out, file));
    EXPECT_EQ(file.samples.size(), 2u * 8 * ROW_FRAMES);  // orders 0 and 1 (both pattern 0)

    ProgramRun looped =
        run_zoramel({"--play", path, "--loop", "--wav", out, "--seconds", "1.5"}, dir);
    ASSERT_EQ(looped.status, 0) << looped.error;
    ASSERT_TRUE(audio_test::read_sound_file(out, file));
    EXPECT_EQ(file.samples.size(), 2u * 66150);

    ProgramRun shorter = run_zoramel({"--play", path, "--wav", out, "--seconds", "0.1"}, dir);
    ASSERT_EQ(shorter.status, 0) << shorter.error;
    ASSERT_TRUE(audio_test::read_sound_file(out, file));
    EXPECT_EQ(file.samples.size(), 2u * 4410);
}

// --play plays by FastTracker 2's rules unless --rules demo: a note beside EC0 sounds by the
// demo's rules and is cut at once by FastTracker 2's.
TEST(PlayFile, PlaysByFastTracker2sRulesUnlessTheDemosAreAskedFor) {
    test_support::ScratchDir dir;
    song_test::XmModule module = song_test::small_module();
    module.patterns[0].packed = {0x9B, 49, 1, 0x0E, 0xC0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    module.instruments[0].samples[0] =
        song_test::sample16({20000, -20000, 20000, -20000}, 0x01, 0, 4);
    const std::string path = write_module(dir, module);
    auto peak = [&](const std::vector<std::string>& options) {
        const std::string out = dir.file("out.wav");
        std::vector<std::string> args = {"--play", path, "--wav", out};
        args.insert(args.end(), options.begin(), options.end());
        const ProgramRun run = run_zoramel(args, dir);
        EXPECT_EQ(run.status, 0) << run.error;
        audio_test::SoundFile file;
        EXPECT_TRUE(audio_test::read_sound_file(out, file));
        int peak = 0;
        for (const int16_t v : file.samples) peak = std::max(peak, std::abs(int{v}));
        return peak;
    };
    const int by_default = peak({});
    EXPECT_EQ(by_default, peak({"--rules", "ft2"}));
    EXPECT_LT(by_default, 300);  // cut on the first tick: only the ramp's first frames
    EXPECT_GT(peak({"--rules", "demo"}), 3000);
}

TEST(PlayFile, ErrorsAreOneLineWithThePathAndStatusOne) {
    test_support::ScratchDir dir;
    const std::string missing = dir.file("no-such.xm");
    ProgramRun absent = run_zoramel({"--play", missing, "--wav", dir.file("x.wav")}, dir);
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.error.rfind("zoramel: " + missing + ": ", 0), 0u) << absent.error;
    EXPECT_EQ(absent.error.find('\n'), absent.error.size() - 1) << absent.error;

    song_test::XmModule broken = song_test::small_module();
    broken.id = "Extended Mudule: ";
    const std::string path = write_module(dir, broken);
    ProgramRun wrong = run_zoramel({"--play", path, "--wav", dir.file("x.wav")}, dir);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.error.rfind("zoramel: " + path + ": ", 0), 0u) << wrong.error;
    EXPECT_FALSE(test_support::file_exists(dir.file("x.wav")));
}

// A module of two orders over one 4-row pattern whose first row starts a looped tone.
song_test::XmModule tone_module() {
    song_test::XmModule module;
    module.song_length = 2;
    song_test::XmPattern pattern = song_test::empty_pattern(4, 2);
    pattern.packed.erase(pattern.packed.begin());
    const std::vector<uint8_t> first = {0x83, 49, 1};  // note C-4, instrument 1
    pattern.packed.insert(pattern.packed.begin(), first.begin(), first.end());
    module.patterns.push_back(pattern);
    std::vector<int16_t> wave(64);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(i < 32 ? 8000 : -8000);
    song_test::XmInstrument instrument;
    instrument.samples.push_back(song_test::sample16(wave, 0x01, 0, 64));
    module.instruments.push_back(instrument);
    return module;
}

TEST(PlayFile, OnTheDeviceTheSongFallsSilentAtItsEndAndThePlayerStopsByItself) {
    test_support::ScratchDir dir;
    const std::string path = write_module(dir, tone_module());
    const std::string out = dir.file("offline.wav");
    ASSERT_EQ(run_zoramel({"--play", path, "--wav", out}, dir).status, 0);
    audio_test::SoundFile offline;
    ASSERT_TRUE(audio_test::read_sound_file(out, offline));
    ASSERT_EQ(offline.samples.size(), 2u * 8 * ROW_FRAMES);
    EXPECT_GT(*std::max_element(offline.samples.end() - 2000, offline.samples.end()), 1000);

    // ALSA's file plugin takes the blocks as fast as they come: the status loop must end by
    // itself once the block heard lies past the end (run_zoramel kills it after a minute).
    const std::string capture = dir.file("device.raw");
    const std::string config = dir.file("alsa.conf");
    test_support::write_file(config, audio_test::file_config(capture));
    const ProgramRun played = run_zoramel({"--play", path}, dir, {{"ALSA_CONFIG_PATH", config}});
    ASSERT_EQ(played.status, 0) << played.error;
    const std::string raw = test_support::read_file(capture);
    std::vector<int16_t> device(raw.size() / 2);
    std::memcpy(device.data(), raw.data(), device.size() * 2);
    ASSERT_GT(device.size(), offline.samples.size());
    EXPECT_TRUE(std::equal(offline.samples.begin(), offline.samples.end(), device.begin()));
    EXPECT_TRUE(std::all_of(device.begin() + static_cast<std::ptrdiff_t>(offline.samples.size()),
                            device.end(), [](int16_t v) { return v == 0; }));
}

}  // namespace
