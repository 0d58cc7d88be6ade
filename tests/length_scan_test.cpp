// SPDX-License-Identifier: MIT
// The dry run that finds a module's length before device playback and for --info: a module of 32
// channels at 32767 BPM (three frames a tick) with pattern loops and delays runs tens of millions
// of ticks before it ends, so the run stops at what will be played (--seconds), gives up after
// SCAN_BUDGET_MS with "length unknown", and ends at once on Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/song_info.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "cli_support.h"
#include "song_test_support.h"

namespace {

using namespace cli_test;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr uint8_t EFFECT_EXTENDED = 0x0E;
constexpr uint8_t PATTERN_LOOP_START = 0x60;  // E60
constexpr uint8_t PATTERN_LOOP_15 = 0x6F;     // E6F: back to the loop start fifteen times
constexpr uint8_t PATTERN_DELAY_15 = 0xEF;    // EEF: each row lasts sixteen rows
constexpr uint8_t EFFECT_SPEED = 0x0F;

// 32 channels at 32767 BPM and speed 31; each of its 110 orders plays a 64-row pattern sixteen
// times with every row held sixteen times over: about 56 million ticks before it ends, more
// than an hour of song.
std::vector<uint8_t> hostile_module() {
    song_test::XmModule m;
    m.channels = 32;
    m.bpm = 32767;
    m.speed = 31;
    m.song_length = 110;
    song_test::XmPattern pattern;
    pattern.rows = 64;
    for (int row = 0; row < pattern.rows; ++row) {
        for (int channel = 0; channel < m.channels; ++channel) {
            if (channel == 0 && (row == 0 || row == pattern.rows - 1)) {
                const uint8_t loop = row == 0 ? PATTERN_LOOP_START : PATTERN_LOOP_15;
                pattern.packed.insert(pattern.packed.end(),
                                      {0x9B, NOTE_C4, 1, EFFECT_EXTENDED, loop});
            } else if (channel == 1) {
                pattern.packed.insert(pattern.packed.end(),
                                      {0x98, EFFECT_EXTENDED, PATTERN_DELAY_15});
            } else if (channel == 2) {
                pattern.packed.insert(pattern.packed.end(), {0x98, EFFECT_SPEED, 31});
            } else if (row == 0) {
                pattern.packed.insert(pattern.packed.end(), {0x83, NOTE_C4, 1});
            } else {
                pattern.packed.push_back(0x80);
            }
        }
    }
    m.patterns.push_back(pattern);
    song_test::XmInstrument instrument;
    std::vector<int16_t> wave(64);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(i < 32 ? 2000 : -2000);
    instrument.samples.push_back(song_test::sample16(wave, 0x01, 0, 64));
    m.instruments.push_back(instrument);
    return song_test::build_xm(m);
}

TEST(LengthScan, StopsAtTheLimitGivesUpOnItsBudgetAndFindsOrdinaryEnds) {
    song_test::SongPtr hostile(song_test::load_bytes(hostile_module()));
    ASSERT_TRUE(hostile);
    auto player = std::make_unique<PlayerState>();
    // One second of song is a few thousand ticks: the limit ends the run long before the budget.
    const SongScan limited = scan_song(*hostile, *player, MIX_RATE, 60000);
    EXPECT_EQ(limited.outcome, ScanOutcome::NoEnd);
    EXPECT_EQ(limited.end_frame, -1);

    const SongScan budgeted = scan_song(*hostile, *player, int64_t{3600} * MIX_RATE, 200);
    EXPECT_EQ(budgeted.outcome, ScanOutcome::GaveUp);
    EXPECT_EQ(scan_length_text(budgeted), "length unknown");

    // An ordinary module ends; where each order starts is known.
    song_test::SongPtr plain(song_test::load_bytes(build_module({{4, 8}, {0, 1, 0}})));
    ASSERT_TRUE(plain);
    const SongScan ended = scan_song(*plain, *player, int64_t{3600} * MIX_RATE, SCAN_BUDGET_MS);
    EXPECT_EQ(ended.outcome, ScanOutcome::Ended);
    const int64_t row = 6 * frames_per_tick(125);
    EXPECT_EQ(ended.end_frame, 16 * row);
    EXPECT_EQ(ended.order_start[0], 0);
    EXPECT_EQ(ended.order_start[1], 4 * row);
    EXPECT_EQ(ended.order_start[2], 12 * row);
    EXPECT_EQ(ended.order_start[3], -1);
    EXPECT_EQ(scan_length_text(ended), "0:01.92");
}

// On the device: --seconds 1 bounds the dry run as it bounds playback, so the program is done in
// moments; without it, the status line comes within the budget and says "length unknown". (The
// unbounded run took over 40 s; the bounds sit well under that and leave room for a sanitizer
// build on a loaded machine, which took 7.4 s for the first run.)
TEST(LengthScan, OnTheDeviceTheRunIsBoundedBySecondsAndByItsBudget) {
    ScratchDir dir;
    write_file(dir.file("hostile.xm"), hostile_module());
    const Launch null = Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}});
    auto start = Clock::now();
    const Result limited = run(dir, {"--play", dir.file("hostile.xm"), "--seconds", "1"}, null);
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_LT(seconds_since(start), 20.0);
    EXPECT_NE(limited.out.find("/ 0:01.00"), std::string::npos) << limited.out;
    EXPECT_EQ(limited.out.find("over"), std::string::npos) << limited.out;

    start = Clock::now();
    Program unbounded(dir, {"--play", dir.file("hostile.xm")}, null);
    ASSERT_TRUE(wait_while_running(unbounded, 25.0, [&] {
        return unbounded.out().find("ord ") != std::string::npos;
    })) << unbounded.err();
    EXPECT_LT(seconds_since(start), 19.0 + SCAN_BUDGET_MS / 1000.0);
    EXPECT_NE(unbounded.out().find("/ length unknown"), std::string::npos) << unbounded.out();
    kill(unbounded.pid(), SIGINT);
    EXPECT_EQ(unbounded.wait(10.0), 130);
}

// Ctrl-C during the dry run ends the program at once, whatever it was doing it for.
TEST(LengthScan, CtrlCEndsTheDryRunAtOnce) {
    ScratchDir dir;
    write_file(dir.file("hostile.xm"), hostile_module());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--play", dir.file("hostile.xm")},
          std::vector<std::string>{"--play", dir.file("hostile.xm"), "--wav", "-"},
          std::vector<std::string>{"--info", dir.file("hostile.xm")}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Program r(dir, args, Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}}));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_FALSE(r.ended()) << r.err();
        const auto sent = Clock::now();
        kill(r.pid(), SIGINT);
        EXPECT_EQ(r.wait(10.0), 130) << r.err();
        EXPECT_LT(seconds_since(sent), 2.0);
    }
}

// --info says so when the dry run gives up, within its budget.
TEST(LengthScan, InfoSaysTheLengthIsUnknownWhenTheDryRunGivesUp) {
    ScratchDir dir;
    write_file(dir.file("hostile.xm"), hostile_module());
    const auto start = Clock::now();
    const Result r = run(dir, {"--info", dir.file("hostile.xm")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(seconds_since(start), 19.0 + SCAN_BUDGET_MS / 1000.0);
    EXPECT_NE(r.out.find("  length      length unknown (the dry run stopped after 1000 ms)\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
