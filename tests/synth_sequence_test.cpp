// SPDX-License-Identifier: MIT
// The offline note sequencer, slot copy and slot mix.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/patch_set_builder.h"
#include "tests/synth_op_test_util.h"

namespace {

using op_test::OpFixture;
using op_test::single_op;

// One tick per row at tempo 250: 2646000 / (250 * 24) = 441 samples per row.
constexpr int TICKS = 1;
constexpr int TEMPO = 250;
constexpr int ROW = 441;
constexpr int RAMP_LENGTH = 1000;
constexpr double HALF = 50 / 99.0;  // the level of volume byte 51

// The source hit in slot 2: a ramp (p + 1) / 1000, so every read position shows in the output.
// Linear interpolation of a ramp is exact, and reads outside the slot are silent.
double ramp(double p) { return p < 0 || p > RAMP_LENGTH - 1 ? 0 : (p + 1) / 1000; }

std::vector<double> ramp_slot() {
    std::vector<double> v(RAMP_LENGTH);
    for (int k = 0; k < RAMP_LENGTH; ++k) v[k] = ramp(k);
    return v;
}

struct SequenceCase {
    const char* name;
    std::vector<std::string> rows;  // one channel
    std::function<double(int i)> expected;
};

double row_fraction(int i) { return (i % ROW) / static_cast<double>(ROW); }

// clang-format off
const SequenceCase SEQUENCE_CASES[] = {
    {"volume_byte_0_plays_at_full_level", {"C-4 2 .."}, [](int i) { return ramp(i); }},
    {"volume_byte_1_is_silent", {"C-4 2 01"}, [](int) { return 0.0; }},
    {"volume_byte_100_is_full_level", {"C-4 2 100"}, [](int i) { return ramp(i); }},
    {"volume_byte_51_is_half_level", {"C-4 2 51"}, [](int i) { return HALF * ramp(i); }},
    {"note_60_plays_twice_as_fast", {"C-5 2 .."}, [](int i) { return ramp(2.0 * i); }},
    {"note_36_plays_half_as_fast", {"C-3 2 .."}, [](int i) { return ramp(0.5 * i); }},
    {"silence_event_fades_the_note_out_across_its_row",
     {"C-4 2 ..", "--- . 01", "--- . .."},
     [](int i) { return i < ROW ? (1 - row_fraction(i)) * ramp(i) : 0.0; }},
    {"next_note_fades_the_current_one_and_restarts_at_zero",
     {"C-4 2 ..", "C-4 2 51"},
     [](int i) {
         return i < ROW ? (1 - row_fraction(i)) * ramp(i) : HALF * ramp(i - ROW);
     }},
    {"volume_change_glides_and_the_note_plays_on",
     {"C-4 2 ..", "--- . 51"},
     [](int i) {
         const double f = row_fraction(i);
         return i < ROW ? ((1 - f) + f * HALF) * ramp(i) : HALF * ramp(i);
     }},
    {"empty_rows_keep_the_level", {"C-4 2 51", "--- . ..", "--- . .."},
     [](int i) { return HALF * ramp(i); }},
    {"exhausted_source_reads_silence", {"C-4 2 ..", "--- . ..", "--- . .."},
     [](int i) { return ramp(i); }},  // 1323 samples, the ramp ends at 1000
    {"note_with_slot_0_silences_the_channel",
     {"C-4 2 ..", "C-4 . ..", "--- . 100"},
     [](int i) { return i < ROW ? (1 - row_fraction(i)) * ramp(i) : 0.0; }},
    {"row_without_note_does_not_start_one", {"--- 2 100", "--- . .."}, [](int) { return 0.0; }},
};
// clang-format on

class SequenceRows : public OpFixture, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceRows, RenderTheChannelAsDecodedRowByRow) {
    const SequenceCase& c = GetParam();
    fill(2, ramp_slot());
    PatchSetBuilder b;
    std::vector<std::string_view> rows(c.rows.begin(), c.rows.end());
    // The builder takes an initializer list; rows are few, so spell out the sizes used here.
    switch (rows.size()) {
    case 1: b.sequence(7, 1, TICKS, TEMPO, {rows[0]}); break;
    case 2: b.sequence(7, 1, TICKS, TEMPO, {rows[0], rows[1]}); break;
    case 3: b.sequence(7, 1, TICKS, TEMPO, {rows[0], rows[1], rows[2]}); break;
    default: FAIL() << "unsupported row count";
    }
    render(b.take());
    ASSERT_EQ(slot(7).size(), rows.size() * ROW);
    for (int i = 0; i < static_cast<int>(slot(7).size()); ++i)
        ASSERT_NEAR(slot(7)[i], c.expected(i), 1e-12) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, SequenceRows, ::testing::ValuesIn(SEQUENCE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpFixture, SequenceChannelsAddUp) {
    fill(2, ramp_slot());
    fill(3, std::vector<double>(300, 0.5));
    PatchSetBuilder b;
    b.sequence(7, 3, TICKS, TEMPO, {"C-4 2 .. | C-5 3 51 | --- . .."});
    render(b.take());
    ASSERT_EQ(slot(7).size(), static_cast<size_t>(ROW));
    for (int i = 0; i < ROW; ++i) {
        const double second = 2 * i <= 299 ? 0.5 * HALF : 0.0;  // slot 3 at double speed
        ASSERT_NEAR(slot(7)[i], ramp(i) + second, 1e-12) << i;
    }
}

TEST_F(OpFixture, SequenceSixteenChannelsAllPlay) {
    fill(3, std::vector<double>(ROW, 0.5));
    std::string row;
    for (int c = 0; c < 16; ++c) row += std::string(c ? " | " : "") + "C-4 3 ..";
    PatchSetBuilder b;
    b.sequence(7, 16, TICKS, TEMPO, {row});
    render(b.take());
    ASSERT_EQ(slot(7).size(), static_cast<size_t>(ROW));
    EXPECT_DOUBLE_EQ(slot(7)[0], 8.0);  // not clamped
    EXPECT_DOUBLE_EQ(slot(7)[ROW - 1], 8.0);
}

TEST_F(OpFixture, SequenceRowsOfFractionalLengthChangeAtTheNextWholeSample) {
    // Tempo 240: 459.375 samples per row, so row 1 begins at sample 460.
    fill(2, ramp_slot());
    fill(3, std::vector<double>(500, 0.5));
    PatchSetBuilder b;
    b.sequence(7, 1, TICKS, 240, {"C-4 2 ..", "C-4 3 .."});
    render(b.take());
    ASSERT_EQ(slot(7).size(), 918u);  // trunc(2 * 459.375)
    EXPECT_NEAR(slot(7)[459], ramp(459) * (1 - 459 / 459.375), 1e-12);
    EXPECT_DOUBLE_EQ(slot(7)[460], 0.5);  // the new note at position 0, level 1
    EXPECT_DOUBLE_EQ(slot(7)[917], 0.5);
}

TEST_F(OpFixture, SequenceLeavesItsSourcesUnchanged) {
    fill(2, ramp_slot());
    PatchSetBuilder b;
    b.sequence(2, 1, TICKS, TEMPO, {"C-3 2 ..", "--- . .."});  // plays its own target slot
    render(b.take());
    ASSERT_EQ(slot(2).size(), 2u * ROW);
    for (int i = 0; i < 2 * ROW; ++i) ASSERT_NEAR(slot(2)[i], ramp(0.5 * i), 1e-12) << i;
}

// Hand-built OP_SEQUENCE streams: B0 channels, B1 rows, B2 ticks, the events, then the tempo.
PatchSetData raw_sequence(uint8_t slot, int channels, int rows, std::vector<uint8_t> events) {
    events.resize(static_cast<size_t>(channels) * rows * 5, 0);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(channels), static_cast<uint8_t>(rows),
                                  TICKS};
    bytes.insert(bytes.end(), events.begin(), events.end());
    return single_op(0x07, slot, {}, bytes, {TEMPO});
}

TEST_F(OpFixture, SequenceNoteNamingASlotOutsideTheBankIsSilent) {
    fill(2, ramp_slot());
    // Channel 0 names slot 25, channel 1 slot byte 200 (-56 as a signed byte), channel 2 slot 2.
    render(raw_sequence(7, 3, 1, {48, 25, 0, 0, 0, 48, 200, 0, 0, 0, 48, 2, 0, 0, 0}));
    ASSERT_EQ(slot(7).size(), static_cast<size_t>(ROW));
    for (int i = 0; i < ROW; ++i) ASSERT_NEAR(slot(7)[i], ramp(i), 1e-12) << i;
}

TEST_F(OpFixture, SequenceFillingTheWholeEventStoreReadsAnEmptyRowAfterIt) {
    // 16 channels x 100 rows x 5 bytes fill all 8000 bytes: the row after the last lies past the
    // store and reads as empty, so the last row's note keeps its level to the end.
    fill(3, std::vector<double>(2 * ROW, 0.5));
    std::vector<uint8_t> events(16 * 100 * 5, 0);
    const size_t last_row = 99 * 16 * 5;
    events[last_row] = 48;      // note
    events[last_row + 1] = 3;   // slot
    events[last_row + 2] = 51;  // volume: 50/99
    render(raw_sequence(7, 16, 100, events));
    ASSERT_EQ(slot(7).size(), 100u * ROW);
    for (int i = 99 * ROW; i < 100 * ROW; ++i) ASSERT_NEAR(slot(7)[i], 0.5 * HALF, 1e-12) << i;
}

// --- OP_COPY and OP_MIX --------------------------------------------------------------------

TEST_F(OpFixture, CopyDuplicatesASlotAndAnEmptySlotGivesAnEmptyResult) {
    fill(2, {0.1, -0.7, 3.0});
    fill(5, {1, 2, 3, 4});
    PatchSetBuilder b;
    b.copy(4, 2);
    b.copy(5, 9);  // slot 9 is empty
    render(b.take());
    EXPECT_EQ(slot(4), (std::vector<double>{0.1, -0.7, 3.0}));
    EXPECT_TRUE(slot(5).empty());
    EXPECT_EQ(slot(2), (std::vector<double>{0.1, -0.7, 3.0}));
}

TEST_F(OpFixture, MixWeighsItsSourcesAndShorterOnesEndInSilence) {
    fill(2, std::vector<double>(100, 0.5));
    fill(3, std::vector<double>(40, 0.25));
    fill(4, std::vector<double>(10, 9.0));  // not named: no weight reads it
    render(single_op(0x09, 6, {1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f},
                     {2, 3, 0, 0, 0, 0, 0, 2}));
    ASSERT_EQ(slot(6).size(), 100u);
    for (int i = 0; i < 100; ++i) {
        const double expected = 0.5 + (i < 40 ? 0.5 : 0.0) - 0.25;
        ASSERT_DOUBLE_EQ(slot(6)[i], expected) << i;
    }
}

TEST_F(OpFixture, MixIsNotClampedAndWithoutSourcesIsEmpty) {
    fill(2, std::vector<double>(5, 0.9));
    PatchSetData d = single_op(0x09, 6, std::vector<float>(8, 2.0f), {2, 2, 0, 0, 0, 0, 0, 0});
    render(d);
    EXPECT_EQ(slot(6), std::vector<double>(5, 0.9 * 2 + 0.9 * 2));
    render(single_op(0x09, 6, std::vector<float>(8, 1.0f), std::vector<uint8_t>(8, 0)));
    EXPECT_TRUE(slot(6).empty());
}

}  // namespace
