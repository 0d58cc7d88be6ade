// SPDX-License-Identifier: MIT
// Vibrato and tremolo waveforms and offsets, tone portamento steps, tremor gate, and the multi
// retrig volume codes.
#include <gtest/gtest.h>

#include <vector>

#include "player_test_song.h"

namespace {

using namespace player_test;

TEST(PlayerModulation, WaveformMagnitudes) {
    struct Case {
        bool vibrato;
        int waveform;
        int position;
        int magnitude;
    };
    // clang-format off
    const Case cases[] = {
        {true, 0, 0, 0},    {true, 0, 1, 25},   {true, 0, 2, 49},    {true, 0, 3, 74},  {true, 0, 4, 97},
        {true, 0, 15, 254}, {true, 0, -15, 254}, {true, 0, 16, 255}, {true, 0, -16, 255},
        {true, 0, -32, 0},  {true, 1, 0, 0},    {true, 1, 31, 248},  {true, 1, -32, 255}, {true, 1, -1, 7},
        {true, 1, 5, 40},   {true, 2, 7, 255},  {true, 3, -9, 255},  // vibrato 3 is square
        {false, 0, 4, 97},  {false, 1, -1, 7},  {false, 2, 0, 255},
        {false, 3, 4, 97},  {false, 3, 0, 0},                        // tremolo 3 is sine
    };
    // clang-format on
    for (const Case& c : cases) {
        const int m = c.vibrato ? vibrato_magnitude(c.waveform, c.position)
                                : tremolo_magnitude(c.waveform, c.position);
        EXPECT_EQ(m, c.magnitude) << (c.vibrato ? "vibrato " : "tremolo ") << c.waveform << " "
                                  << c.position;
    }
}

TEST(PlayerModulation, VibratoOffsetIsAMultipleOfFourWithThePositionsSign) {
    struct Case {
        int waveform;
        int position;
        int depth;
        int delta;
    };
    // clang-format off
    const Case cases[] = {
        {2, 0, 15, -116},  {2, -1, 15, 116},  // the largest offset
        {0, 4, 8, -24},    {0, -4, 8, 24},    {0, 8, 8, -44},  {0, 0, 15, 0},
        {1, 3, 5, -(((24 * 5) >> 5) & ~3)},   {2, 10, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        MusicChannel ch{};
        ch.wave_control = static_cast<uint8_t>(c.waveform);
        ch.vibrato_pos = static_cast<int8_t>(c.position);
        ch.vibrato_depth = static_cast<uint8_t>(c.depth);
        ch.period_delta = 1000;  // replaced, not added to
        apply_vibrato(ch);
        EXPECT_EQ(ch.period_delta, c.delta) << c.waveform << " " << c.position;
        EXPECT_EQ(ch.period_delta % 4, 0);
        EXPECT_EQ(ch.vibrato_pos, c.position);  // does not move
        EXPECT_TRUE(ch.update_flags & UPDATE_FREQUENCY);
    }
}

TEST(PlayerModulation, PositionsAdvanceAndWrap) {
    MusicChannel ch{};
    ch.vibrato_pos = 30;
    ch.vibrato_speed = 4;
    advance_vibrato_position(ch);
    EXPECT_EQ(ch.vibrato_pos, -30);
    ch.vibrato_pos = 27;
    advance_vibrato_position(ch);
    EXPECT_EQ(ch.vibrato_pos, 31);
    ch.tremolo_pos = 31;
    ch.tremolo_speed = 1;
    apply_tremolo(ch);
    EXPECT_EQ(ch.tremolo_pos, -32);
}

TEST(PlayerModulation, TremoloStaysWithinZeroAnd64) {
    struct Case {
        int volume;
        int position;
        int depth;
        int delta;
    };
    // clang-format off
    const Case cases[] = {
        {5, 16, 15, 59},    // (255 * 15) >> 6
        {32, 16, 15, 32},
        {60, 16, 15, 4},    // up to 64 only
        {64, 16, 15, 0},
        {32, -16, 15, -32}, // down to 0 only
        {10, -16, 8, -10},
        {40, -16, 8, -31},
    };
    // clang-format on
    for (const Case& c : cases) {
        MusicChannel ch{};
        ch.volume = c.volume;
        ch.tremolo_pos = static_cast<int8_t>(c.position);
        ch.tremolo_depth = static_cast<uint8_t>(c.depth);
        ch.wave_control = 0x00;
        apply_tremolo(ch);
        EXPECT_EQ(ch.volume_delta, c.delta) << c.volume << " " << c.position;
        EXPECT_TRUE(ch.update_flags & UPDATE_VOLUME);
        EXPECT_EQ(ch.volume, c.volume);
    }
}

TEST(PlayerModulation, TonePortamentoNeverOvershoots) {
    struct Case {
        int period;
        int target;
        int speed;
        int result;
    };
    const Case cases[] = {{100, 106, 2, 106}, {100, 120, 2, 108}, {120, 100, 2, 112},
                          {106, 100, 2, 100}, {100, 100, 5, 100}, {100, 900, 160, 740},
                          {100, 200, 0, 100}};
    for (const Case& c : cases) {
        MusicChannel ch{};
        ch.period = c.period;
        ch.porta_target = c.target;
        ch.porta_speed = static_cast<uint8_t>(c.speed);
        apply_tone_portamento(ch);
        EXPECT_EQ(ch.period, c.result) << c.period << " -> " << c.target;
        EXPECT_TRUE(ch.update_flags & UPDATE_FREQUENCY);
    }
}

TEST(PlayerModulation, TremorGate) {
    struct Case {
        int on, off;
        std::vector<int> silent;
    };
    const Case cases[] = {
        {2, 2, {0, 0, 1, 1, 0, 0, 1, 1, 0}},  // T11
        {1, 3, {0, 1, 1, 1, 0, 1, 1, 1}},     // T02
        {4, 1, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        MusicChannel ch{};
        ch.volume = 40;
        ch.tremor_on = static_cast<uint8_t>(c.on);
        ch.tremor_off = static_cast<uint8_t>(c.off);
        std::vector<int> silent;
        for (size_t i = 0; i < c.silent.size(); ++i) {
            ch.volume_delta = 0;
            apply_tremor(ch);
            silent.push_back(ch.volume_delta == -40 ? 1 : 0);
        }
        EXPECT_EQ(silent, c.silent) << c.on << " " << c.off;
    }
}

TEST(PlayerModulation, TremorCountRestartsOnlyWithAnInstrument) {
    auto test = make_song(1, {3}, {0});
    const uint8_t inst = add_instrument(*test);
    put(*test, 0, 0, 0, 49, inst, 0, 0x1D, 0x30);  // 4 on, 1 off
    put(*test, 0, 1, 0, 49, 0, 0, 0x1D, 0x00);
    put(*test, 0, 2, 0, 49, inst, 0, 0x1D, 0x00);
    start(*test);
    std::vector<int> silent;
    for (int i = 0; i < 17; ++i) {
        run_tick(*test);
        silent.push_back(channel(*test, 0).volume_delta != 0 ? 1 : 0);
    }
    EXPECT_EQ(silent, (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(PlayerModulation, MultiRetrigVolumeCodes) {
    struct Case {
        int code;
        int from;
        int to;
    };
    const Case cases[] = {
        {1, 40, 39},   {2, 40, 38},   {3, 40, 36},   {4, 40, 32},   {5, 40, 24},
        {6, 40, 26},   {7, 41, 20},   {8, 40, 40},   {9, 40, 41},   {0xA, 40, 42},
        {0xB, 40, 44}, {0xC, 40, 48}, {0xD, 40, 56}, {0xE, 41, 61}, {0xF, 40, 64},
        {5, 10, 0},    {0xD, 60, 64}, {0xE, 50, 64}, {8, 80, 64},  // limited to 0..64
    };
    for (const Case& c : cases)
        EXPECT_EQ(retrig_volume(c.from, static_cast<uint8_t>(c.code)), c.to) << c.code;
}

TEST(PlayerModulation, VibratoPositionResetDependsOnWaveControl) {
    struct Case {
        uint8_t wave_control;
        int vibrato_pos;
        int tremolo_pos;
    };
    const Case cases[] = {{0x00, 0, 0}, {0x04, 12, 0}, {0x40, 0, -7}, {0x33, 0, 0}, {0x47, 12, -7}};
    for (const Case& c : cases) {
        MusicChannel ch{};
        ch.wave_control = c.wave_control;
        ch.vibrato_pos = 12;
        ch.tremolo_pos = -7;
        ch.tremor_count = 3;
        reset_instrument_state(ch, empty_sample);
        EXPECT_EQ(ch.vibrato_pos, c.vibrato_pos) << int(c.wave_control);
        EXPECT_EQ(ch.tremolo_pos, c.tremolo_pos) << int(c.wave_control);
        EXPECT_EQ(ch.tremor_count, 0);
    }
}

TEST(PlayerModulation, WaveformEffectsSetTheirNibble) {
    auto test = make_song(1, {2}, {0});
    add_instrument(*test);
    put(*test, 0, 0, 0, 49, 1, 0, 0x0E, 0x42);
    put(*test, 0, 1, 0, 0, 0, 0, 0x0E, 0x75);
    start(*test);
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).wave_control, 0x02);
    for (int i = 0; i < 6; ++i) run_tick(*test);
    EXPECT_EQ(channel(*test, 0).wave_control, 0x52);
}

}  // namespace
