// SPDX-License-Identifier: MIT
// The XM reader on small modules built in the test: the data model it builds from well-formed
// files, sample conversion and guard entries, the fill hook, and missing or empty patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/xm_loader.h"
#include "song_test_support.h"

namespace {

using namespace song_test;

TEST(SongLoader, HeaderFieldsAndInstrumentOfASmallModule) {
    XmModule m = small_module();
    m.song_length = 2;
    m.restart = 1;
    m.speed = 12;
    m.bpm = 108;
    m.flags = 1;
    m.patterns.push_back(empty_pattern(8, 2));
    m.orders[0] = 1;
    m.orders[1] = 0;
    m.instruments[0].bytes[2] = 1;   // volume sustain point
    m.instruments[0].bytes[8] = 3;   // volume envelope on + sustain
    m.instruments[0].bytes[9] = 1;   // panning envelope on
    m.instruments[0].bytes[10] = 2;  // vibrato type
    m.instruments[0].bytes[13] = 9;  // vibrato rate
    m.instruments[0].map_value = 0;
    std::string error;
    SongPtr song(load_bytes(build_xm(m), &error));
    ASSERT_TRUE(song) << error;
    EXPECT_STREQ(song->name, "test module");
    EXPECT_EQ(song->song_length, 2);
    EXPECT_EQ(song->restart_position, 1);
    EXPECT_EQ(song->channel_count, 2);
    EXPECT_EQ(song->default_speed, 12);
    EXPECT_EQ(song->default_bpm, 108);
    EXPECT_EQ(song->flags, SONG_FLAG_LINEAR);
    EXPECT_EQ(song->used_pattern_count, 2);
    EXPECT_EQ(song->pattern_count, 2);
    EXPECT_EQ(song->patterns[1].row_count, 8);
    EXPECT_EQ(song->initial_global_volume, 64);
    EXPECT_EQ(song->instrument_count, 1);
    const Instrument& in = song->instruments[0];
    EXPECT_EQ(in.sample_count, 1);
    EXPECT_EQ(in.fadeout, 600);  // doubled
    EXPECT_EQ(in.volume_point_count, 3);
    EXPECT_EQ(in.volume_envelope[1].x, 10);
    EXPECT_EQ(in.volume_envelope[1].y, 32);
    EXPECT_EQ(in.volume_envelope[12].x, 0);
    EXPECT_EQ(in.volume_sustain_point, 1);
    EXPECT_EQ(in.volume_envelope_type, 3);
    EXPECT_EQ(in.panning_envelope[1].y, 48);
    EXPECT_EQ(in.panning_envelope_type, 1);
    EXPECT_EQ(in.vibrato_type, 2);
    EXPECT_EQ(in.vibrato_rate, 9);
    for (int j = 1; j < 16; ++j) EXPECT_EQ(in.samples[j], nullptr);
    expect_song_is_safe(*song, "small module");
}

TEST(SongLoader, FadeoutDoublesAsA16BitShift) {
    XmModule m = small_module();
    m.instruments[0].fadeout = 0x8001;
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->instruments[0].fadeout, 0x0002);
}

// Whether an envelope of fewer than two points plays is the player's rule (envelope_on), so the
// loader keeps the type and the point count as the file has them.
TEST(SongLoader, EnvelopeWithFewerThanTwoPointsKeepsItsTypeAndCount) {
    XmModule m = small_module();
    m.instruments[0].volume_points = {{0, 64}};
    m.instruments[0].panning_points = {};
    m.instruments[0].bytes[8] = 5;
    m.instruments[0].bytes[9] = 1;
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->instruments[0].volume_envelope_type, 5);
    EXPECT_EQ(song->instruments[0].volume_point_count, 1);
    EXPECT_EQ(song->instruments[0].panning_envelope_type, 1);
    EXPECT_EQ(song->instruments[0].panning_point_count, 0);
}

TEST(SongLoader, EightBitDeltasBecomeHighBytes) {
    XmModule m = small_module();
    XmSample s;
    s.length_bytes = 3;
    s.data = {0x01, 0x01, 0xFE};
    m.instruments[0].samples = {s};
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    const Sample& loaded = *song->instruments[0].samples[0];
    EXPECT_EQ(loaded.length, 3u);
    EXPECT_EQ(loaded.bits, 16);
    EXPECT_EQ(loaded.loop_mode, LOOP_NONE);
    EXPECT_EQ(loaded.loop_start, 0u);
    EXPECT_EQ(loaded.loop_length, 3u);
    const std::vector<int16_t> expected = {256, 512, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(loaded.data, expected);
}

TEST(SongLoader, SixteenBitLengthIsHalvedAndTheNextInstrumentFollowsItsBytes) {
    XmModule m = small_module();
    std::vector<int16_t> values(500);
    for (int k = 0; k < 500; ++k) values[k] = static_cast<int16_t>(k * 37 - 9000);
    m.instruments[0].samples = {sample16(values)};
    XmInstrument second = small_module().instruments[0];
    second.fadeout = 7;
    m.instruments.push_back(second);
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    const Sample& s = *song->instruments[0].samples[0];
    ASSERT_EQ(s.length, 500u);
    for (int k = 0; k < 500; ++k) ASSERT_EQ(s.data[k], values[k]) << k;
    EXPECT_EQ(song->instruments[1].fadeout, 14);
    EXPECT_EQ(song->instruments[1].samples[0]->data[2], 300);
}

struct LoopCase {
    const char* name;
    uint8_t type;
    uint32_t loop_start, loop_length;  // frames, as stored (times 2 in bytes)
    uint8_t mode;
    uint32_t start, length;  // frames, as loaded
    int guard_index;         // entry that holds the guard, -1 none
    int16_t guard;
};

class SongLoaderLoop : public ::testing::TestWithParam<LoopCase> {};

// Six entries 100..600. Loop modes, the both-bits case, zero-length loops, loops cut at the end,
// and the guard entry after the loop.
TEST_P(SongLoaderLoop, ModeBoundsAndGuard) {
    const LoopCase& c = GetParam();
    XmModule m = small_module();
    m.instruments[0].samples = {
        sample16({100, 200, 300, 400, 500, 600}, c.type, c.loop_start, c.loop_length)};
    std::string error;
    SongPtr song(load_bytes(build_xm(m), &error));
    ASSERT_TRUE(song) << error;
    const Sample& s = *song->instruments[0].samples[0];
    EXPECT_EQ(s.loop_mode, c.mode);
    EXPECT_EQ(s.loop_start, c.start);
    EXPECT_EQ(s.loop_length, c.length);
    std::vector<int16_t> expected = {100, 200, 300, 400, 500, 600, 0, 0, 0, 0, 0, 0, 0, 0};
    if (c.guard_index >= 0) expected[static_cast<size_t>(c.guard_index)] = c.guard;
    EXPECT_EQ(s.data, expected);
}

INSTANTIATE_TEST_SUITE_P(
    SongLoader, SongLoaderLoop,
    ::testing::Values(
        LoopCase{"forward_inside", 0x01, 1, 3, LOOP_FORWARD, 1, 3, 4, 200},
        LoopCase{"forward_to_end", 0x01, 2, 4, LOOP_FORWARD, 2, 4, 6, 300},
        LoopCase{"pingpong_inside", 0x02, 1, 3, LOOP_PINGPONG, 1, 3, 4, 400},
        LoopCase{"both_bits_is_pingpong", 0x03, 0, 6, LOOP_PINGPONG, 0, 6, 6, 600},
        LoopCase{"zero_length_loop_is_none", 0x01, 2, 0, LOOP_NONE, 0, 6, -1, 0},
        LoopCase{"no_loop_bits_ignore_loop_fields", 0x00, 2, 3, LOOP_NONE, 0, 6, -1, 0},
        LoopCase{"loop_past_end_is_cut", 0x01, 4, 10, LOOP_FORWARD, 4, 2, 6, 500},
        LoopCase{"loop_starting_past_end_is_none", 0x02, 9, 3, LOOP_NONE, 0, 6, -1, 0},
        LoopCase{"huge_loop_length_is_cut", 0x01, 1, 0x7FFFFFFF, LOOP_FORWARD, 1, 5, 6, 200}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(SongLoader, CellsDecodeWithKeyOffInstrumentLimitsAndDroppedNotes) {
    XmModule m = small_module();
    XmPattern p;
    p.rows = 3;
    // Row 0: a plain cell (note 49, instrument 1, volume 0x40, effect 0x0A, parameter 0x0F) and a
    //        masked key off. Row 1: instrument 200 (dropped) and 128 (kept). Row 2: note 98 (beyond
    //        the keyboard, dropped) with effect only, and an empty cell.
    // clang-format off
    p.packed = {49, 1, 0x40, 0x0A, 0x0F,  0x81, 97,
                0x82, 200,  0x82, 128,
                0x89, 98, 0x0C,  0x80};
    // clang-format on
    m.patterns = {p};
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    const std::vector<NoteCell>& c = song->patterns[0].cells;
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].note, 49);
    EXPECT_EQ(c[0].instrument, 1);
    EXPECT_EQ(c[0].volume, 0x40);
    EXPECT_EQ(c[0].effect, 0x0A);
    EXPECT_EQ(c[0].parameter, 0x0F);
    EXPECT_EQ(c[1].note, KEY_OFF);
    EXPECT_EQ(c[2].instrument, 0);
    EXPECT_EQ(c[3].instrument, 128);
    EXPECT_EQ(c[4].note, 0);
    EXPECT_EQ(c[4].effect, 0x0C);
    EXPECT_EQ(c[5].note, 0);
}

TEST(SongLoader, PackedSizeZeroLeavesEmptyCellsAndKeepsRowCount) {
    XmModule m = small_module();
    XmPattern p;
    p.rows = 17;
    m.patterns = {p};
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patterns[0].row_count, 17);
    ASSERT_EQ(song->patterns[0].cells.size(), 34u);
    for (const NoteCell& cell : song->patterns[0].cells) EXPECT_EQ(cell.note, 0);
    EXPECT_EQ(song->instruments[0].samples[0]->length, 6u);  // the instrument is found after it
}

TEST(SongLoader, OrdersNamingMissingPatternsGetEmpty64RowPatterns) {
    XmModule m = small_module();
    m.patterns.clear();
    for (int i = 0; i < 8; ++i) m.patterns.push_back(empty_pattern(4, 2));
    m.song_length = 3;
    m.orders[0] = 0;
    m.orders[1] = 9;
    m.orders[2] = 3;
    m.orders[3] = 200;  // beyond the song length: not counted
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->used_pattern_count, 10);
    EXPECT_EQ(song->pattern_count, 10);
    for (int i : {8, 9}) {
        EXPECT_EQ(song->patterns[i].row_count, 64);
        EXPECT_EQ(song->patterns[i].cells.size(), 128u);
    }
    EXPECT_EQ(song->patterns[7].row_count, 4);
}

TEST(SongLoader, SongLengthZeroUsesNoPattern) {
    XmModule m = small_module();
    m.song_length = 0;
    m.orders[0] = 5;
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->used_pattern_count, 0);
    EXPECT_EQ(song->pattern_count, 1);
}

TEST(SongLoader, InstrumentWithoutSamplesSkipsToItsHeaderEnd) {
    XmModule m = small_module();
    XmInstrument empty;
    empty.header_size = 40;  // 29 standard bytes and 11 more, which the reader skips
    empty.sample_count = 0;
    m.instruments.insert(m.instruments.begin(), empty);
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->instruments[0].sample_count, 0);
    for (const auto& s : song->instruments[0].samples) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(song->instruments[1].sample_count, 1);
    EXPECT_EQ(song->instruments[1].fadeout, 600);
    EXPECT_EQ(song->instruments[1].samples[0]->data[0], 100);
}

TEST(SongLoader, SeventeenSamplesFailTheLoadAndReleaseThePartlyBuiltSong) {
    XmModule m = small_module();
    XmInstrument big = m.instruments[0];
    big.sample_count = 17;
    m.instruments.push_back(big);
    std::string error;
    EXPECT_EQ(load_bytes(build_xm(m), &error), nullptr);
    EXPECT_EQ(error, "test.xm: instrument 2 has 17 samples (at most 16)");
}

struct FillCall {
    int32_t byte_count;
    int bits, instrument, sample;
};

struct FillLog {
    std::vector<FillCall> calls;
};

// Writes 16-bit values 1000 + k (or signed bytes k + 1) so that a missed delta decode is visible.
void logging_fill(void* context, uint8_t* destination, int32_t byte_count, int bits, int instrument,
                  int sample) {
    static_cast<FillLog*>(context)->calls.push_back({byte_count, bits, instrument, sample});
    if (bits == 16) {
        for (int32_t k = 0; k < byte_count / 2; ++k) {
            const auto v = static_cast<uint16_t>(1000 + k);
            destination[2 * k] = static_cast<uint8_t>(v & 0xFF);
            destination[2 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
    } else {
        for (int32_t k = 0; k < byte_count; ++k) destination[k] = static_cast<uint8_t>(k + 1);
    }
}

TEST(SongLoader, FillHookSeesEachNonEmptySampleOnceInOrderAndIsNotDeltaDecoded) {
    XmModule m = small_module();
    XmSample empty16 = sample16({});
    XmSample eight;
    eight.length_bytes = 4;
    eight.data = {9, 9, 9, 9};
    // Instrument 1: a forward-looped 16-bit sample, an empty one, an 8-bit one.
    m.instruments[0].samples = {sample16({5, 5, 5, 5, 5, 5}, 0x01, 1, 2), empty16, eight};
    // Instrument 2: no samples. Instrument 3: one ping-pong 16-bit sample.
    XmInstrument none;
    none.sample_count = 0;
    XmInstrument third = small_module().instruments[0];
    third.samples = {sample16({7, 7, 7}, 0x02, 0, 3)};
    m.instruments.push_back(none);
    m.instruments.push_back(third);
    FillLog log;
    std::string error;
    SongPtr song(load_bytes(build_xm(m), &error, logging_fill, &log));
    ASSERT_TRUE(song) << error;
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[0].byte_count, 12);
    EXPECT_EQ(log.calls[0].bits, 16);
    EXPECT_EQ(log.calls[0].instrument, 0);
    EXPECT_EQ(log.calls[0].sample, 0);
    EXPECT_EQ(log.calls[1].byte_count, 4);
    EXPECT_EQ(log.calls[1].bits, 8);
    EXPECT_EQ(log.calls[1].sample, 2);
    EXPECT_EQ(log.calls[2].instrument, 2);
    EXPECT_EQ(log.calls[2].sample, 0);

    const Sample& looped = *song->instruments[0].samples[0];
    const std::vector<int16_t> plain = {1000, 1001, 1002, 1001, 1004, 1005, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(looped.data, plain);  // entry 3 is the guard: a copy of the loop start
    const Sample& bytes = *song->instruments[0].samples[2];
    EXPECT_EQ(bytes.data[0], 256);
    EXPECT_EQ(bytes.data[3], 1024);
    EXPECT_EQ(bytes.bits, 16);
    EXPECT_TRUE(song->instruments[0].samples[1]->data.empty());
    const Sample& pingpong = *song->instruments[2].samples[0];
    EXPECT_EQ(pingpong.data[3], 1002);  // guard: a copy of the loop's last entry
}

TEST(SongLoader, DeltaDecodingWrapsModulo65536) {
    XmModule m = small_module();
    XmSample s;
    s.type = 0x10;
    s.length_bytes = 6;
    s.data = {0xFF, 0x7F, 0x02, 0x00, 0x00, 0x80};  // +32767, +2 (wraps), -32768
    m.instruments[0].samples = {s};
    SongPtr song(load_bytes(build_xm(m)));
    ASSERT_TRUE(song);
    const Sample& loaded = *song->instruments[0].samples[0];
    EXPECT_EQ(loaded.data[0], 32767);
    EXPECT_EQ(loaded.data[1], -32767);
    EXPECT_EQ(loaded.data[2], 1);
}

}  // namespace
