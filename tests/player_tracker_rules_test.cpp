// SPDX-License-Identifier: MIT
// ProTracker's and Scream Tracker 3's rules: the effect memory each keeps, the slides with fine
// forms, the Amiga period limits, speed and tempo apart, the sample offset round a loop, the
// pattern loop's moving start, channel pans, and which rule set a format plays by.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "audio/song_mix.h"
#include "player/rules.h"
#include "player_test_song.h"

using namespace player_test;

namespace {

constexpr uint8_t C4 = 49;

std::unique_ptr<TestSong> amiga_song(const PlayRules& rules, int rows = 4) {
    auto test = make_song(1, {rows}, {0}, false);
    test->player.rules = rules;
    add_instrument(*test, {.length = 2000, .volume = 32});
    return test;
}

int volume_of(const MusicChannel& c) { return c.volume; }
int period_of(const MusicChannel& c) { return c.period; }

}  // namespace

TEST(PlayerTrackerRules, EachTrackerRemembersParametersItsOwnWay) {
    struct Case {
        const char* name;
        const PlayRules* rules;
        uint8_t first_effect, first_parameter;  // row 0
        uint8_t effect;                         // row 1, parameter 0
        std::vector<int> volumes;               // after each tick of row 1 (speed 3)
    };
    const Case cases[] = {
        // A01 then A00: FastTracker 2 slides on with 01, ProTracker not at all.
        {"ft2 A00", &FT2_RULES, EFFECT_VOLUME_SLIDE, 0x01, EFFECT_VOLUME_SLIDE, {30, 29, 28}},
        {"pt A00", &PT_RULES, EFFECT_VOLUME_SLIDE, 0x01, EFFECT_VOLUME_SLIDE, {30, 30, 30}},
        // Scream Tracker 3: D00 takes the parameter the portamento E02 left in the shared
        // memory (down by 2); FastTracker 2's own memory of the slide is empty.
        {"st3 shared",
         &ST3_RULES,
         CELL_EFFECT_PORTA_DOWN_FINE,
         0x02,
         CELL_EFFECT_VOLUME_SLIDE_FINE,
         {32, 30, 28}},
        {"ft2 own",
         &FT2_RULES,
         CELL_EFFECT_PORTA_DOWN_FINE,
         0x02,
         CELL_EFFECT_VOLUME_SLIDE_FINE,
         {32, 32, 32}},
        // Every nonzero parameter writes Scream Tracker 3's shared memory, even of an effect with
        // a memory of its own (O02, H44), and K00 slides as Dxy does: D44 down by 4.
        {"st3 O02 D00",
         &ST3_RULES,
         EFFECT_SAMPLE_OFFSET,
         0x02,
         CELL_EFFECT_VOLUME_SLIDE_FINE,
         {32, 30, 28}},
        {"st3 H44 K00",
         &ST3_RULES,
         EFFECT_VIBRATO,
         0x44,
         EFFECT_VIBRATO_VOLUME_SLIDE,
         {32, 28, 24}},
        {"ft2 H44 600",
         &FT2_RULES,
         EFFECT_VIBRATO,
         0x44,
         EFFECT_VIBRATO_VOLUME_SLIDE,
         {32, 32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto test = amiga_song(*c.rules);
        test->song.default_speed = 3;
        put(*test, 0, 0, 0, C4, 1, 0, c.first_effect, c.first_parameter);
        put(*test, 0, 1, 0, 0, 0, 0, c.effect, 0);
        start(*test);
        trace(*test, 3, 0, volume_of);
        EXPECT_EQ(trace(*test, 3, 0, volume_of), c.volumes);
    }
}

TEST(PlayerTrackerRules, SlidesWithFineFormsActOnceOrOnLaterTicks) {
    struct Case {
        const char* name;
        uint8_t effect, parameter;
        bool fast;                               // the song asks for fast volume slides
        std::vector<int> volumes, period_moves;  // per tick of the row (speed 3), from the start
    };
    const Case cases[] = {
        {"D4F fine up", CELL_EFFECT_VOLUME_SLIDE_FINE, 0x4F, false, {36, 36, 36}, {0, 0, 0}},
        {"DF4 fine down", CELL_EFFECT_VOLUME_SLIDE_FINE, 0xF4, false, {28, 28, 28}, {0, 0, 0}},
        {"D40 up", CELL_EFFECT_VOLUME_SLIDE_FINE, 0x40, false, {32, 36, 40}, {0, 0, 0}},
        {"D04 down, fast", CELL_EFFECT_VOLUME_SLIDE_FINE, 0x04, true, {28, 24, 20}, {0, 0, 0}},
        {"D44 down", CELL_EFFECT_VOLUME_SLIDE_FINE, 0x44, false, {32, 28, 24}, {0, 0, 0}},
        {"EF2 fine", CELL_EFFECT_PORTA_DOWN_FINE, 0xF2, false, {32, 32, 32}, {8, 8, 8}},
        {"EE2 extra fine", CELL_EFFECT_PORTA_DOWN_FINE, 0xE2, false, {32, 32, 32}, {2, 2, 2}},
        {"E03", CELL_EFFECT_PORTA_DOWN_FINE, 0x03, false, {32, 32, 32}, {0, 12, 24}},
        {"FF1 fine up", CELL_EFFECT_PORTA_UP_FINE, 0xF1, false, {32, 32, 32}, {-4, -4, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto test = amiga_song(ST3_RULES);
        test->song.default_speed = 3;
        test->song.fast_volume_slides = c.fast;
        put(*test, 0, 0, 0, C4, 1, 0, c.effect, c.parameter);
        start(*test);
        const int32_t base = note_period(test->song, ST3_RULES, C4 - 1, 0);
        std::vector<int> volumes, moves;
        for (int t = 0; t < 3; ++t) {
            run_tick(*test);
            volumes.push_back(channel(*test, 0).volume);
            moves.push_back(channel(*test, 0).period - base);
        }
        EXPECT_EQ(volumes, c.volumes);
        EXPECT_EQ(moves, c.period_moves);
    }
}

TEST(PlayerTrackerRules, ScreamTracker3SlidesTheVolumeOfKxyAndLxyAsDxy) {
    struct Case {
        uint8_t parameter;
        std::vector<int> st3, ft2;  // volumes after each tick of the row (speed 3)
    };
    const Case cases[] = {
        {0x42, {32, 30, 28}, {32, 36, 40}},  // both nibbles: down first, FastTracker 2 up
        {0x40, {32, 36, 40}, {32, 36, 40}},
        {0x0F, {32, 17, 2}, {32, 17, 2}},
        {0x4F, {32, 32, 32}, {32, 36, 40}},  // a fine form: nothing on the later ticks
    };
    for (const Case& c : cases) {
        for (const uint8_t effect : {EFFECT_VIBRATO_VOLUME_SLIDE, EFFECT_TONE_PORTA_VOLUME_SLIDE}) {
            for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
                const bool st3 = rules == &ST3_RULES;
                SCOPED_TRACE(std::to_string(c.parameter) + (st3 ? " st3" : " ft2"));
                auto test = amiga_song(*rules);
                test->song.default_speed = 3;
                put(*test, 0, 0, 0, C4, 1, 0, effect, c.parameter);
                start(*test);
                EXPECT_EQ(trace(*test, 3, 0, volume_of), st3 ? c.st3 : c.ft2);
            }
        }
    }
}

TEST(PlayerTrackerRules, ScreamTracker3sJ00PlaysTheSharedMemorysArpeggio) {
    // Row 0: J37 (+3, +7 semitones); row 1: J00. Scream Tracker 3 plays 0, +3, +7 again on row 1;
    // without a shared memory the recalling arpeggio does nothing.
    for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
        const bool st3 = rules == &ST3_RULES;
        SCOPED_TRACE(st3 ? "st3" : "ft2");
        auto test = amiga_song(*rules);
        test->song.default_speed = 3;
        put(*test, 0, 0, 0, C4, 1, 0, EFFECT_ARPEGGIO, 0x37);
        put_effect(*test, 0, 1, 0, CELL_EFFECT_ARPEGGIO_RECALL, 0x00);
        start(*test);
        const auto delta = [](const MusicChannel& c) { return c.period_delta; };
        const std::vector<int> row0 = trace(*test, 3, 0, delta);
        const std::vector<int> row1 = trace(*test, 3, 0, delta);
        EXPECT_NE(row0[1], 0);
        EXPECT_EQ(row1, st3 ? row0 : (std::vector<int>{0, 0, 0}));
    }
}

TEST(PlayerTrackerRules, AmigaLimitsStopPortamentosWhereTheSongAsksForThem) {
    for (const bool limited : {false, true}) {
        for (const PlayRules* rules : {&FT2_RULES, &PT_RULES}) {
            auto test = amiga_song(*rules, 64);
            test->song.amiga_period_limits = limited;
            put(*test, 0, 0, 0, C4 + 24, 1, 0, EFFECT_PORTA_UP, 0xFF);
            for (int row = 1; row < 4; ++row) put_effect(*test, 0, row, 0, EFFECT_PORTA_UP, 0xFF);
            put(*test, 0, 4, 0, C4 - 12, 1, 0, EFFECT_PORTA_DOWN, 0xFF);
            for (int row = 5; row < 8; ++row) {
                put_effect(*test, 0, row, 0, EFFECT_PORTA_DOWN, 0xFF);
            }
            start(*test);
            const std::vector<int> periods = trace(*test, 48, 0, period_of);
            const bool stops = limited && rules == &PT_RULES;
            SCOPED_TRACE(std::string(limited ? "limited " : "free ") +
                         (rules == &PT_RULES ? "pt" : "ft2"));
            EXPECT_EQ(periods[23] == AMIGA_LOWEST_PERIOD, stops) << periods[23];
            EXPECT_EQ(periods[47] == AMIGA_HIGHEST_PERIOD, stops) << periods[47];
        }
    }
}

TEST(PlayerTrackerRules, ScreamTracker3HoldsNotesWithinTheAmigaLimitsTheSongAsksFor) {
    // C-7 (period 214) and C-1 (13696) lie beyond the Amiga's 452..3424.
    for (const bool limited : {false, true}) {
        for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
            const bool holds = limited && rules == &ST3_RULES;
            SCOPED_TRACE(std::string(limited ? "limited " : "free ") +
                         (rules == &ST3_RULES ? "st3" : "ft2"));
            auto test = amiga_song(*rules);
            test->song.amiga_period_limits = limited;
            test->song.default_speed = 1;
            put(*test, 0, 0, 0, C4 + 36, 1);
            put(*test, 0, 1, 0, C4 - 36, 1);
            start(*test);
            EXPECT_EQ(trace(*test, 2, 0, period_of),
                      holds ? (std::vector<int>{AMIGA_LOWEST_PERIOD, AMIGA_HIGHEST_PERIOD})
                            : (std::vector<int>{214, 13696}));
        }
    }
}

TEST(PlayerTrackerRules, SpeedAndTempoHaveAnEffectEach) {
    struct Case {
        uint8_t effect, parameter;
        int speed, bpm;
    };
    const Case cases[] = {
        {CELL_EFFECT_SET_SPEED, 0x40, 0x40, 125},  // a speed above 31
        {CELL_EFFECT_SET_SPEED, 0x00, 6, 125},     // nothing
        {CELL_EFFECT_SET_TEMPO, 0x90, 6, 0x90},
        {CELL_EFFECT_SET_TEMPO, 0x10, 6, 125},  // below 32: nothing
    };
    for (const Case& c : cases) {
        auto test = amiga_song(ST3_RULES);
        put(*test, 0, 0, 0, C4, 1, 0, c.effect, c.parameter);
        start(*test);
        run_tick(*test);
        EXPECT_EQ(test->player.speed, c.speed) << int{c.effect} << " " << int{c.parameter};
        EXPECT_EQ(test->player.bpm, c.bpm) << int{c.effect} << " " << int{c.parameter};
    }
}

TEST(PlayerTrackerRules, AnOffsetPastTheLoopGoesRoundItUnderScreamTracker3) {
    for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
        auto test = make_song(1, {4}, {0}, false);
        test->player.rules = *rules;
        add_instrument(
            *test,
            {.length = 1000, .loop_mode = LOOP_FORWARD, .loop_start = 200, .loop_length = 300});
        put(*test, 0, 0, 0, C4, 1, 0, EFFECT_SAMPLE_OFFSET, 0x03);  // 768: 268 past the loop's end
        start(*test);
        run_tick(*test);
        const MixerVoice& voice = *channel(*test, 0).voice;
        if (rules == &ST3_RULES) {
            ASSERT_NE(voice.sample, nullptr);
            EXPECT_EQ(voice.position, 200 + (768 - 200) % 300);
        } else {
            EXPECT_EQ(voice.sample, nullptr);  // FastTracker 2: the note starts silent
        }
    }
}

TEST(PlayerTrackerRules, AFinishedPatternLoopStartsTheNextAfterItUnderScreamTracker3) {
    // Rows: 0 loop start, 1 loop x1, 2 loop x1 again. FastTracker 2 goes back to row 0 from row 2
    // too; Scream Tracker 3 to row 2, after the finished loop.
    for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
        auto test = amiga_song(*rules, 8);
        test->song.default_speed = 1;
        put_effect(*test, 0, 0, 0, EFFECT_EXTENDED, 0x60);
        put_effect(*test, 0, 1, 0, EFFECT_EXTENDED, 0x61);
        put_effect(*test, 0, 2, 0, EFFECT_EXTENDED, 0x61);
        start(*test);
        std::vector<int> rows;
        for (int t = 0; t < 8; ++t) {
            run_tick(*test);
            rows.push_back(test->player.row);
        }
        const std::vector<int> expected = rules == &ST3_RULES
                                              ? std::vector<int>{0, 1, 0, 1, 2, 2, 3, 4}
                                              : std::vector<int>{0, 1, 0, 1, 2, 0, 1, 2};
        EXPECT_EQ(rows, expected) << (rules == &ST3_RULES ? "st3" : "ft2");
    }
}

TEST(PlayerTrackerRules, ChannelsKeepTheirPanWhereSamplesBringNone) {
    auto test = amiga_song(PT_RULES);
    test->song.channel_pan[0] = 64;
    add_instrument(*test, {.panning = NO_SAMPLE_PAN});
    put(*test, 0, 0, 0, C4, 2);
    put(*test, 0, 1, 0, C4, 1);  // a sample with a pan of its own sets it
    start(*test);
    EXPECT_EQ(channel(*test, 0).pan, 64);
    for (int t = 0; t < 6; ++t) run_tick(*test);
    EXPECT_EQ(channel(*test, 0).pan, 64);
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).pan, 128);
}

TEST(PlayerTrackerRules, EachFormatPlaysByItsTrackersRulesUnlessAnotherIsChosen) {
    Song song;
    const std::pair<ModuleFormat, const PlayRules*> formats[] = {{ModuleFormat::xm, &FT2_RULES},
                                                                 {ModuleFormat::mod, &PT_RULES},
                                                                 {ModuleFormat::s3m, &ST3_RULES}};
    for (const auto& [format, rules] : formats) {
        song.format = format;
        const PlayRules own = rules_for(RuleSet::own, song);
        EXPECT_EQ(std::memcmp(&own, rules, sizeof own), 0) << static_cast<int>(format);
        const PlayRules chosen = rules_for(RuleSet::demo, song);
        EXPECT_EQ(std::memcmp(&chosen, &DEMO_RULES, sizeof chosen), 0);
    }
    for (const RuleSet set :
         {RuleSet::demo, RuleSet::ft2, RuleSet::pt, RuleSet::st3, RuleSet::own}) {
        RuleSet parsed = RuleSet::demo;
        EXPECT_TRUE(parse_rule_set(rule_set_name(set), parsed));
        EXPECT_EQ(parsed, set);
    }
    RuleSet unchanged = RuleSet::ft2;
    EXPECT_FALSE(parse_rule_set("it", unchanged));
}

TEST(PlayerTrackerRules, EveryTrackerFlagIsOffForTheDemoAndFastTracker2AndNamedInTheReadme) {
    std::ifstream in(std::string(ZORAMEL_SOURCE_DIR) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::set<std::string> names;
    for (const RuleFlag& flag : TRACKER_RULE_FLAGS) {
        EXPECT_TRUE(names.insert(flag.name).second) << flag.name;
        EXPECT_FALSE(DEMO_RULES.*flag.flag) << flag.name;
        EXPECT_FALSE(FT2_RULES.*flag.flag) << flag.name;
        EXPECT_TRUE(PT_RULES.*flag.flag || ST3_RULES.*flag.flag) << flag.name;
        EXPECT_NE(readme.find("| `" + std::string(flag.name) + "` |"), std::string::npos)
            << flag.name;
    }
    EXPECT_EQ(PT_RULES.effect_memory, EffectMemory::none);
    EXPECT_EQ(ST3_RULES.effect_memory, EffectMemory::shared);
    EXPECT_EQ(FT2_RULES.effect_memory, EffectMemory::own);
}

TEST(PlayerTrackerRules, ProTrackerPlaysAmigaPeriodsAtThePalClock) {
    Song song;  // Amiga periods
    EXPECT_DOUBLE_EQ(period_frequency_exact(song, 1712, 0), 8363.0);
    EXPECT_NEAR(period_frequency_exact(song, 1712, 0, true), 3546895.0 / 428, 1e-9);
    EXPECT_NEAR(period_frequency_exact(song, 1700, 12, true), 3546895.0 / 428, 1e-9);
    // The voice's step follows the rule set's clock.
    for (const PlayRules* rules : {&FT2_RULES, &PT_RULES}) {
        auto test = amiga_song(*rules);
        put(*test, 0, 0, 0, C4, 1);
        start(*test);
        run_tick(*test);
        const MixerVoice& voice = *channel(*test, 0).voice;
        const double step = voice.increment + voice.increment_fraction / 4294967296.0;
        const double hz = rules == &PT_RULES ? 3546895.0 / 428 : 8363.0;
        EXPECT_NEAR(step * MIX_RATE, hz, 0.01) << (rules == &PT_RULES ? "pt" : "ft2");
    }
}

TEST(PlayerTrackerRules, ProTrackerTakesItsOwnPeriodTableAtFinetune0) {
    // Model notes (0-based) 36..71 are ProTracker's C-1..B-3, periods four times finer. Where its
    // octaves are not halves of each other, FastTracker 2's scaled table is a step off.
    struct Case {
        int note, finetune;
        int32_t ft2, pt;
    };
    const Case cases[] = {
        {36, 0, 856 * 4, 856 * 4},  // C-1: the two tables agree
        {52, 0, 1356, 339 * 4},     // E-2
        {64, 0, 678, 170 * 4},      // E-3
        {67, 0, 570, 143 * 4},      // G-3
        {71, 0, 453, 113 * 4},      // B-3
        {64, 16, 675, 675},         // finetune +1: FastTracker 2's table for both
        {35, 0, 3628, 3628},        // below ProTracker's range
        {72, 0, 428, 428},          // above it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amiga_note_period(FT2_RULES, c.note, c.finetune), c.ft2) << c.note;
        EXPECT_EQ(amiga_note_period(PT_RULES, c.note, c.finetune), c.pt) << c.note;
    }
}

TEST(PlayerTrackerRules, ScreamTracker3KeepsTheOffsetForNotesWithoutAnInstrument) {
    // Row 0: a note at offset 0x0200 (512). Row 1: a note alone. Row 2: a note with the instrument
    // number, which ends it. Under FastTracker 2 only row 0 starts there.
    for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
        auto test = make_song(1, {4}, {0}, false);
        test->player.rules = *rules;
        test->song.default_speed = 1;
        add_instrument(*test, {.length = 2000});
        put(*test, 0, 0, 0, C4, 1, 0, EFFECT_SAMPLE_OFFSET, 0x02);
        put(*test, 0, 1, 0, C4);
        put(*test, 0, 2, 0, C4, 1);
        start(*test);
        std::vector<int> starts;
        for (int row = 0; row < 3; ++row) {
            run_tick(*test);
            starts.push_back(channel(*test, 0).voice->position);
        }
        const bool st3 = rules == &ST3_RULES;
        EXPECT_EQ(starts, (std::vector<int>{512, st3 ? 512 : 0, 0})) << (st3 ? "st3" : "ft2");
    }
}

namespace {

// The rate a channel's voice steps at, in Hz.
double voice_hz(TestSong& test, int c) {
    const MixerVoice& voice = *channel(test, c).voice;
    return (voice.increment + voice.increment_fraction / 4294967296.0) * MIX_RATE;
}

constexpr double AMIGA_CLOCK_HZ = 1712.0 * 8363.0;  // Amiga period p plays AMIGA_CLOCK_HZ / p

}  // namespace

TEST(PlayerTrackerRules, ScreamTracker3PlaysPeriodsBelow64At64AndEndsANoteAtPeriod0) {
    // A sample tuned five octaves up: C-4 has period 1712 / 32 = 53. Row 1 slides up by 60 (FFF),
    // row 2 plays the note again.
    for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
        const bool st3 = rules == &ST3_RULES;
        SCOPED_TRACE(st3 ? "st3" : "ft2");
        auto test = make_song(1, {4}, {0}, false);
        test->player.rules = *rules;
        test->song.default_speed = 2;
        add_instrument(*test, {.length = 2000, .relative_note = 60});
        put(*test, 0, 0, 0, C4, 1);
        put_effect(*test, 0, 1, 0, CELL_EFFECT_PORTA_UP_FINE, 0xFF);
        put(*test, 0, 2, 0, C4);
        start(*test);
        run_tick(*test);
        EXPECT_EQ(channel(*test, 0).period, 53);  // the channel's own period stays below 64
        EXPECT_NEAR(voice_hz(*test, 0), AMIGA_CLOCK_HZ / (st3 ? 64 : 53), 0.01);
        run_tick(*test);
        run_tick(*test);
        EXPECT_EQ(channel(*test, 0).period, st3 ? 0 : 1);
        EXPECT_EQ(channel(*test, 0).voice->sample == nullptr, st3);  // st3: the note has ended
        run_tick(*test);  // a later slide tick moves a period of 0 no further
        EXPECT_EQ(channel(*test, 0).period, st3 ? 0 : 1);
        run_tick(*test);
        EXPECT_NE(channel(*test, 0).voice->sample, nullptr);
        EXPECT_EQ(channel(*test, 0).period, 53);
    }
}

TEST(PlayerTrackerRules, ScreamTracker3PlaysNotesAboveB9) {
    // C-4 of a sample tuned six octaves up is note 121 after the tuning: FastTracker 2 does not
    // play it; Scream Tracker 3 plays it at its highest pitch.
    for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
        const bool st3 = rules == &ST3_RULES;
        auto test = amiga_song(*rules);
        add_instrument(*test, {.length = 2000, .relative_note = 72});
        put(*test, 0, 0, 0, C4, 2);
        start(*test);
        run_tick(*test);
        const MixerVoice& voice = *channel(*test, 0).voice;
        EXPECT_EQ(voice.sample != nullptr, st3) << (st3 ? "st3" : "ft2");
        if (st3) {
            EXPECT_NEAR(voice_hz(*test, 0), AMIGA_CLOCK_HZ / 64, 0.01);
        }
    }
}

TEST(PlayerTrackerRules, ScreamTracker3TakesAPortamentoInstrumentsVolumeAndTuningOnly) {
    // Row 0: C-4 of instrument 1 (volume 64). Row 1: a portamento to C-5 naming instrument 2
    // (volume 16, tuned an octave up). Row 2: a portamento to D-5 naming instrument 3, which has
    // no sample data. Scream Tracker 3 plays instrument 1's sample on throughout, at instrument
    // 2's volume, towards C-5 in instrument 2's tuning (period 428); FastTracker 2 restores
    // instrument 1's volume and heads for C-5 in its tuning (856).
    for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
        const bool st3 = rules == &ST3_RULES;
        SCOPED_TRACE(st3 ? "st3" : "ft2");
        auto test = amiga_song(*rules);
        add_instrument(*test, {.length = 2000, .volume = 16, .relative_note = 12});
        add_instrument(*test, {.length = 0});
        test->song.default_speed = 1;
        put(*test, 0, 0, 0, C4, 1, 0, CELL_EFFECT_SET_SPEED, 1);
        put(*test, 0, 1, 0, C4 + 12, 2, 0, EFFECT_TONE_PORTA, 0x01);
        put(*test, 0, 2, 0, C4 + 14, 3, 0, EFFECT_TONE_PORTA, 0x01);
        start(*test);
        run_tick(*test);
        const Sample* playing = channel(*test, 0).voice->sample;
        ASSERT_EQ(playing, &sample_of(*test, 1));
        run_tick(*test);
        EXPECT_EQ(channel(*test, 0).voice->sample, playing);
        EXPECT_EQ(channel(*test, 0).volume, st3 ? 16 : 32);
        EXPECT_EQ(channel(*test, 0).porta_target, st3 ? 428 : 856);
        run_tick(*test);
        EXPECT_EQ(channel(*test, 0).voice->sample, playing);
        EXPECT_EQ(channel(*test, 0).volume, st3 ? 16 : 32);
    }
}

TEST(PlayerTrackerRules, ScreamTracker3RetriggersAtThePeriodTheSlidesLeft) {
    // Row 0: C-4 (period 1712) slid down by 16 at once (EF4); row 1: Q01, a retrigger on every
    // tick. Scream Tracker 3 restarts the sample at 1728, FastTracker 2 the note at 1712.
    for (const PlayRules* rules : {&FT2_RULES, &ST3_RULES}) {
        const bool st3 = rules == &ST3_RULES;
        SCOPED_TRACE(st3 ? "st3" : "ft2");
        auto test = amiga_song(*rules);
        test->song.default_speed = 3;
        put(*test, 0, 0, 0, C4, 1, 0, CELL_EFFECT_PORTA_DOWN_FINE, 0xF4);
        put_effect(*test, 0, 1, 0, EFFECT_MULTI_RETRIG, 0x01);
        start(*test);
        for (int t = 0; t < 5; ++t) run_tick(*test);
        EXPECT_EQ(channel(*test, 0).period, st3 ? 1728 : 1712);
        EXPECT_LT(channel(*test, 0).voice->position, 400);  // restarted within the last tick
    }
}

TEST(PlayerTrackerRules, UnderProTrackerASampleThatEndsAwayFromZeroFadesOut) {
    // A one-shot sample whose last entries hold a level, as many MOD samples end: by FastTracker
    // 2's rules the voice steps to silence there, by ProTracker's the level fades out.
    for (const PlayRules* rules : {&FT2_RULES, &PT_RULES}) {
        const bool pt = rules == &PT_RULES;
        SCOPED_TRACE(pt ? "pt" : "ft2");
        auto test = amiga_song(*rules);
        Sample& sample = sample_of(*test, 1);
        std::fill(sample.data.begin(), sample.data.begin() + sample.length, int16_t{4096});
        put(*test, 0, 0, 0, C4, 1);
        start(*test);
        // 2000 entries at ProTracker's C-2 (8287 Hz) last about 10640 frames.
        constexpr int FRAMES = 16000;
        std::vector<float> frames(2 * FRAMES, 0.0f);
        mix_song_frames(test->song, test->player, tick_handler, frames.data(), FRAMES, {});
        const float level = frames[2 * 1000];
        int end = 1000;
        while (end < FRAMES && frames[2 * end] == level) ++end;
        ASSERT_GT(end, 10000);
        ASSERT_LT(end, 11000);
        // The last entry's interpolation towards the silence after it takes about 5 frames (a
        // step of 0.19 entries); from then on the value the voice left falls by 1/256 a frame.
        const float tail = frames[2 * (end + 20)];
        const float later = frames[2 * (end + 120)];
        if (pt) {
            ASSERT_GT(tail, 0.0f);
            EXPECT_NEAR(later / tail, std::pow(255.0f / 256.0f, 100.0f), 1e-3);
        } else {
            EXPECT_EQ(tail, 0.0f);
            EXPECT_EQ(later, 0.0f);
        }
    }
}

TEST(PlayerTrackerRules, UnderProTrackerANoteStartsAtItsLevelWithoutARamp) {
    // A sample of one constant level: by FastTracker 2's rules the note's gain ramps up from 0
    // over its first frames, by ProTracker's (the Amiga has no ramp) the first frame is at full
    // level; a later change of volume ramps under both.
    for (const PlayRules* rules : {&FT2_RULES, &PT_RULES}) {
        const bool pt = rules == &PT_RULES;
        SCOPED_TRACE(pt ? "pt" : "ft2");
        auto test = amiga_song(*rules);
        Sample& sample = sample_of(*test, 1);
        std::fill(sample.data.begin(), sample.data.begin() + sample.length, int16_t{4096});
        put(*test, 0, 0, 0, C4, 1);
        put_effect(*test, 0, 1, 0, EFFECT_SET_VOLUME, 0x10);
        start(*test);
        const int32_t row_frames = test->player.frames_per_tick * test->song.default_speed;
        const int32_t frames = row_frames + 400;
        std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
        mix_song_frames(test->song, test->player, tick_handler, out.data(), frames, {});
        const float level = out[2 * 500];
        ASSERT_GT(level, 0.0f);
        if (pt) {
            EXPECT_EQ(out[0], level);
        } else {
            EXPECT_LT(out[0], level / 10);
            EXPECT_LT(out[2 * 60], level);
        }
        // Row 1 sets volume 16 of 32: a ramp down towards a quarter of the level under both.
        const float ramping = out[2 * (row_frames + 30)];
        EXPECT_LT(ramping, level);
        EXPECT_GT(ramping, out[2 * (row_frames + 300)]);
    }
}

TEST(PlayerTrackerRules, UnderProTrackerAnInstrumentWithoutANoteSwapsTheSampleAtItsEnd) {
    // Row 0: a note of instrument 1; row 1: instrument 2 alone. ProTracker takes the new volume at
    // once and hands the voice the new sample for when the playing one ends; FastTracker 2 keeps
    // the sample and takes the old sample's volume again.
    for (const PlayRules* rules : {&FT2_RULES, &PT_RULES}) {
        const bool pt = rules == &PT_RULES;
        SCOPED_TRACE(pt ? "pt" : "ft2");
        auto test = amiga_song(*rules);  // instrument 1: volume 32, no loop
        add_instrument(*test, {.length = 800,
                               .volume = 48,
                               .loop_mode = LOOP_FORWARD,
                               .loop_start = 200,
                               .loop_length = 400});
        test->song.default_speed = 2;
        put(*test, 0, 0, 0, C4, 1);
        put(*test, 0, 1, 0, 0, 2);
        start(*test);
        for (int t = 0; t < 3; ++t) run_tick(*test);
        const MixerVoice& voice = *channel(*test, 0).voice;
        EXPECT_EQ(voice.sample, &sample_of(*test, 1));
        EXPECT_EQ(voice.next_sample, pt ? &sample_of(*test, 2) : nullptr);
        EXPECT_EQ(channel(*test, 0).volume, pt ? 48 : 32);
    }
    // A voice whose one-shot sample has ended starts a looped sample's loop at once.
    auto test = amiga_song(PT_RULES, 8);
    add_instrument(
        *test, {.length = 800, .loop_mode = LOOP_FORWARD, .loop_start = 200, .loop_length = 400});
    test->song.default_speed = 1;
    put(*test, 0, 0, 0, C4, 1);
    put(*test, 0, 2, 0, 0, 2);
    start(*test);
    run_tick(*test);
    run_tick(*test);
    channel(*test, 0).voice->sample = nullptr;  // as the mixer leaves it at the sample's end
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).voice->sample, &sample_of(*test, 2));
    EXPECT_EQ(channel(*test, 0).voice->position, 200);
}

TEST(PlayerTrackerRules, UnderProTracker9xxMovesTheChannelsSampleStart) {
    // Sample of 4000 entries, one instrument. Each row's start (the voice's position on the row's
    // first tick) by ProTracker's rules: 9xx beside a note applies twice (the next note starts
    // further on), 9xx alone moves the start, an instrument number puts it back, and an offset
    // past the room left leaves a word: the note plays nothing.
    struct Row {
        uint8_t note, instrument, effect, parameter;
        int start;  // -1: no voice sounding
    };
    const Row rows[] = {
        {C4, 1, EFFECT_SAMPLE_OFFSET, 0x02, 512},     // starts at 512, the start moves to 1024
        {C4, 0, 0, 0, 1024},                          // a note alone
        {0, 0, EFFECT_SAMPLE_OFFSET, 0x04, -2},       // no note: the start moves to 2048
        {C4, 0, 0, 0, 2048},                          //
        {0, 0, EFFECT_SAMPLE_OFFSET, 0x0A, -2},       // 2560 >= 1952 left: past the end
        {C4, 0, 0, 0, -1},                            // silent
        {C4, 1, 0, 0, 0},                             // the instrument number puts it back
        {C4, 0, EFFECT_SAMPLE_OFFSET, 0x00, 0x0200},  // 900: the last parameter, 0x0A * 256
    };
    auto test = make_song(1, {8}, {0}, false);
    test->player.rules = PT_RULES;
    test->song.default_speed = 1;
    add_instrument(*test, {.length = 4000});
    for (int r = 0; r < 8; ++r) {
        put(*test, 0, r, 0, rows[r].note, rows[r].instrument, 0, rows[r].effect, rows[r].parameter);
    }
    start(*test);
    for (int r = 0; r < 8; ++r) {
        run_tick(*test);
        if (rows[r].start == -2) continue;  // no note: the voice plays on
        const MixerVoice& voice = *channel(*test, 0).voice;
        if (rows[r].start < 0) {
            EXPECT_EQ(voice.sample, nullptr) << "row " << r;
        } else {
            const int expected = r == 7 ? 0x0A * 256 : rows[r].start;
            EXPECT_EQ(voice.position, expected) << "row " << r;
        }
    }
}

TEST(PlayerTrackerRules, UnderProTrackerE9xCountsFromTheRowsFirstTick) {
    // Speed 6. Row 0: a note; row 1: E93 alone; row 2: E90 alone. ProTracker restarts the note on
    // ticks 0 and 3 of row 1 and leaves row 2 alone; FastTracker 2 on tick 3 of row 1 and on the
    // first tick of row 2 (E90 restarts the note).
    for (const PlayRules* rules : {&FT2_RULES, &PT_RULES}) {
        const bool pt = rules == &PT_RULES;
        SCOPED_TRACE(pt ? "pt" : "ft2");
        auto test = amiga_song(*rules);
        put(*test, 0, 0, 0, C4, 1);
        put_effect(*test, 0, 1, 0, EFFECT_EXTENDED, 0x93);
        put_effect(*test, 0, 2, 0, EFFECT_EXTENDED, 0x90);
        start(*test);
        std::vector<int> restarts;
        for (int t = 0; t < 18; ++t) {
            run_tick(*test);
            if (t > 0 && (channel(*test, 0).update_flags & UPDATE_TRIGGER)) restarts.push_back(t);
        }
        EXPECT_EQ(restarts, pt ? (std::vector<int>{6, 9}) : (std::vector<int>{9, 12}));
    }
}

TEST(PlayerTrackerRules, UnderProTrackerATempoTakesOverFromTheNextTick) {
    for (const PlayRules* rules : {&FT2_RULES, &PT_RULES}) {
        const bool pt = rules == &PT_RULES;
        SCOPED_TRACE(pt ? "pt" : "ft2");
        auto test = amiga_song(*rules);
        put(*test, 0, 0, 0, C4, 1, 0, EFFECT_SPEED_TEMPO, 0x21);
        start(*test);
        run_tick(*test);
        EXPECT_EQ(test->player.bpm, pt ? 125 : 0x21);  // the first tick's frames
        run_tick(*test);
        EXPECT_EQ(test->player.bpm, 0x21);
    }
}

TEST(PlayerTrackerRules, UnderProTrackerABreakBesideAPatternDelaySkipsItsTargetRow) {
    // Pattern 0, row 0: EE1 and D01 (to row 1 of the next order); D03 to its last row, 3.
    // ProTracker plays the row after the target: row 2, and past the last row the next order's
    // first.
    struct Case {
        uint8_t break_parameter;
        int order, row;  // where the song goes after the held row
    };
    for (const Case& c : {Case{0x01, 1, 2}, Case{0x03, 2, 0}}) {
        for (const PlayRules* rules : {&FT2_RULES, &PT_RULES}) {
            const bool pt = rules == &PT_RULES;
            SCOPED_TRACE(std::string(pt ? "pt " : "ft2 ") + std::to_string(c.break_parameter));
            auto test = make_song(2, {4, 4, 4}, {0, 1, 2}, false);
            test->player.rules = *rules;
            test->song.default_speed = 1;
            put_effect(*test, 0, 0, 0, EFFECT_EXTENDED, 0xE1);
            put_effect(*test, 0, 0, 1, EFFECT_PATTERN_BREAK, c.break_parameter);
            start(*test);
            for (int t = 0; t < 3; ++t) run_tick(*test);  // the row twice, then the next row
            EXPECT_EQ(test->player.order, pt ? c.order : 1);
            EXPECT_EQ(test->player.row, pt ? c.row : c.break_parameter);
        }
    }
}
