// SPDX-License-Identifier: MIT
// Hostile values in the player: what the loader leaves as the file had it must still play as the
// file describes, and every value that a per-tick effect accumulates stays in its range however
// long the song plays.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/range_check.h"
#include "player_test_song.h"
#include "song_test_support.h"

namespace {

using namespace player_test;
using namespace song_test;

constexpr uint8_t C4 = 49;

// A module loaded from bytes, ready for the tick-by-tick driver.
std::unique_ptr<TestSong> load_for_ticks(const XmModule& module) {
    std::string error;
    SongPtr loaded = load_bytes(build_xm(module), &error);
    EXPECT_TRUE(loaded) << error;
    if (!loaded) return nullptr;
    auto test = std::make_unique<TestSong>();
    test->song = std::move(*loaded);
    start(*test);
    return test;
}

// One note with instrument 1 on channel 0, row 0 of a 16-row pattern.
XmModule one_note_module() {
    XmModule m = small_module();
    XmPattern p = empty_pattern(16, 2);
    p.packed.erase(p.packed.begin());
    p.packed.insert(p.packed.begin(), {0x83, C4, 1});
    m.patterns[0] = p;
    return m;
}

// A loop end beyond the twelve points of a full envelope is never reached: the envelope runs to
// its last point and ends there, as the file describes. (Limited to 11, the loop end became the
// last point and the envelope looped there for ever.)
TEST(PlayerRangesLoaded, LoopEndBeyondTheTwelvePointsIsNeverReached) {
    XmModule m = one_note_module();
    XmInstrument& in = m.instruments[0];
    in.volume_points.clear();
    for (uint16_t k = 0; k < 12; ++k) in.volume_points.push_back({k, uint16_t(64 - 5 * k)});
    in.bytes[3] = 2;   // loop start
    in.bytes[4] = 20;  // loop end
    in.bytes[8] = ENVELOPE_ON | ENVELOPE_LOOP;
    auto test = load_for_ticks(m);
    ASSERT_TRUE(test);
    EXPECT_EQ(instrument(*test, 1).volume_loop_end, 20);
    const std::vector<int> values =
        trace(*test, 16, 0, [](const MusicChannel& ch) { return ch.vol_env_value; });
    EXPECT_EQ(values[11], 9);  // the last point
    EXPECT_EQ(values[15], 9);
    EXPECT_EQ(channel(*test, 0).vol_env_done, 1);
}

// A song that plays a note on row 0 and from then on repeats one row with `effect` for ever:
// order 0 holds the note, order 1 the effect row, and the song restarts at order 1.
std::unique_ptr<TestSong> held_effect_song(const NoteCell& effect, int speed, bool linear = true,
                                           const PlayRules& rules = DEMO_RULES) {
    auto test = make_song(1, {1, 1}, {0, 1}, linear);
    test->player.rules = rules;
    test->song.restart_position = 1;
    test->song.default_speed = static_cast<int16_t>(speed);
    SampleShape looped;
    looped.loop_mode = LOOP_FORWARD;
    const uint8_t inst = add_instrument(*test, looped);
    put(*test, 0, 0, 0, C4, inst);
    cell(*test, 1, 0, 0) = effect;
    start(*test);
    return test;
}

// Runs `ticks` ticks; fails at the first tick that leaves a value out of its range.
void run_checked(TestSong& test, int ticks) {
    for (int t = 0; t < ticks; ++t) {
        run_tick(test);
        const std::string fault = find_out_of_range(test.song, test.player);
        ASSERT_TRUE(fault.empty()) << "tick " << t << ": " << fault;
    }
}

struct SlideCase {
    const char* name;
    NoteCell effect;  // the repeated row's cell (note 0: no note)
    int speed;
    int ticks;  // enough to reach the limit
    int32_t MusicChannel::*field;
    int32_t end;  // where the value stops
};

class PlayerRangesSlides : public ::testing::TestWithParam<SlideCase> {};

// A slide held for as long as it takes to reach its limit stops there; every value stays in its
// range on every tick on the way.
TEST_P(PlayerRangesSlides, HeldSlideStopsAtItsLimit) {
    const SlideCase& c = GetParam();
    auto test = held_effect_song(c.effect, c.speed);
    run_checked(*test, c.ticks);
    EXPECT_EQ(channel(*test, 0).*c.field, c.end);
}

constexpr uint8_t EXTRA_FINE = EFFECT_EXTRA_FINE_PORTA;

// By FastTracker 2's rules a voice's gains count in fine units and its frequency has no floor:
// a full voice panned by the volume column from the centre to the right edge, and a note slid
// down to the lowest period, keep every value in its range.
TEST(PlayerRangesFastTracker2, FullVoiceSlidingAcrossThePanStaysInRange) {
    auto test = held_effect_song({0, 0, 0xEF, 0, 0}, 6, true, FT2_RULES);
    run_checked(*test, 100);
    EXPECT_EQ(channel(*test, 0).pan, MAX_PAN);
    EXPECT_EQ(test->player.voices[0].gain_unit, GAIN_UNIT_FINE);
}

TEST(PlayerRangesFastTracker2, PortamentoDownToTheLowestPeriodStaysInRange) {
    auto test = held_effect_song({0, 0, 0, EFFECT_PORTA_DOWN, 0xFF}, 31, true, FT2_RULES);
    run_checked(*test, 1100);
    EXPECT_EQ(channel(*test, 0).period, 31999);
    EXPECT_EQ(test->player.voices[0].increment, 0u);
}

// clang-format off
const SlideCase SLIDE_CASES[] = {
    {"volume_column_pan_right", {0, 0, 0xEF, 0, 0}, 1, 70000, &MusicChannel::pan, PAN_SLIDE_LIMIT},
    {"volume_column_pan_left", {0, 0, 0xDF, 0, 0}, 1, 70000, &MusicChannel::pan, -PAN_SLIDE_LIMIT},
    {"portamento_down", {0, 0, 0, EFFECT_PORTA_DOWN, 0xFF}, 31, 1100, &MusicChannel::period,
     PERIOD_LIMIT},
    {"portamento_up_stops_at_56", {0, 0, 0, EFFECT_PORTA_UP, 0xFF}, 31, 100, &MusicChannel::period,
     56},
    {"fine_portamento_down", {0, 0, 0, EFFECT_EXTENDED, 0x2F}, 1, 17600, &MusicChannel::period,
     PERIOD_LIMIT},
    {"fine_portamento_up", {0, 0, 0, EFFECT_EXTENDED, 0x1F}, 1, 17600, &MusicChannel::period,
     -PERIOD_LIMIT},
    {"extra_fine_portamento_down", {0, 0, 0, EXTRA_FINE, 0x2F}, 1, 70300, &MusicChannel::period,
     PERIOD_LIMIT},
    {"extra_fine_portamento_up", {0, 0, 0, EXTRA_FINE, 0x1F}, 1, 70300, &MusicChannel::period,
     -PERIOD_LIMIT},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Held, PlayerRangesSlides, ::testing::ValuesIn(SLIDE_CASES),
                         [](const ::testing::TestParamInfo<SlideCase>& info) {
                             return std::string(info.param.name);
                         });

// 2FF held at speed 31 moves the period by 1020 on 30 of every 31 ticks: past 2^31 after about
// 2.2 million ticks (146 s at 32767 BPM). The pitch falls to the 100 Hz floor and stays there; it
// must never jump up (the wrapped period played a tone near the top step instead).
TEST(PlayerRangesLongRun, PortamentoDownNeverRaisesThePitch) {
    auto test = held_effect_song({0, 0, 0, EFFECT_PORTA_DOWN, 0xFF}, 31);
    const MixerVoice* voice = nullptr;
    uint64_t lowest = UINT64_MAX;
    for (int t = 0; t < 2300000; ++t) {
        run_tick(*test);
        voice = channel(*test, 0).voice;
        const uint64_t step = uint64_t{voice->increment} << 32 | voice->increment_fraction;
        ASSERT_LE(step, lowest) << "tick " << t;
        lowest = step;
    }
    EXPECT_EQ(voice->increment, 0u);
}

// Envelope points whose ticks do not rise: the counter passes the next point's tick and never
// meets it, so the segment runs on for as long as the note is held. Its value stays 0..64 (the
// step would carry it far beyond: 64 plus 12.8 per tick here) and its counter stops at
// ENVELOPE_TICK_LIMIT.
TEST(PlayerRangesEnvelope, PointsWhoseTicksFallKeepTheValueAndTheCounterBounded) {
    auto test = held_effect_song({0, 0, 0, 0, 0}, 6);
    Instrument& record = instrument(*test, 1);
    set_envelope(record.volume_envelope, record.volume_point_count, {{0, 0}, {10, 64}, {5, 0}});
    record.volume_envelope_type = ENVELOPE_ON;
    set_envelope(record.panning_envelope, record.panning_point_count, {{0, 32}, {4, 0}, {2, 64}});
    record.panning_envelope_type = ENVELOPE_ON;
    run_checked(*test, ENVELOPE_TICK_LIMIT + 100);
    EXPECT_EQ(channel(*test, 0).vol_env_value, 64);
    EXPECT_EQ(channel(*test, 0).pan_env_value, 0);
    EXPECT_EQ(channel(*test, 0).vol_env_tick, ENVELOPE_TICK_LIMIT);
    EXPECT_EQ(channel(*test, 0).vol_env_done, 0);
}

// A row that jumps to itself returns to a played order on every row start: the count of returns
// stops at its largest value instead of overflowing (after 2^31 rows: 40 hours at speed 1 and
// 32767 BPM).
TEST(PlayerRangesSequencer, ReturnsStopAtTheLargestCount) {
    auto test = make_song(1, {1}, {0});
    put_effect(*test, 0, 0, 0, EFFECT_POSITION_JUMP, 0);
    test->song.default_speed = 1;
    start(*test);
    run_tick(*test);
    run_tick(*test);
    EXPECT_EQ(test->player.order_returns, 1);
    test->player.order_returns = INT32_MAX - 1;
    for (int t = 0; t < 3; ++t) run_tick(*test);
    EXPECT_EQ(test->player.order_returns, INT32_MAX);
}

}  // namespace
