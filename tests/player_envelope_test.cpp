// SPDX-License-Identifier: MIT
// Volume and panning envelopes with sustain and loop, fadeout after key-off, and Lxx, through
// small songs at speed 6.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player_test_song.h"

namespace {

using namespace player_test;

constexpr uint8_t C4 = 49;

struct EnvelopeCase {
    std::string name;
    std::vector<EnvelopePoint> points;
    uint8_t type;
    uint8_t sustain, loop_start, loop_end;
    int key_off_row;            // -1: none
    std::vector<int> expected;  // vol_env_value after each tick from the note on
};

std::ostream& operator<<(std::ostream& out, const EnvelopeCase& c) { return out << c.name; }

class PlayerEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(PlayerEnvelope, ValuesPerTick) {
    const EnvelopeCase& c = GetParam();
    auto test = make_song(1, {8}, {0});
    const uint8_t inst = add_instrument(*test);
    Instrument& record = instrument(*test, inst);
    set_envelope(record.volume_envelope, record.volume_point_count, c.points);
    record.volume_envelope_type = c.type;
    record.volume_sustain_point = c.sustain;
    record.volume_loop_start = c.loop_start;
    record.volume_loop_end = c.loop_end;
    put(*test, 0, 0, 0, C4, inst);
    if (c.key_off_row >= 0) put(*test, 0, c.key_off_row, 0, KEY_OFF);
    start(*test);
    EXPECT_EQ(trace(*test, static_cast<int>(c.expected.size()), 0,
                    [](const MusicChannel& ch) { return ch.vol_env_value; }),
              c.expected);
}

constexpr uint8_t ON = ENVELOPE_ON, SUSTAIN = ENVELOPE_SUSTAIN, LOOP = ENVELOPE_LOOP;

// clang-format off
const EnvelopeCase ENVELOPE_CASES[] = {
    {"FallingLine", {{0, 64}, {10, 0}}, ON, 0, 0, 0, -1, {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0, 0}},
    {"SustainHoldsUntilKeyOff", {{0, 64}, {4, 32}, {8, 0}}, ON | SUSTAIN, 1, 0, 0, 2,
     {64, 56, 48, 40, 32, 32, 32, 32, 32, 32, 32, 32, 32, 24, 16, 8, 0, 0}},
    {"SustainOffDoesNotHold", {{0, 64}, {4, 32}, {8, 0}}, ON, 1, 0, 0, -1,
     {64, 56, 48, 40, 32, 24, 16, 8, 0, 0}},
    {"LoopRunsWithoutEnd", {{0, 0}, {2, 20}, {4, 40}, {6, 60}}, ON | LOOP, 0, 1, 3, -1,
     {0, 10, 20, 30, 40, 50, 20, 30, 40, 50, 20, 30, 40, 50}},
    {"SustainAtLoopEndLoopsWhileHeld", {{0, 0}, {2, 20}, {4, 40}, {6, 0}}, ON | SUSTAIN | LOOP, 2, 1, 2, -1,
     {0, 10, 20, 30, 20, 30, 20, 30, 20, 30}},
    {"SustainAtLoopStartHolds", {{0, 0}, {2, 20}, {4, 40}}, ON | SUSTAIN | LOOP, 1, 1, 2, -1,
     {0, 10, 20, 20, 20, 20, 20}},
    {"LoopGoesOnAfterKeyOff", {{0, 0}, {2, 20}, {4, 40}, {6, 60}}, ON | LOOP, 0, 1, 3, 1,
     {0, 10, 20, 30, 40, 50, 20, 30, 40, 50, 20}},
    // Two points on the same tick: the segment between them has no slope, and the tick counter
    // has passed the next point's tick, so the value stays.
    {"EqualPointTicksHoldTheValue", {{0, 10}, {2, 10}, {2, 50}, {4, 50}}, ON, 0, 0, 0, -1,
     {10, 10, 10, 10, 10, 10}},
    {"RisingLine", {{0, 0}, {3, 64}}, ON, 0, 0, 0, -1, {0, 21, 42, 64, 64}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(PlayerEnvelopeCases, PlayerEnvelope, ::testing::ValuesIn(ENVELOPE_CASES),
                         [](const auto& info) { return info.param.name; });

TEST(PlayerEnvelopeState, FallingLineIsDoneAtItsLastPoint) {
    auto test = make_song(1, {4}, {0});
    const uint8_t inst = add_instrument(*test);
    Instrument& record = instrument(*test, inst);
    set_envelope(record.volume_envelope, record.volume_point_count, {{0, 64}, {10, 0}});
    record.volume_envelope_type = ENVELOPE_ON;
    put(*test, 0, 0, 0, C4, inst);
    start(*test);
    for (int i = 0; i < 10; ++i) run_tick(*test);
    EXPECT_FALSE(channel(*test, 0).vol_env_done);
    run_tick(*test);
    EXPECT_TRUE(channel(*test, 0).vol_env_done);
    EXPECT_EQ(channel(*test, 0).voice_volume, 0);
}

TEST(PlayerEnvelopeState, FadeoutReachesZeroAfter128TicksOfKeyOff) {
    auto test = make_song(1, {64}, {0});
    const uint8_t inst = add_instrument(*test);
    Instrument& record = instrument(*test, inst);
    set_envelope(record.volume_envelope, record.volume_point_count, {{0, 64}, {1, 64}});
    record.volume_envelope_type = ENVELOPE_ON;
    record.fadeout = 512;  // 0x100 in the file
    put(*test, 0, 0, 0, C4, inst);
    put(*test, 0, 1, 0, KEY_OFF);
    start(*test);
    for (int i = 0; i < 6; ++i) run_tick(*test);
    EXPECT_EQ(channel(*test, 0).fadeout_volume, FULL_FADEOUT);
    std::vector<int> fade;
    for (int i = 0; i < 129; ++i) {
        run_tick(*test);
        fade.push_back(channel(*test, 0).fadeout_volume);
    }
    EXPECT_EQ(fade[0], 65536 - 512);
    EXPECT_EQ(fade[126], 512);
    EXPECT_EQ(fade[127], 0);
    EXPECT_EQ(fade[128], 0);
    EXPECT_EQ(channel(*test, 0).vol_env_value, 64);  // the envelope itself stays
    EXPECT_EQ(channel(*test, 0).voice_volume, 0);
}

TEST(PlayerEnvelopeState, PanningEnvelopeMovesTheVoicePanning) {
    auto test = make_song(1, {4}, {0});
    const uint8_t inst = add_instrument(*test, {.panning = 64});
    Instrument& record = instrument(*test, inst);
    set_envelope(record.panning_envelope, record.panning_point_count, {{0, 32}, {4, 64}});
    record.panning_envelope_type = ENVELOPE_ON;
    put(*test, 0, 0, 0, C4, inst);
    start(*test);
    std::vector<int> env;
    std::vector<int> panning;
    for (int i = 0; i < 6; ++i) {
        run_tick(*test);
        env.push_back(channel(*test, 0).pan_env_value);
        panning.push_back(channel(*test, 0).voice_panning);
    }
    EXPECT_EQ(env, (std::vector<int>{32, 40, 48, 56, 64, 64}));
    // pan 64 is 64 from the edge: reach (128 - 64) / 32 = 2 per envelope unit
    EXPECT_EQ(panning, (std::vector<int>{64, 80, 96, 112, 128, 128}));
    EXPECT_TRUE(channel(*test, 0).pan_env_done);
}

TEST(PlayerEnvelopeState, KeyOffWithoutVolumeEnvelopeSilencesOnTheSameTick) {
    auto test = make_song(1, {2}, {0});
    add_instrument(*test);
    put(*test, 0, 0, 0, C4, 1);
    put(*test, 0, 1, 0, KEY_OFF);
    start(*test);
    for (int i = 0; i < 6; ++i) run_tick(*test);
    EXPECT_EQ(channel(*test, 0).vol_env_value, 64);
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).vol_env_value, 0);
    EXPECT_EQ(channel(*test, 0).voice_volume, 0);
}

TEST(PlayerEnvelopeState, EnvelopeHoldsBeyondItsPointCount) {
    MusicChannel ch{};
    const EnvelopePoint points[ENVELOPE_POINTS] = {{0, 64}, {10, 0}};
    const EnvelopeShape shape{points, 2, 0, 0, 0, ENVELOPE_ON};
    ch.vol_env_point = 2;
    ch.vol_env_fixed = 33 << 16;
    ch.vol_env_tick = 40;
    step_envelope(ch, volume_envelope_cursor(ch), shape, UPDATE_VOLUME);
    EXPECT_EQ(ch.vol_env_value, 33);
    EXPECT_EQ(ch.vol_env_tick, 41);
    EXPECT_EQ(ch.update_flags, UPDATE_VOLUME);
}

// An instrument reset starts both envelopes in both forms: the 16.16 values too, so an envelope
// held beyond its points (which holds its 16.16 value) gives the start values, not the values
// the envelope had reached before.
TEST(PlayerEnvelopeState, InstrumentResetStartsTheFixedPointValuesToo) {
    MusicChannel ch{};
    ch.vol_env_fixed = 33 << 16;
    ch.vol_env_value = 33;
    ch.pan_env_fixed = 50 << 16;
    ch.pan_env_value = 50;
    reset_instrument_state(ch, empty_sample);
    EXPECT_EQ(ch.vol_env_fixed, 64 << 16);
    EXPECT_EQ(ch.pan_env_fixed, 32 << 16);
    const EnvelopePoint points[ENVELOPE_POINTS] = {{0, 64}, {10, 0}};
    const EnvelopeShape shape{points, 2, 0, 0, 0, ENVELOPE_ON};
    ch.vol_env_point = 2;  // beyond the points: the value holds
    step_envelope(ch, volume_envelope_cursor(ch), shape, UPDATE_VOLUME);
    EXPECT_EQ(ch.vol_env_value, 64);
}

// Point counts and loop points beyond the stored points (not from a well-formed file) read no
// memory after the points: the results do not depend on what follows them.
TEST(PlayerEnvelopeState, MalformedPointIndicesReadNothingAfterThePoints) {
    auto run_steps = [](int16_t trailing) {
        EnvelopePoint storage[ENVELOPE_POINTS + 4] = {{0, 64}, {2, 0}};
        for (int i = ENVELOPE_POINTS; i < ENVELOPE_POINTS + 4; ++i)
            storage[i] = {static_cast<uint16_t>(trailing), 99};
        const EnvelopeShape shape{storage, 255, 0, 200, 1, ENVELOPE_ON | ENVELOPE_LOOP};
        MusicChannel ch{};
        reset_instrument_state(ch, empty_sample);
        std::vector<int> values;
        for (int i = 0; i < 40; ++i) {
            step_envelope(ch, volume_envelope_cursor(ch), shape, UPDATE_VOLUME);
            values.push_back(ch.vol_env_value);
        }
        return values;
    };
    EXPECT_EQ(run_steps(0), run_steps(7));

    auto set_position = [](uint16_t trailing_x) {
        Instrument instrument{};
        instrument.volume_envelope_type = ENVELOPE_ON;
        instrument.volume_point_count = 255;
        instrument.volume_envelope[ENVELOPE_POINTS - 1] = {100, 10};
        instrument.panning_envelope[0] = {trailing_x, 99};  // the bytes right after the points
        MusicChannel ch{};
        set_envelope_position(ch, instrument, 60000);
        return std::vector<int>{ch.vol_env_point, ch.vol_env_value, ch.vol_env_step,
                                ch.vol_env_done};
    };
    EXPECT_EQ(set_position(5), set_position(50000));
    EXPECT_LE(set_position(5)[0], ENVELOPE_POINTS);
}

TEST(PlayerEnvelopeState, SetEnvelopePosition) {
    struct Case {
        int position;
        int value;
        int point;
        int tick;
        bool done;
        int next_value;
    };
    const Case cases[] = {
        {5, 32, 1, 5, false, 25},    // 64 + 5 * (-64 / 10), then one more step
        {15, 15, 2, 15, false, 19},  // on the rising segment to (20, 32)
        {10, 0, 1, 10, false, 0},    // at point 1 exactly: the next tick starts its segment
        {30, 32, 3, 0, true, 32},    // beyond the last point: its value, done
        {0, 64, 1, 0, false, 57},
    };
    for (const Case& c : cases) {
        auto test = make_song(1, {2}, {0});
        const uint8_t inst = add_instrument(*test);
        Instrument& record = instrument(*test, inst);
        set_envelope(record.volume_envelope, record.volume_point_count,
                     {{0, 64}, {10, 0}, {20, 32}});
        record.volume_envelope_type = ENVELOPE_ON;
        put(*test, 0, 0, 0, C4, inst, 0, 0x15, static_cast<uint8_t>(c.position));
        start(*test);
        run_tick(*test);
        const MusicChannel& ch = channel(*test, 0);
        EXPECT_EQ(ch.vol_env_value, c.value) << c.position;
        EXPECT_EQ(ch.vol_env_point, c.point) << c.position;
        EXPECT_EQ(static_cast<bool>(ch.vol_env_done), c.done) << c.position;
        if (!c.done) {
            EXPECT_EQ(ch.vol_env_tick, c.tick) << c.position;
        }
        run_tick(*test);
        EXPECT_EQ(channel(*test, 0).vol_env_value, c.next_value) << c.position;
    }
}

TEST(PlayerEnvelopeState, SetEnvelopePositionNeedsAnActiveEnvelope) {
    auto test = make_song(1, {1}, {0});
    const uint8_t inst = add_instrument(*test);
    Instrument& record = instrument(*test, inst);
    set_envelope(record.volume_envelope, record.volume_point_count, {{0, 64}, {10, 0}});
    put(*test, 0, 0, 0, C4, inst, 0, 0x15, 5);
    start(*test);
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).vol_env_value, 64);
    EXPECT_EQ(channel(*test, 0).vol_env_point, 0);
}

}  // namespace
