// SPDX-License-Identifier: MIT
// Effects of the volume column and the effect column, first tick and later ticks, checked by the
// channel state after each tick of small one-channel songs at speed 6.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "player_test_song.h"

namespace {

using namespace player_test;

struct Row {
    int row = 0;
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

using Observer = int (*)(const TestSong&);

int volume(const TestSong& t) { return t.player.channels[0].volume; }
int volume_delta(const TestSong& t) { return t.player.channels[0].volume_delta; }
int period(const TestSong& t) { return t.player.channels[0].period; }
int period_delta(const TestSong& t) { return t.player.channels[0].period_delta; }
int pan(const TestSong& t) { return t.player.channels[0].pan; }
int voice_pan(const TestSong& t) { return t.player.channels[0].voice_panning; }
int global_volume(const TestSong& t) { return t.player.global_volume; }
int triggered(const TestSong& t) {
    return (t.player.channels[0].update_flags & UPDATE_TRIGGER) ? 1 : 0;
}
int voice_gain(const TestSong& t) { return t.player.channels[0].voice_volume; }
int voice_position(const TestSong& t) { return t.player.channels[0].voice->position; }
int volume_flag(const TestSong& t) {
    return (t.player.channels[0].update_flags & UPDATE_VOLUME) ? 1 : 0;
}
int keyed_off(const TestSong& t) { return t.player.channels[0].keyed_off; }
int voice_and_pan_flags(const TestSong& t) {
    return t.player.channels[0].update_flags & (UPDATE_VOLUME | UPDATE_PAN | UPDATE_TRIGGER);
}

struct TickCase {
    std::string name;
    std::vector<Row> rows;  // instrument 1 is a 300-entry sample at volume 64, pan 128
    Observer observe;
    std::vector<int> expected;  // one value per tick from the song's first tick
    bool linear = true;
    SampleShape sample_shape = {};
};

std::ostream& operator<<(std::ostream& out, const TickCase& c) { return out << c.name; }

class PlayerTickEffects : public ::testing::TestWithParam<TickCase> {};

TEST_P(PlayerTickEffects, ChannelStatePerTick) {
    const TickCase& c = GetParam();
    auto test = make_song(1, {8}, {0}, c.linear);
    add_instrument(*test, c.sample_shape);
    for (const Row& r : c.rows)
        put(*test, 0, r.row, 0, r.note, r.instrument, r.volume, r.effect, r.parameter);
    start(*test);
    std::vector<int> seen;
    for (size_t i = 0; i < c.expected.size(); ++i) {
        run_tick(*test);
        seen.push_back(c.observe(*test));
    }
    EXPECT_EQ(seen, c.expected);
}

constexpr uint8_t C4 = 49;  // note 48 (0-based): linear period 4608, Amiga 1712
constexpr uint8_t C5 = 61;  // linear period 3840
constexpr uint8_t A = 0x0A, E = 0x0E;

// clang-format off
const TickCase TICK_CASES[] = {
    // Volume slides: the main column slides on later ticks only, the volume column on every tick.
    {"VolumeSlideDownStopsAtZero", {{0, C4, 1, 0, A, 0x0F}}, volume, {64, 49, 34, 19, 4, 0}},
    {"VolumeSlideUp", {{0, C4, 1, 0x30, A, 0x10}}, volume, {32, 33, 34, 35, 36, 37}},
    {"VolumeSlideZeroRepeatsLast", {{0, C4, 1, 0x40, A, 0x02}, {1, 0, 0, 0, A, 0x00}}, volume,
     {48, 46, 44, 42, 40, 38, 38, 36, 34, 32, 30, 28}},
    {"VolumeSlideBothNibblesSlidesUpOnly", {{0, C4, 1, 0x30, A, 0x23}}, volume, {32, 34, 36, 38, 40, 42}},
    {"VolumeSlideUpStopsAt64", {{0, C4, 1, 0x4E, A, 0x30}}, volume, {62, 64, 64, 64, 64, 64}},
    {"VolumeSlideDownFromAbove64", {{0, C4, 1, 0, 0x0C, 0x50}, {1, 0, 0, 0, A, 0x01}}, volume,
     {80, 80, 80, 80, 80, 80, 80, 79, 78, 77, 76, 75}},
    {"VolumeColumnSlideDownEveryTick", {{0, C4, 1, 0x62}}, volume, {62, 60, 58, 56, 54, 52}},
    {"VolumeColumnSlideUpEveryTick", {{0, C4, 1, 0x75}}, volume, {35, 40, 45, 50, 55, 60}, true, {.volume = 30}},
    {"VolumeColumnFineSlidesFirstTickOnly", {{0, C4, 1, 0x84}, {1, 0, 0, 0x92}}, volume,
     {26, 26, 26, 26, 26, 26, 28, 28, 28}, true, {.volume = 30}},
    {"VolumeColumnSetVolume", {{0, C4, 1, 0x10}, {1, 0, 0, 0x50}, {2, 0, 0, 0x55}}, volume,
     {0, 0, 0, 0, 0, 0, 64, 64, 64, 64, 64, 64, 64}},
    {"FineVolumeSlidesShareOneMemory", {{0, C4, 1, 0, E, 0xA3}, {1, 0, 0, 0, E, 0xB0}, {2, 0, 0, 0, E, 0xA0}},
     volume, {33, 33, 33, 33, 33, 33, 30, 30, 30, 30, 30, 30, 33}, true, {.volume = 30}},
    {"SetVolumeIsNotLimited", {{0, C4, 1, 0, 0x0C, 0x50}}, volume, {80, 80}},
    {"NoteCutOnItsTick", {{0, C4, 1, 0, E, 0xC3}}, volume, {64, 64, 64, 0, 0, 0}},
    {"NoteCutZeroDoesNothing", {{0, C4, 1, 0, E, 0xC0}}, volume, {64, 64, 64, 64, 64, 64}},
    {"NoteCutBeyondTheRowDoesNothing", {{0, C4, 1, 0, E, 0xC6}}, volume, {64, 64, 64, 64, 64, 64, 64}},
    {"GlobalVolumeSetIsLimitedTo64", {{0, C4, 1, 0, 0x10, 0x20}, {1, 0, 0, 0, 0x10, 0x50}}, global_volume,
     {32, 32, 32, 32, 32, 32, 64}},
    {"GlobalVolumeSlide", {{0, C4, 1, 0, 0x10, 0x10}, {1, 0, 0, 0, 0x11, 0x20}, {2, 0, 0, 0, 0x11, 0x00}},
     global_volume, {16, 16, 16, 16, 16, 16, 16, 18, 20, 22, 24, 26, 26, 28}},
    {"GlobalVolumeSlideDownStopsAtZero", {{0, C4, 1, 0, 0x11, 0x0F}}, global_volume, {64, 49, 34, 19, 4, 0}},
    {"GlobalVolumeReachesTheVoiceWhenRecomputed", {{0, C4, 1, 0, 0x10, 0x20}}, voice_gain, {63, 63}},

    // Tremolo, tremor.
    {"TremoloOffsets", {{0, C4, 1, 0x30, 0x07, 0x48}}, volume_delta, {0, 0, 12, 22, 29, 31}},
    {"TremoloOffsetStaysInTheVolumeAfterwards", {{0, C4, 1, 0x30, 0x07, 0x48}, {1, 0, 0, 0, 0x08, 0x80}},
     volume, {32, 32, 32, 32, 32, 32, 63, 63}},
    {"TremoloFollowedByTremoloKeepsTheVolume", {{0, C4, 1, 0x30, 0x07, 0x48}, {1, 0, 0, 0, 0x07, 0x00}},
     volume, {32, 32, 32, 32, 32, 32, 32}},
    {"TremorTwoOnTwoOff", {{0, C4, 1, 0x30, 0x1D, 0x11}, {1, 0, 0, 0, 0x1D, 0x00}}, volume_delta,
     {0, 0, -32, -32, 0, 0, -32, -32, 0, 0, -32, -32}},

    // Pitch: portamentos, fine slides, arpeggio, vibrato.
    {"PortamentoUpStopsAt56", {{0, C4, 1, 0, 0x01, 0xFF}}, period, {4608, 3588, 2568, 1548, 528, 56}},
    {"PortamentoDownHasNoLimit", {{0, 1, 1, 0, 0x02, 0xFF}}, period, {7680, 8700, 9720, 10740, 11760, 12780}},
    {"PortamentoUpMemory", {{0, C4, 1, 0, 0x01, 0x02}, {1, 0, 0, 0, 0x01, 0x00}}, period,
     {4608, 4600, 4592, 4584, 4576, 4568, 4568, 4560}},
    {"FinePortamentoOnceOnTheFirstTick", {{0, C4, 1, 0, E, 0x12}, {1, 0, 0, 0, E, 0x10}, {2, 0, 0, 0, E, 0x23}},
     period, {4600, 4600, 4600, 4600, 4600, 4600, 4592, 4592, 4592, 4592, 4592, 4592, 4604}},
    {"ExtraFinePortamento", {{0, C4, 1, 0, 0x21, 0x12}, {1, 0, 0, 0, 0x21, 0x10}, {2, 0, 0, 0, 0x21, 0x25}},
     period, {4606, 4606, 4606, 4606, 4606, 4606, 4604, 4604, 4604, 4604, 4604, 4604, 4609}},
    {"ExtraFineWithOtherSubEffectDoesNothing", {{0, C4, 1, 0, 0x21, 0x32}}, period, {4608, 4608}},
    {"TonePortamentoKeepsPeriodAndSlides",
     {{0, C4, 1}, {1, C5, 0, 0, 0x03, 0x10}, {2, 0, 0, 0, 0x03, 0x00}}, period,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4544, 4480, 4416, 4352, 4288, 4288, 4224}},
    {"TonePortamentoNeverOvershoots", {{0, C4, 1}, {1, C5, 0, 0, 0x03, 0xFF}}, period,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 3840, 3840}},
    {"TonePortamentoDoesNotRestartTheSample", {{0, C4, 1}, {1, C5, 1, 0, 0x03, 0x10}}, triggered,
     {1, 0, 0, 0, 0, 0, 0, 0}},
    {"VolumeColumnTonePortamento", {{0, C4, 1}, {1, C5, 0, 0xF1}}, period,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4544, 4480}},
    {"VolumeColumnTonePortamentoSpeedIsTimes16", {{0, C4, 1}, {1, C5, 0, 0xF4}}, period,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4352, 4096, 3840, 3840}},
    {"TonePortamentoWithVolumeSlide", {{0, C4, 1}, {1, 0, 0, 0, 0x03, 0x04}, {2, C5, 0, 0, 0x05, 0x02}},
     volume, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 62, 60}},
    {"TonePortamentoVolumeSlideKeepsTheSpeed", {{0, C4, 1}, {1, 0, 0, 0, 0x03, 0x04}, {2, C5, 0, 0, 0x05, 0x02}},
     period, {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4592, 4576}},
    {"ArpeggioLinear", {{0, C4, 1, 0, 0x00, 0x37}}, period_delta, {0, 192, 448, 0, 192, 448, 0}},
    {"ArpeggioAmiga", {{0, C4, 1, 0, 0x00, 0x37}}, period_delta, {0, -273, -570, 0, -273, -570}, false},
    {"VibratoFirstTickKeepsPosition", {{0, C4, 1}, {1, 0, 0, 0, 0x04, 0x48}}, period_delta,
     {0, 0, 0, 0, 0, 0, 0, 0, -24, -44, -56, -60}},
    {"VibratoVolumeColumnSpeedAndDepth", {{0, C4, 1, 0xA4}, {1, 0, 0, 0xB8}}, period_delta,
     {0, 0, 0, 0, 0, 0, 0, 0, -24, -44, -56, -60}},
    {"VibratoWithVolumeSlide", {{0, C4, 1, 0, 0x04, 0x48}, {1, 0, 0, 0, 0x06, 0x01}}, volume,
     {64, 64, 64, 64, 64, 64, 64, 63, 62}},

    // Panning.
    {"SetPanning", {{0, C4, 1, 0, 0x08, 0xC0}, {1, 0, 0, 0, E, 0x83}, {2, 0, 0, 0xC2}}, pan,
     {192, 192, 192, 192, 192, 192, 48, 48, 48, 48, 48, 48, 32}},
    {"PanSlideRightStopsAt255", {{0, C4, 1, 0, 0x08, 0xF8}, {1, 0, 0, 0, 0x19, 0x30}}, pan,
     {248, 248, 248, 248, 248, 248, 248, 251, 254, 255, 255}},
    {"PanSlideLeftWithMemory", {{0, C4, 1, 0, 0x19, 0x02}, {1, 0, 0, 0, 0x19, 0x00}}, pan,
     {128, 126, 124, 122, 120, 118, 118, 116}},
    {"PanSlideLeftStopsAtZero", {{0, C4, 1, 0, 0x08, 0x03}, {1, 0, 0, 0, 0x19, 0x02}}, pan,
     {3, 3, 3, 3, 3, 3, 3, 1, 0, 0}},
    // The volume column's pan slides have no limit of their own (the voice takes 0..255).
    {"VolumeColumnPanSlideLeftGoesOnPastZero", {{0, C4, 1, 0, 0x08, 0x05}, {1, 0, 0, 0xD3}}, pan,
     {5, 5, 5, 5, 5, 5, 2, -1, -4, -7}},
    {"VolumeColumnPanSlideRightGoesOnPast255", {{0, C4, 1, 0, 0x08, 0xFB}, {1, 0, 0, 0xE2}}, pan,
     {251, 251, 251, 251, 251, 251, 253, 255, 257}},
    {"VolumeColumnPanBelowZeroPansTheVoiceHardLeft",
     {{0, C4, 1, 0, 0x08, 0x05}, {1, 0, 0, 0xD3}}, voice_pan, {5, 5, 5, 5, 5, 5, 2, 0, 0, 0}},
    // Pan 10, 15 to the left, then 5 to the right: back at 0.
    {"VolumeColumnPanSlidesAddUpWithoutLimit",
     {{0, C4, 1, 0, 0x08, 0x0A}, {1, 0, 0, 0xDF}, {2, 0, 0, 0xE5}}, pan,
     {10, 10, 10, 10, 10, 10, -5, -20, -35, -50, -65, -80, -75, -70, -65, -60, -55, -50}},

    // Note starts: retrigger, multi retrig, note delay, key-off.
    {"RetriggerEverySecondTick", {{0, C4, 1, 0, E, 0x92}}, triggered, {1, 0, 1, 0, 1, 0, 0}},
    {"RetriggerZeroDoesNothing", {{0, C4, 1, 0, E, 0x90}}, triggered, {1, 0, 0, 0, 0, 0}},
    {"MultiRetrigWithoutVolumeChange", {{0, C4, 1, 0, 0x1B, 0x81}}, triggered, {1, 1, 1, 1, 1, 1}},
    {"MultiRetrigCodeZeroKeepsVolume", {{0, C4, 1, 0x30, 0x1B, 0x01}}, volume, {32, 32, 32, 32, 32, 32}},
    {"MultiRetrigCodeZeroSetsNoVolumeFlag", {{0, C4, 1, 0, 0x1B, 0x01}}, volume_flag, {1, 0, 0, 0, 0, 0}},
    {"MultiRetrigCodeEightSetsTheVolumeFlag", {{0, C4, 1, 0, 0x1B, 0x81}}, volume_flag, {1, 1, 1, 1, 1, 1}},
    {"MultiRetrigCodeZeroDoesNotLimit", {{0, C4, 1, 0, 0x0C, 0x50}, {1, 0, 0, 0, 0x1B, 0x01}}, volume,
     {80, 80, 80, 80, 80, 80, 80, 80}},
    {"MultiRetrigCodeEightLimitsTo64", {{0, C4, 1, 0, 0x0C, 0x50}, {1, 0, 0, 0, 0x1B, 0x81}}, volume,
     {80, 80, 80, 80, 80, 80, 80, 64}},
    {"MultiRetrigHalvesOnItsInterval", {{0, C4, 1, 0, 0x1B, 0x72}, {1, 0, 0, 0, 0x1B, 0x00}}, volume,
     {64, 64, 32, 32, 16, 16, 16, 16, 8}},
    {"MultiRetrigRestartsTheSample", {{0, C4, 1, 0, 0x1B, 0x72}}, triggered, {1, 0, 1, 0, 1, 0}},
    {"NoteDelayStartsOnItsTick", {{0, C4, 1, 0x20}, {1, C5, 0, 0, E, 0xD3}}, triggered,
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
    {"NoteDelayUsesTheSampleVolume", {{0, C4, 1, 0x20}, {1, C5, 0, 0, E, 0xD3}}, volume,
     {16, 16, 16, 16, 16, 16, 16, 16, 16, 64, 64, 64}},
    {"NoteDelayAppliesTheVolumeByte", {{0, C4, 1, 0x20}, {1, C5, 0, 0x30, E, 0xD3}}, volume,
     {16, 16, 16, 16, 16, 16, 16, 16, 16, 32, 32, 32}},
    {"NoteDelayPeriodOnItsTick", {{0, C4, 1, 0x20}, {1, C5, 0, 0, E, 0xD3}}, period,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 3840, 3840, 3840}},
    {"NoteDelayPassesOnlyTheFrequencyElsewhere", {{0, C4, 1, 0x20}, {1, C5, 1, 0x30, E, 0xD3}},
     voice_and_pan_flags, {0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0x0E, 0, 0}},
    {"NoteDelayZeroNeverStarts", {{0, C4, 1, 0x20}, {1, C5, 1, 0, E, 0xD0}}, triggered,
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"NoteDelayBeyondTheRowNeverStarts", {{0, C4, 1, 0x20}, {1, C5, 1, 0, E, 0xD6}}, triggered,
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"NoteDelayZeroKeepsVolumeAndPeriod", {{0, C4, 1, 0x20}, {1, C5, 1, 0, E, 0xD0}}, period,
     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608}},
    {"KeyOffEffectWhateverParameter", {{0, C4, 1}, {1, 0, 0, 0, 0x14, 0x37}}, keyed_off,
     {0, 0, 0, 0, 0, 0, 1, 1}},
    {"KeyOffWithoutEnvelopeSilencesAtOnce", {{0, C4, 1}, {1, KEY_OFF}}, voice_gain, {127, 127, 127, 127, 127, 127, 0, 0}},

    // Sample offset.
    {"SampleOffsetStartsThere", {{0, C4, 1, 0, 0x09, 0x02}}, voice_position, {512}, true, {.length = 1000}},
    {"SampleOffsetBeyondTheEndStartsNoNote", {{0, C4, 1}, {1, C5, 0, 0, 0x09, 0x04}}, triggered,
     {1, 0, 0, 0, 0, 0, 0}, true, {.length = 1000}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(PlayerEffectCases, PlayerTickEffects, ::testing::ValuesIn(TICK_CASES),
                         [](const auto& info) { return info.param.name; });

}  // namespace
