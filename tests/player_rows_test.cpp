// SPDX-License-Identifier: MIT
// Row processing: how notes and instruments take effect, tone-portamento rows, sample offsets,
// finetune changes, out-of-range cell values, and effects that span channels.
#include <gtest/gtest.h>

#include <cstring>

#include "player_test_song.h"

namespace {

using namespace player_test;

constexpr uint8_t C4 = 49;
constexpr uint8_t C5 = 61;

void run_ticks(TestSong& test, int ticks) {
    for (int i = 0; i < ticks; ++i) run_tick(test);
}

TEST(PlayerRows, NoteWithInstrumentStartsFromTheSampleDefaults) {
    auto test = make_song(1, {4}, {0});
    const uint8_t inst = add_instrument(*test, {.volume = 40, .panning = 200});
    put(*test, 0, 0, 0, C4, inst);
    put(*test, 0, 1, 0, 0, 0, 0x20, 0x08, 0x10);  // volume 16, pan 16
    put(*test, 0, 2, 0, C5);                      // note without instrument
    put(*test, 0, 3, 0, C4, inst);                // note with instrument
    start(*test);
    run_ticks(*test, 6);
    EXPECT_EQ(channel(*test, 0).volume, 40);
    EXPECT_EQ(channel(*test, 0).pan, 200);
    run_ticks(*test, 6);
    run_tick(*test);  // row 2: keeps volume and pan, new period, restarts the sample
    EXPECT_EQ(channel(*test, 0).volume, 16);
    EXPECT_EQ(channel(*test, 0).pan, 16);
    EXPECT_EQ(channel(*test, 0).period, 3840);
    EXPECT_TRUE(channel(*test, 0).update_flags & UPDATE_TRIGGER);
    run_ticks(*test, 5);
    run_tick(*test);  // row 3
    EXPECT_EQ(channel(*test, 0).volume, 40);
    EXPECT_EQ(channel(*test, 0).pan, 200);
}

TEST(PlayerRows, InstrumentWithoutNoteResetsWithoutRestarting) {
    auto test = make_song(1, {2}, {0});
    SampleShape sample_shape;
    sample_shape.volume = 50;
    const uint8_t inst = add_instrument(*test, sample_shape);
    put(*test, 0, 0, 0, C4, inst, 0x20);
    put(*test, 0, 1, 0, 0, inst);
    start(*test);
    run_ticks(*test, 6);
    EXPECT_EQ(channel(*test, 0).volume, 16);
    MixerVoice* voice = channel(*test, 0).voice;
    voice->position = 77;  // as if the mixer had played on
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).volume, 50);
    EXPECT_FALSE(channel(*test, 0).update_flags & UPDATE_TRIGGER);
    EXPECT_EQ(channel(*test, 0).voice, voice);
    EXPECT_EQ(voice->position, 77);
}

TEST(PlayerRows, InstrumentBeyondTheSongPlaysNothing) {
    auto test = make_song(1, {1}, {0});
    add_instrument(*test);
    put(*test, 0, 0, 0, C4, 5);
    start(*test);
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).instrument, 4);
    EXPECT_EQ(channel(*test, 0).voice->sample, &empty_sample);
    EXPECT_EQ(channel(*test, 0).sample, nullptr);  // the empty instrument is not recorded
    EXPECT_EQ(channel(*test, 0).voice_volume, 0);
}

TEST(PlayerRows, SampleMapChoosesTheSampleAndMissingSlotsAreEmpty) {
    auto test = make_song(1, {3}, {0});
    const uint8_t inst = add_instrument(*test);
    Instrument& instrument_record = instrument(*test, inst);
    instrument_record.sample_map[60] = 1;   // slot holding empty_sample
    instrument_record.sample_map[61] = 16;  // beyond the slots
    put(*test, 0, 0, 0, C4, inst);
    put(*test, 0, 1, 0, 61, inst);
    put(*test, 0, 2, 0, 62, inst);
    start(*test);
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).voice->sample, &sample_of(*test, inst));
    run_ticks(*test, 6);
    EXPECT_EQ(channel(*test, 0).voice->sample, &empty_sample);
    run_ticks(*test, 6);
    EXPECT_EQ(channel(*test, 0).voice->sample, &empty_sample);
    EXPECT_EQ(channel(*test, 0).note, 61);
}

TEST(PlayerRows, TonePortamentoRowKeepsInstrumentAndNote) {
    struct Case {
        const char* name;
        uint8_t volume;
        uint8_t effect;
        uint8_t parameter;
    };
    // clang-format off
    const Case cases[] = {{"3xx", 0, 0x03, 0x10}, {"5xy", 0, 0x05, 0x01}, {"volume Fx", 0xF2, 0, 0},
                          {"volume F0", 0xF0, 0, 0}};
    // clang-format on
    for (const Case& c : cases) {
        auto test = make_song(1, {2}, {0});
        const uint8_t first = add_instrument(*test);
        const uint8_t second = add_instrument(*test, {.volume = 20});
        put(*test, 0, 0, 0, C4, first, 0x20);
        put(*test, 0, 1, 0, C5, second, c.volume, c.effect, c.parameter);
        start(*test);
        run_ticks(*test, 7);
        const MusicChannel& ch = channel(*test, 0);
        EXPECT_EQ(ch.instrument, 0) << c.name;
        EXPECT_EQ(ch.note, 48) << c.name;
        EXPECT_EQ(ch.period, 4608) << c.name;
        EXPECT_EQ(ch.porta_target, 3840) << c.name;
        EXPECT_EQ(ch.note_period, 3840) << c.name;
        EXPECT_FALSE(ch.update_flags & UPDATE_TRIGGER) << c.name;
        EXPECT_EQ(ch.sample, &sample_of(*test, first)) << c.name;
        // The instrument byte still resets the state, from the channel's current sample: volume
        // 16 from row 0 goes back to that sample's 64.
        EXPECT_EQ(ch.volume, 64) << c.name;
    }
}

TEST(PlayerRows, RealNoteAddsRelativeNoteAndWraps) {
    struct Case {
        uint8_t note;
        int8_t relative;
        int real_note;
        int linear_period;
    };
    // clang-format off
    const Case cases[] = {{49, 12, 60, 3840}, {49, -12, 36, 5376}, {1, -2, 254, 7680 - 254 * 64},
                          {96, 0, 95, 7680 - 95 * 64}};
    // clang-format on
    for (const Case& c : cases) {
        auto test = make_song(1, {1}, {0});
        const uint8_t inst = add_instrument(*test, {.relative_note = c.relative});
        put(*test, 0, 0, 0, c.note, inst);
        start(*test);
        run_tick(*test);
        EXPECT_EQ(channel(*test, 0).real_note, c.real_note) << int(c.note);
        EXPECT_EQ(channel(*test, 0).period, c.linear_period) << int(c.note);
    }
}

TEST(PlayerRows, NotePeriodUsesTheSampleFinetune) {
    struct Case {
        bool linear;
        int8_t finetune;
        int period;
    };
    const Case cases[] = {{true, 7, 4605}, {true, -7, 4611}, {false, 64, 1664}, {false, -64, 1762}};
    for (const Case& c : cases) {
        auto test = make_song(1, {1}, {0}, c.linear);
        const uint8_t inst = add_instrument(*test, {.finetune = c.finetune});
        put(*test, 0, 0, 0, C4, inst);
        start(*test);
        run_tick(*test);
        EXPECT_EQ(channel(*test, 0).period, c.period) << int(c.finetune);
    }
}

// Note values 97..254 never come from a loaded file; they are not notes and never reach the
// 96-entry sample map.
TEST(PlayerRows, NoteValuesAbove96AreIgnored) {
    for (int note : {97, 120, 254}) {
        auto test = make_song(1, {2}, {0});
        const uint8_t inst = add_instrument(*test);
        put(*test, 0, 0, 0, C4, inst);
        put(*test, 0, 1, 0, static_cast<uint8_t>(note), inst);
        start(*test);
        run_ticks(*test, 7);
        EXPECT_EQ(channel(*test, 0).note, 48) << note;
        EXPECT_EQ(channel(*test, 0).period, 4608) << note;
        EXPECT_FALSE(channel(*test, 0).update_flags & UPDATE_TRIGGER) << note;
        EXPECT_FALSE(channel(*test, 0).keyed_off) << note;
    }
}

// Effect numbers beyond the ones the player knows (XM's 0..35 and those of other formats after
// them) do nothing: the channel ends up exactly as with an empty effect.
TEST(PlayerRows, UnknownEffectNumbersDoNothing) {
    auto reference = make_song(1, {2}, {0});
    add_instrument(*reference);
    put(*reference, 0, 0, 0, C4, 1, 0x30);
    put(*reference, 0, 1, 0, 0, 0, 0, 0x00, 0x00);
    start(*reference);
    run_ticks(*reference, 12);
    for (int effect : {CELL_EFFECT_PORTA_UP_FINE + 1, 100, 255}) {
        auto test = make_song(1, {2}, {0});
        add_instrument(*test);
        put(*test, 0, 0, 0, C4, 1, 0x30);
        put(*test, 0, 1, 0, 0, 0, 0, static_cast<uint8_t>(effect), 0x37);
        start(*test);
        run_ticks(*test, 12);
        MusicChannel seen = channel(*test, 0);
        MusicChannel expected = channel(*reference, 0);
        seen.last_effect = expected.last_effect = 0;
        seen.voice = expected.voice = nullptr;
        seen.sample = expected.sample = nullptr;
        EXPECT_EQ(std::memcmp(&seen, &expected, sizeof seen), 0) << effect;
        EXPECT_EQ(test->player.speed, 6);
        EXPECT_EQ(test->player.global_volume, 64);
    }
}

TEST(PlayerRows, SampleOffsetWaitsInTheVoiceForTheNextNoteOnly) {
    auto test = make_song(1, {4}, {0});
    const uint8_t inst = add_instrument(*test, {.length = 2000});
    put(*test, 0, 0, 0, C4, inst);
    put(*test, 0, 1, 0, 0, 0, 0, 0x09, 0x03);  // no note: the offset waits
    put(*test, 0, 2, 0, C4);
    put(*test, 0, 3, 0, C4);
    start(*test);
    run_ticks(*test, 7);
    EXPECT_EQ(channel(*test, 0).start_offset, 768);
    EXPECT_EQ(channel(*test, 0).voice->position, 0);
    run_ticks(*test, 6);
    EXPECT_EQ(channel(*test, 0).voice->position, 768);
    EXPECT_EQ(channel(*test, 0).start_offset, 0);
    run_ticks(*test, 6);
    EXPECT_EQ(channel(*test, 0).voice->position, 0);
}

TEST(PlayerRows, SampleOffsetMemoryAndLoopEnd) {
    // A looped sample ends at its loop end: an offset there rewinds instead of starting.
    auto test = make_song(1, {3}, {0});
    const uint8_t inst = add_instrument(
        *test, {.length = 1000, .loop_mode = LOOP_FORWARD, .loop_start = 0, .loop_length = 512});
    put(*test, 0, 0, 0, C4, inst, 0, 0x09, 0x01);
    put(*test, 0, 1, 0, C4, 0, 0, 0x09, 0x00);  // memory: 256 again
    put(*test, 0, 2, 0, C4, 0, 0, 0x09, 0x02);  // 512: at the loop end
    start(*test);
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).voice->position, 256);
    run_ticks(*test, 6);
    EXPECT_EQ(channel(*test, 0).voice->position, 256);
    MixerVoice* playing = channel(*test, 0).voice;
    playing->position = 400;
    playing->position_fraction = 12345;
    run_ticks(*test, 6);
    EXPECT_EQ(channel(*test, 0).voice, playing);  // no note start, so no hand-over
    EXPECT_EQ(playing->position, 0);
    EXPECT_EQ(playing->position_fraction, 0u);
    EXPECT_EQ(playing->sample, &sample_of(*test, inst));
    EXPECT_TRUE(channel(*test, 0).update_flags & UPDATE_REWIND);
}

TEST(PlayerRows, SetFinetuneChangesTheSampleForTheNextNote) {
    auto test = make_song(1, {3}, {0});
    const uint8_t inst = add_instrument(*test);
    put(*test, 0, 0, 0, C4, inst, 0, 0x0E, 0x5E);
    put(*test, 0, 1, 0, C4);
    start(*test);
    run_tick(*test);
    EXPECT_EQ(channel(*test, 0).period, 4608);  // this row's note was already computed
    run_ticks(*test, 6);
    EXPECT_EQ(channel(*test, 0).period, 4608 - 7);
    EXPECT_EQ(sample_of(*test, inst).finetune, 0);  // the loaded module is left as it was
}

TEST(PlayerRows, SetFinetuneHoldsForEveryChannelUntilThePlaybackReset) {
    auto test = make_song(2, {2}, {0});
    const uint8_t inst = add_instrument(*test);
    put(*test, 0, 0, 0, C4, inst);
    put(*test, 0, 1, 0, C4, inst, 0, 0x0E, 0x5E);
    put(*test, 0, 1, 1, C4, inst);  // a later channel of the same row, the same sample
    for (int play = 0; play < 2; ++play) {
        start(*test);
        run_tick(*test);
        EXPECT_EQ(channel(*test, 0).period, 4608) << "play " << play;  // the sample's own finetune
        run_ticks(*test, 6);
        EXPECT_EQ(channel(*test, 0).period, 4608) << "play " << play;
        EXPECT_EQ(channel(*test, 1).period, 4608 - 7) << "play " << play;
    }
}

TEST(PlayerRows, SetFinetuneLeavesTheSharedEmptySampleAlone) {
    auto test = make_song(1, {1}, {0});
    add_instrument(*test);
    put(*test, 0, 0, 0, C4, 9, 0, 0x0E, 0x57);  // instrument 9 does not exist
    start(*test);
    run_tick(*test);
    EXPECT_EQ(empty_sample.finetune, 0);
    for (const auto& slots : test->player.finetune_override) {
        for (const int16_t finetune : slots) ASSERT_EQ(finetune, OWN_FINETUNE);
    }
}

TEST(PlayerRows, GlobalVolumeSlideInTwoChannelsSlidesTwice) {
    auto test = make_song(2, {1}, {0});
    add_instrument(*test);
    put(*test, 0, 0, 0, C4, 1, 0, 0x11, 0x02);
    put(*test, 0, 0, 1, C4, 1, 0, 0x11, 0x00);  // uses the song's memory
    start(*test);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        run_tick(*test);
        seen.push_back(test->player.global_volume);
    }
    EXPECT_EQ(seen, (std::vector<int>{64, 60, 56, 52}));
}

TEST(PlayerRows, ArpeggioCycleGoesOnThroughPatternDelay) {
    auto test = make_song(2, {2}, {0});
    add_instrument(*test);
    put(*test, 0, 0, 0, C4, 1, 0, 0x00, 0x37);
    put_effect(*test, 0, 0, 1, 0x0E, 0xE1);
    start(*test);
    std::vector<int> seen;
    for (int i = 0; i < 12; ++i) {
        run_tick(*test);
        seen.push_back(channel(*test, 0).period_delta);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 192, 448, 0, 192, 448, 0, 192, 448, 0, 192, 448}));
    run_tick(*test);
    EXPECT_EQ(test->player.row, 1);
}

TEST(PlayerRows, KeyOffKeepsTheNoteReleasedUntilAnInstrumentResets) {
    auto test = make_song(1, {3}, {0});
    const uint8_t inst = add_instrument(*test);
    instrument(*test, inst).volume_envelope_type = ENVELOPE_ON;
    set_envelope(instrument(*test, inst).volume_envelope,
                 instrument(*test, inst).volume_point_count, {{0, 64}, {100, 64}});
    put(*test, 0, 0, 0, C4, inst, 0, 0x14, 0x00);
    put(*test, 0, 1, 0, C5);
    put(*test, 0, 2, 0, C5, inst);
    start(*test);
    run_tick(*test);
    EXPECT_TRUE(channel(*test, 0).keyed_off);
    // With an envelope, key-off releases only the sustain.
    EXPECT_EQ(channel(*test, 0).vol_env_value, 64);
    run_ticks(*test, 6);
    EXPECT_TRUE(channel(*test, 0).keyed_off);
    run_ticks(*test, 6);
    EXPECT_FALSE(channel(*test, 0).keyed_off);
    EXPECT_EQ(channel(*test, 0).fadeout_volume, FULL_FADEOUT);
}

// While a note waits for its delay tick, the running envelopes advance but neither their volume
// nor their panning reaches the voice; only the frequency does.
TEST(PlayerRows, NoteDelayHoldsBackEnvelopeUpdates) {
    auto test = make_song(1, {2}, {0});
    const uint8_t inst = add_instrument(*test);
    Instrument& record = instrument(*test, inst);
    set_envelope(record.volume_envelope, record.volume_point_count, {{0, 64}, {100, 0}});
    set_envelope(record.panning_envelope, record.panning_point_count, {{0, 32}, {100, 0}});
    record.volume_envelope_type = ENVELOPE_ON;
    record.panning_envelope_type = ENVELOPE_ON;
    put(*test, 0, 0, 0, C4, inst);
    put(*test, 0, 1, 0, C5, 0, 0, 0x0E, 0xD3);
    start(*test);
    run_ticks(*test, 6);
    std::vector<int> flags;
    std::vector<int> gains;
    for (int i = 0; i < 6; ++i) {
        run_tick(*test);
        flags.push_back(channel(*test, 0).update_flags &
                        (UPDATE_VOLUME | UPDATE_PAN | UPDATE_TRIGGER | UPDATE_FREQUENCY));
        gains.push_back(channel(*test, 0).voice_volume);
    }
    const int all = UPDATE_VOLUME | UPDATE_PAN | UPDATE_TRIGGER | UPDATE_FREQUENCY;
    EXPECT_EQ(flags, (std::vector<int>{UPDATE_FREQUENCY, UPDATE_FREQUENCY, UPDATE_FREQUENCY, all,
                                       UPDATE_FREQUENCY, UPDATE_FREQUENCY}));
    EXPECT_EQ(gains[4], gains[3]);
    EXPECT_EQ(gains[5], gains[3]);
    EXPECT_EQ(gains[0], gains[2]);
    EXPECT_EQ(channel(*test, 0).vol_env_value, 63);  // restarted on tick 3, two steps since
}

}  // namespace
