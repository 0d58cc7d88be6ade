// SPDX-License-Identifier: MIT
// Periods in both frequency modes, their frequencies and 32.32 voice steps, and the instrument's
// automatic vibrato.
#include <gtest/gtest.h>

#include <vector>

#include "player_test_song.h"

namespace {

using namespace player_test;

TEST(PlayerPeriods, AmigaPeriodOfNoteAndFinetune) {
    struct Case {
        int note;
        int finetune;
        int period;
    };
    // clang-format off
    const Case cases[] = {{0, 0, 27392},    {12, 0, 13696},  {48, 0, 1712},   {49, 0, 1615},
                          {60, 0, 856},     {48, 64, 1664},  {48, -64, 1762}, {48, 127, 1616},
                          {48, -128, 1813},
                          // Note 0 has no note below: a negative finetune moves along the note
                          // above too, so it lands beyond note 0's period.
                          {0, 64, 26623},   {0, -64, 28161}};
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(amiga_period(c.note, c.finetune), c.period) << c.note << " " << c.finetune;
    }
}

// FastTracker 2's Amiga table, worked by hand from the XM format documentation's periods of one
// octave in eighths of a semitone (C-1 = 856): an entry is value * 32 / 2^octave rounded up, and
// an odd finetune step lies halfway (rounded down) between its neighbours.
TEST(PlayerPeriods, FastTracker2AmigaPeriodFromItsTable) {
    struct Case {
        int note;
        int finetune;
        int period;
    };
    const Case cases[] = {
        {48, 0, 1712},     // C-4: 856 * 2
        {52, 0, 1356},     // E-4: 678 * 2 (the formula gives 1358)
        {52, -40, 1383},   // step -5: between 694 * 2 = 1388 and 689 * 2 = 1378
        {52, -35, 1380},   // 5/8 of the way from step -5 (1383) to step -4 (1378)
        {0, -128, 29024},  // C-0 a semitone down: 907 * 32
        {59, 120, 859},    // B-4 step 15: between 862 and 856
        {48, 4, 1709},     // between steps 0 and 1 (1712 and 1706), as OpenMPT's exact finetunes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ft2_amiga_period(c.note, c.finetune), c.period) << c.note << " " << c.finetune;
    }
}

TEST(PlayerPeriods, LinearPeriodOfNoteAndFinetune) {
    struct Case {
        int note;
        int finetune;
        int period;
    };
    const Case cases[] = {{48, 0, 4608},  {0, 0, 7680},    {60, 0, 3840},   {48, 7, 4605},
                          {48, -7, 4611}, {48, 127, 4545}, {48, -128, 4672}};
    for (const Case& c : cases)
        EXPECT_EQ(linear_period(c.note, c.finetune), c.period) << c.note << " " << c.finetune;
}

TEST(PlayerPeriods, FrequencyOfPeriodInBothModes) {
    struct Case {
        bool linear;
        int period;
        int delta;
        int frequency;
    };
    // clang-format off
    const Case cases[] = {
        {true, 4608, 0, 8363},  {true, 3840, 0, 16726}, {true, 5376, 0, 4181}, {true, 7680, 0, 522},
        {true, 4608, 768, 16726},  // a positive offset raises the pitch
        {true, 5376, 768, 8363},
        {false, 1712, 0, 8362}, {false, 856, 0, 16725},
        {false, 856, 856, 8362},   // a positive offset counts as period: lower
        {false, -1712, 0, -8362},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto test = make_song(1, {1}, {0}, c.linear);
        EXPECT_EQ(period_frequency(test->song, c.period, c.delta), c.frequency)
            << c.period << " " << c.delta;
    }
}

// The step the voice gets from a channel's period, through a whole row.
TEST(PlayerPeriods, NoteSetsTheVoiceStep) {
    struct Case {
        bool linear;
        uint8_t note;
        int8_t finetune;
        int period;
        uint32_t increment;
        uint32_t fraction;
    };
    const Case cases[] = {
        {true, 49, 0, 4608, 0, 814485521},    // 8363 Hz
        {true, 61, 0, 3840, 0, 1628971042},   // 16726 Hz
        {false, 49, 0, 1712, 0, 814388129},   // 8362 Hz
        {false, 49, 64, 1664, 0, 837956884},  // 14317056 / 1664 = 8604 Hz
        {true, 85, 0, 2304, 1, 2220916875},   // 66904 Hz: more than one entry per frame
    };
    for (const Case& c : cases) {
        auto test = make_song(1, {1}, {0}, c.linear);
        const uint8_t inst = add_instrument(*test, {.finetune = c.finetune});
        put(*test, 0, 0, 0, c.note, inst);
        start(*test);
        run_tick(*test);
        const MixerVoice& voice = *channel(*test, 0).voice;
        EXPECT_EQ(channel(*test, 0).period, c.period);
        EXPECT_EQ(voice.increment, c.increment) << c.period;
        EXPECT_EQ(voice.increment_fraction, c.fraction) << c.period;
    }
}

// Frequencies below 100 Hz (including the negative ones of negative Amiga periods) play at
// 100 Hz, and frequencies that would step 256 entries or more per frame (the periods of notes
// wrapped below 0) at the mixer's largest step; a zero period keeps the previous step.
TEST(PlayerPeriods, StepLimitsAndZeroPeriod) {
    constexpr uint32_t HUNDRED_HZ_FRACTION = 9739154;   // 100 * 2^32 / 44100
    constexpr uint32_t LARGEST_FRACTION = 4294869904u;  // 44099 * 2^32 / 44100
    struct Case {
        bool linear;
        int period;
        int delta;
        uint32_t increment;
        uint32_t fraction;
    };
    const Case cases[] = {{true, 20000, 0, 0, HUNDRED_HZ_FRACTION},
                          {false, 200000, 0, 0, HUNDRED_HZ_FRACTION},
                          {false, -1712, 0, 0, HUNDRED_HZ_FRACTION},
                          {false, 0, 0, 7, 4242},
                          {false, 100, -100, 7, 4242},
                          {true, 0, 0, 7, 4242},
                          {true, 64, 0, 11, 1956693604},            // note 119: 505191 Hz
                          {true, -8656, 0, 255, LARGEST_FRACTION},  // note 255
                          {true, -300000, 0, 255, LARGEST_FRACTION},
                          {false, 1, 0, 255, LARGEST_FRACTION}};
    for (const Case& c : cases) {
        auto test = make_song(1, {1}, {0}, c.linear);
        start(*test);
        MusicChannel& ch = channel(*test, 0);
        ch.voice->increment = 7;
        ch.voice->increment_fraction = 4242;
        ch.period = c.period;
        ch.period_delta = c.delta;
        ch.update_flags = UPDATE_FREQUENCY;
        update_voice(ch, empty_sample, test->song, test->player);
        EXPECT_EQ(ch.voice->increment, c.increment) << c.period;
        EXPECT_EQ(ch.voice->increment_fraction, c.fraction) << c.period;
    }
}

TEST(PlayerAutovibrato, WaveformValues) {
    struct Case {
        int type;
        int position;
        int value;
    };
    const Case cases[] = {{0, 0, 0},     {0, 64, 63},   {0, 192, -63}, {1, 0, 64},    {1, 127, 64},
                          {1, 128, -64}, {2, 0, 0},     {2, 64, -32},  {2, 127, -64}, {2, 128, 64},
                          {2, 192, 32},  {2, 255, 0},   {3, 0, 0},     {3, 64, 32},   {3, 127, 63},
                          {3, 128, 64},  {3, 129, -64}, {3, 192, -32}, {3, 255, -1},  {4, 64, 63},
                          {7, 192, -63}, {255, 64, 63}};
    for (const Case& c : cases)
        EXPECT_EQ(autovibrato_wave(c.type, c.position), c.value) << c.type << " " << c.position;
}

TEST(PlayerAutovibrato, SweepGrowsTheDepthAfterAnInstrumentReset) {
    Instrument instrument{};
    instrument.vibrato_type = 1;  // square: 64 for the first half
    instrument.vibrato_depth = 8;
    instrument.vibrato_sweep = 4;
    instrument.vibrato_rate = 0;
    MusicChannel ch{};
    reset_instrument_state(ch, empty_sample);
    std::vector<int> offsets;
    for (int i = 0; i < 6; ++i) {
        ch.period_delta = 0;
        apply_autovibrato(ch, instrument);
        offsets.push_back(ch.period_delta);
    }
    // 64 * 8 = 512, scaled by 0/4, 1/4, 2/4, 3/4, 4/4, then >> 6.
    EXPECT_EQ(offsets, (std::vector<int>{0, 2, 4, 6, 8, 8}));
    EXPECT_EQ(ch.autovib_sweep, 4);
    EXPECT_TRUE(ch.update_flags & UPDATE_FREQUENCY);
}

TEST(PlayerAutovibrato, PositionAdvancesByRateAndWraps) {
    Instrument instrument{};
    instrument.vibrato_type = 2;
    instrument.vibrato_depth = 64;
    instrument.vibrato_rate = 200;
    MusicChannel ch{};
    std::vector<int> positions;
    std::vector<int> offsets;
    for (int i = 0; i < 4; ++i) {
        ch.period_delta = 0;
        apply_autovibrato(ch, instrument);
        positions.push_back(ch.autovib_pos);
        offsets.push_back(ch.period_delta);
    }
    EXPECT_EQ(positions, (std::vector<int>{200, 144, 88, 32}));
    // ramp values at 0, 200, 144, 88 (type 2), times 64, >> 6; negative values shift toward -inf.
    EXPECT_EQ(offsets, (std::vector<int>{0, (128 - (328 % 256)) >> 1, (128 - (272 % 256)) >> 1,
                                         (128 - (216 % 256)) >> 1}));
}

TEST(PlayerAutovibrato, AddsToTheOtherOffsetsOfTheTick) {
    auto test = make_song(1, {1}, {0});
    const uint8_t inst = add_instrument(*test);
    Instrument& record = instrument(*test, inst);
    record.vibrato_type = 1;
    record.vibrato_depth = 4;  // 64 * 4 >> 6 = 4
    put(*test, 0, 0, 0, 49, inst, 0, 0x00, 0x37);
    start(*test);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        run_tick(*test);
        seen.push_back(channel(*test, 0).period_delta);
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 196, 452}));
}

// Every tick recomputes the frequency through the autovibrato, even where 3xx cleared it.
TEST(PlayerAutovibrato, FrequencyIsRecomputedEveryTick) {
    auto test = make_song(1, {2}, {0});
    const uint8_t inst = add_instrument(*test);
    put(*test, 0, 0, 0, 49, inst);
    put(*test, 0, 1, 0, 61, 0, 0, 0x03, 0x00);
    start(*test);
    for (int i = 0; i < 12; ++i) {
        run_tick(*test);
        EXPECT_TRUE(channel(*test, 0).update_flags & UPDATE_FREQUENCY) << i;
    }
}

}  // namespace

// The tables behind the frequency and the autovibrato sine give exactly the direct values.
TEST(PlayerFrequencyTables, LookupsEqualTheDirectComputation) {
    for (int64_t distance = -9000; distance <= 9000; ++distance) {
        ASSERT_EQ(linear_frequency_lookup(distance), linear_frequency_exact(distance)) << distance;
    }
    for (int position = 0; position < 256; ++position) {
        ASSERT_EQ(autovibrato_wave(0, position), autovibrato_sine(position)) << position;
    }
}
