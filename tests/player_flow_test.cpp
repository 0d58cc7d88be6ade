// SPDX-License-Identifier: MIT
// Row and order flow of the tick sequencer: normal advance, song end and restart, Bxx, Dxy, E6x,
// EEx and Fxx, and the closings for break rows, restart positions and patterns that do not exist.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "audio/playback.h"
#include "player_test_song.h"

namespace {

using namespace player_test;

// One row as played: its position and how many ticks it lasted. Tick numbers within the row must
// run 0, 1, 2, ... for the row to count; a gap shows as ticks = -1.
struct RowRun {
    int order;
    int row;
    int ticks;
    bool operator==(const RowRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowRun& r) {
    return out << "(" << r.order << "," << r.row << "," << r.ticks << ")";
}

std::vector<RowRun> play_rows(TestSong& test, size_t rows) {
    std::vector<RowRun> runs;
    for (int guard = 0; guard < 10000; ++guard) {
        const int tick = run_tick(test);
        if (tick == 0) {
            runs.push_back(RowRun{test.player.order, test.player.row, 1});
        } else if (!runs.empty() && runs.back().ticks == tick) {
            runs.back().ticks += 1;
        } else if (!runs.empty()) {
            runs.back().ticks = -1;
        }
        if (runs.size() == rows && test.player.tick == 0) break;
    }
    return runs;
}

struct Effect {
    int pattern, row, channel;
    uint8_t effect, parameter;
};

struct FlowCase {
    std::string name;
    int channels;
    std::vector<int> pattern_rows;
    std::vector<uint8_t> orders;
    int restart_position;
    std::vector<Effect> effects;
    std::vector<RowRun> expected;
};

std::ostream& operator<<(std::ostream& out, const FlowCase& c) { return out << c.name; }

class PlayerFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(PlayerFlow, PlaysRowsInTheGivenOrder) {
    const FlowCase& c = GetParam();
    auto test = make_song(c.channels, c.pattern_rows, c.orders);
    test->song.restart_position = static_cast<int16_t>(c.restart_position);
    for (const Effect& e : c.effects)
        put_effect(*test, e.pattern, e.row, e.channel, e.effect, e.parameter);
    start(*test);
    EXPECT_EQ(play_rows(*test, c.expected.size()), c.expected);
}

constexpr uint8_t B = 0x0B, D = 0x0D, E = 0x0E, F = 0x0F;

// clang-format off
const FlowCase FLOW_CASES[] = {
    {"NormalAdvanceWrapsToRestartPosition", 1, {3, 2}, {0, 1, 0}, 1, {},
     {{0, 0, 6}, {0, 1, 6}, {0, 2, 6}, {1, 0, 6}, {1, 1, 6}, {2, 0, 6}, {2, 1, 6}, {2, 2, 6}, {1, 0, 6}}},
    {"SpeedChangeEndsTheSameRow", 1, {3}, {0}, 0, {{0, 0, 0, F, 3}},
     {{0, 0, 3}, {0, 1, 3}, {0, 2, 3}, {0, 0, 3}}},
    {"SpeedZeroMakesEveryTickARow", 1, {4}, {0}, 0, {{0, 1, 0, F, 0}},
     {{0, 0, 6}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 0, 1}}},
    {"TempoDoesNotChangeTheSpeed", 1, {2}, {0}, 0, {{0, 0, 0, F, 0x20}},
     {{0, 0, 6}, {0, 1, 6}}},
    {"PatternDelayLengthensTheRow", 1, {2}, {0}, 0, {{0, 0, 0, E, 0xE2}},
     {{0, 0, 18}, {0, 1, 6}, {0, 0, 18}}},
    {"LaterPatternDelayReplacesEarlier", 2, {2}, {0}, 0, {{0, 0, 0, E, 0xE1}, {0, 0, 1, E, 0xE2}},
     {{0, 0, 18}, {0, 1, 6}}},
    {"PatternDelayUsesSpeedInForceThen", 2, {2}, {0}, 0, {{0, 0, 0, E, 0xE1}, {0, 0, 1, F, 3}},
     {{0, 0, 9}, {0, 1, 3}}},
    {"PatternDelayAfterSpeedUsesTheNewSpeed", 2, {2}, {0}, 0, {{0, 0, 0, F, 3}, {0, 0, 1, E, 0xE1}},
     {{0, 0, 6}, {0, 1, 3}}},
    {"JumpThenBreakGivesJumpOrderAndBreakRow", 6, {16, 16, 16, 16, 16, 16}, {0, 1, 2, 3, 4, 5}, 0,
     {{0, 0, 2, B, 5}, {0, 0, 5, D, 0x10}}, {{0, 0, 6}, {5, 10, 6}, {5, 11, 6}}},
    {"BreakThenJumpGivesJumpOrderRowZero", 6, {16, 16, 16, 16, 16, 16}, {0, 1, 2, 3, 4, 5}, 0,
     {{0, 0, 2, D, 0x10}, {0, 0, 5, B, 5}}, {{0, 0, 6}, {5, 0, 6}}},
    {"BreakGoesToNextOrderAtDecimalRow", 1, {4, 20}, {0, 1}, 0, {{0, 1, 0, D, 0x15}},
     {{0, 0, 6}, {0, 1, 6}, {1, 15, 6}, {1, 16, 6}}},
    {"BreakRowAbove63BecomesZero", 1, {4, 64}, {0, 1}, 0, {{0, 0, 0, D, 0x64}},
     {{0, 0, 6}, {1, 0, 6}}},
    {"LaterBreakOverridesEarlier", 2, {4, 20}, {0, 1}, 0, {{0, 0, 0, D, 0x05}, {0, 0, 1, D, 0x10}},
     {{0, 0, 6}, {1, 10, 6}}},
    {"BreakOnLastOrderWrapsToZeroNotRestart", 1, {4, 4, 4}, {0, 1, 2}, 1, {{2, 0, 0, D, 0x02}},
     {{0, 0, 6}, {0, 1, 6}, {0, 2, 6}, {0, 3, 6}, {1, 0, 6}, {1, 1, 6}, {1, 2, 6}, {1, 3, 6},
      {2, 0, 6}, {0, 2, 6}}},
    {"JumpBeyondSongLengthGoesToOrderZero", 1, {2, 2}, {0, 1}, 0, {{1, 0, 0, B, 7}, {0, 0, 0, B, 1}},
     {{0, 0, 6}, {1, 0, 6}, {0, 0, 6}}},
    {"JumpToTheSameOrderRestartsIt", 1, {3}, {0}, 0, {{0, 1, 0, B, 0}},
     {{0, 0, 6}, {0, 1, 6}, {0, 0, 6}, {0, 1, 6}}},
    {"PatternLoopPlaysThreeTimesThenGoesOn", 1, {12}, {0}, 0, {{0, 4, 0, E, 0x60}, {0, 8, 0, E, 0x62}},
     {{0, 0, 6}, {0, 1, 6}, {0, 2, 6}, {0, 3, 6}, {0, 4, 6}, {0, 5, 6}, {0, 6, 6}, {0, 7, 6}, {0, 8, 6},
      {0, 4, 6}, {0, 5, 6}, {0, 6, 6}, {0, 7, 6}, {0, 8, 6},
      {0, 4, 6}, {0, 5, 6}, {0, 6, 6}, {0, 7, 6}, {0, 8, 6}, {0, 9, 6}}},
    {"PatternLoopWithoutStartGoesToRowZero", 1, {4}, {0}, 0, {{0, 2, 0, E, 0x61}},
     {{0, 0, 6}, {0, 1, 6}, {0, 2, 6}, {0, 0, 6}, {0, 1, 6}, {0, 2, 6}, {0, 3, 6}}},
    {"RestartPositionOutsideOrderListRestartsAtZero", 1, {2, 2}, {0, 1}, 5, {},
     {{0, 0, 6}, {0, 1, 6}, {1, 0, 6}, {1, 1, 6}, {0, 0, 6}}},
    {"NegativeRestartPositionRestartsAtZero", 1, {1, 1}, {0, 1}, -3, {},
     {{0, 0, 6}, {1, 0, 6}, {0, 0, 6}}},
    {"BreakBeyondTargetRowCountStartsAtRowZero", 1, {4, 4}, {0, 1}, 0, {{0, 0, 0, D, 0x10}},
     {{0, 0, 6}, {1, 0, 6}, {1, 1, 6}}},
    {"LoopRowCarriedIntoShorterPatternStartsAtRowZero", 1, {8, 4}, {0, 1}, 0,
     {{0, 6, 0, E, 0x60}, {1, 1, 0, E, 0x61}},
     {{0, 0, 6}, {0, 1, 6}, {0, 2, 6}, {0, 3, 6}, {0, 4, 6}, {0, 5, 6}, {0, 6, 6}, {0, 7, 6},
      {1, 0, 6}, {1, 1, 6}, {1, 0, 6}, {1, 1, 6}, {1, 2, 6}}},
    {"EmptyPatternLastsOneRow", 1, {2, 0, 2}, {0, 1, 2}, 0, {},
     {{0, 0, 6}, {0, 1, 6}, {1, 0, 6}, {2, 0, 6}}},
    {"MissingPatternLastsOneRow", 1, {2}, {0, 9, 0}, 0, {},
     {{0, 0, 6}, {0, 1, 6}, {1, 0, 6}, {2, 0, 6}, {2, 1, 6}, {0, 0, 6}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(PlayerFlowCases, PlayerFlow, ::testing::ValuesIn(FLOW_CASES),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

using namespace player_test;

TEST(PlayerFlowState, PatternLoopCounterIsBackAtZeroAfterTheLoop) {
    auto test = make_song(1, {12}, {0});
    put_effect(*test, 0, 4, 0, 0x0E, 0x60);
    put_effect(*test, 0, 8, 0, 0x0E, 0x62);
    start(*test);
    for (int row = 0; row < 9 + 5 + 5; ++row) {  // through row 8 three times
        for (int t = 0; t < 6; ++t) run_tick(*test);
    }
    EXPECT_EQ(test->player.row, 8);
    EXPECT_EQ(channel(*test, 0).loop_count, 0);
    EXPECT_EQ(channel(*test, 0).loop_row, 4);
    EXPECT_EQ(test->player.next_row, 9);
}

TEST(PlayerFlowState, TempoEffectSetsBpmAndTickLengthOnTheSameTick) {
    struct Case {
        uint8_t parameter;
        int bpm;
        int frames_per_tick;
        int speed;
    };
    const Case cases[] = {
        {0x7D, 125, 882, 6}, {0x6C, 108, 1020, 6}, {0x20, 32, 3445, 6}, {0x1F, 100, 1102, 31}};
    for (const Case& c : cases) {
        auto test = make_song(1, {2}, {0});
        test->song.default_bpm = 100;
        put_effect(*test, 0, 0, 0, 0x0F, c.parameter);
        start(*test);
        run_tick(*test);
        EXPECT_EQ(test->player.bpm, c.bpm) << int(c.parameter);
        EXPECT_EQ(test->player.frames_per_tick, c.frames_per_tick) << int(c.parameter);
        EXPECT_EQ(test->player.speed, c.speed) << int(c.parameter);
    }
}

TEST(PlayerFlowState, ResetDefinesTheFirstTick) {
    auto test = make_song(3, {2}, {0});
    test->song.default_speed = 4;
    // Dirty state that the reset must clear.
    test->player.row = 7;
    test->player.order = 3;
    test->player.tick = 2;
    test->player.next_row = 5;
    test->player.pattern_delay = 9;
    test->player.time_ms = 1234;
    test->player.frames_left = 17;
    test->player.channels[2].volume = 40;
    test->player.channels[3].volume = 40;  // beyond channel_count: untouched
    test->player.voices[200].left_gain = 99;
    start(*test);
    const PlayerState& state = test->player;
    EXPECT_EQ(state.global_volume, 64);
    EXPECT_EQ(state.speed, 4);
    EXPECT_EQ(state.bpm, 125);
    EXPECT_EQ(state.frames_per_tick, 882);
    EXPECT_EQ(state.next_row, -1);
    EXPECT_EQ(state.next_order, -1);
    EXPECT_EQ(state.row + state.order + state.tick + state.pattern_delay + state.time_ms +
                  state.frames_left,
              0);
    for (int i = 0; i < VOICE_SLOTS; ++i) {
        EXPECT_EQ(test->player.voices[i].increment, 1u);
        EXPECT_EQ(test->player.voices[i].left_gain, 0);
        EXPECT_EQ(test->player.voices[i].sample, nullptr);
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(channel(*test, c).voice, &test->player.voices[c]);
        EXPECT_EQ(channel(*test, c).volume, 0);
    }
    EXPECT_EQ(channel(*test, 3).volume, 40);
}

TEST(PlayerFlowState, FirstTickProcessesRowZeroOfOrderZero) {
    auto test = make_song(1, {2, 2}, {1, 0});
    const uint8_t inst = add_instrument(*test);
    put(*test, 1, 0, 0, 49, inst);
    start(*test);
    EXPECT_EQ(run_tick(*test), 0);
    EXPECT_EQ(test->player.voices[0].sample, &sample_of(*test, inst));
    EXPECT_EQ(channel(*test, 0).period, 4608);
}

// Songs that break the data limits the loader does not enforce still play without reading
// outside the order table, the patterns or the channel table.
TEST(PlayerFlowState, OversizedSongLengthAndChannelCountStayInsideTheTables) {
    auto test = make_song(40, {1}, {0});
    test->song.song_length = 300;  // orders beyond 0 are all 0
    start(*test);
    for (int i = 0; i < 6 * 300; ++i) run_tick(*test);
    EXPECT_LT(test->player.order, 256);
    for (int i = 0; i < 6 * 300; ++i) run_tick(*test);
    EXPECT_LT(test->player.order, 256);
}

}  // namespace
