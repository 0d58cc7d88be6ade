// The patch-set format and the structure of the six built-in sets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/builtin_patch_sets.h"
#include "data/patch_set_builder.h"
#include "synth/op_data.h"

namespace {

struct Walked {
    StreamCursor cursor;
    std::vector<OpData> ops;
};

Walked walk(const PatchSetData& data) {
    Walked w;
    const PatchSet set = data.view();
    auto op = std::make_unique<OpData>();
    for (int n = 0; n < set.op_count; ++n) {
        read_op(set, n, w.cursor, *op);
        w.ops.push_back(*op);
    }
    return w;
}

struct SetSize {
    const char* name;
    const PatchSetData& (*set)();
    int ops;
    size_t floats;
    size_t bytes;
    size_t ints_read;
    size_t ints_stored;
};

void PrintTo(const SetSize& s, std::ostream* os) { *os << s.name; }

class BuiltinSetSizes : public ::testing::TestWithParam<SetSize> {};

TEST_P(BuiltinSetSizes, WalkingConsumesExactlyItsStreams) {
    const SetSize& s = GetParam();
    const PatchSetData& data = s.set();
    ASSERT_EQ(data.ops.size(), static_cast<size_t>(s.ops));
    ASSERT_EQ(data.slots.size(), static_cast<size_t>(s.ops));
    EXPECT_EQ(data.floats.size(), s.floats);
    EXPECT_EQ(data.bytes.size(), s.bytes);
    EXPECT_EQ(data.ints.size(), s.ints_stored);
    const Walked w = walk(data);
    EXPECT_EQ(w.cursor.floats, s.floats);
    EXPECT_EQ(w.cursor.bytes, s.bytes);
    EXPECT_EQ(w.cursor.ints, s.ints_read);
}

INSTANTIATE_TEST_SUITE_P(
    AllSets, BuiltinSetSizes,
    ::testing::Values(SetSize{"kit", patch_set_kit, 31, 291, 619, 2, 3},
                      SetSize{"tone", patch_set_tone, 4, 37, 6, 0, 0},
                      SetSize{"loop_fx", patch_set_loop_fx, 6, 55, 6, 0, 0},
                      SetSize{"phrase_1", patch_set_phrase_1, 1, 0, 778, 1, 1},
                      SetSize{"phrase_2", patch_set_phrase_2, 1, 0, 403, 1, 1},
                      SetSize{"phrase_3", patch_set_phrase_3, 1, 0, 878, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct ListedOp {
    uint8_t code;
    uint8_t slot;
    std::vector<int> bytes;  // B0.. as listed; empty where the op has none
};

void expect_listing(const PatchSetData& data, const std::vector<ListedOp>& listing) {
    const Walked w = walk(data);
    ASSERT_EQ(w.ops.size(), listing.size());
    for (size_t n = 0; n < listing.size(); ++n) {
        SCOPED_TRACE("op " + std::to_string(n));
        EXPECT_EQ(w.ops[n].code, listing[n].code);
        EXPECT_EQ(w.ops[n].target, listing[n].slot);
        for (size_t k = 0; k < listing[n].bytes.size(); ++k)
            EXPECT_EQ(w.ops[n].b[k], listing[n].bytes[k]) << "B" << k;
    }
}

TEST(BuiltinSets, KitHasTheListedOps) {
    expect_listing(patch_set_kit(),
                   {{0x00, 1, {1, 1, 0, 1}}, {0x4E, 1, {0, 4, 2, 2}}, {0x5E, 1, {0}},
                    {0x50, 1, {0, 5}},       {0x52, 1, {6}},          {0x54, 1, {}},
                    {0x00, 2, {0, 1, 0, 1}}, {0x82, 6, {24}},         {0x07, 7, {5, 16, 12}},
                    {0x07, 9, {2, 16, 6}},   {0x5E, 9, {1}},          {0x50, 9, {0, 8}},
                    {0x51, 9, {0, 6}},       {0x0F, 9, {}},           {0x00, 4, {1, 1, 1, 1}},
                    {0x4E, 4, {0, 4, 2, 2}}, {0x5E, 4, {1}},          {0x50, 4, {0, 4}},
                    {0x54, 4, {}},           {0x05, 8, {48}},         {0x59, 8, {1, 3, 2}},
                    {0x57, 8, {0, 4}},       {0x52, 8, {6}},          {0x57, 8, {0, 4}},
                    {0x5E, 8, {1}},          {0x0F, 8, {}},           {0x50, 8, {0, 4}},
                    {0x57, 4, {0, 2}},       {0x08, 11, {4}},         {0x59, 11, {0, 2, 2}},
                    {0x50, 1, {0, 4}}});
}

TEST(BuiltinSets, ToneLoopFxAndPhrasesHaveTheListedOps) {
    expect_listing(patch_set_tone(),
                   {{0x83, 14, {24}}, {0x59, 14, {0, 4, 2}}, {0x51, 14, {0, 4}}, {0x0F, 14, {}}});
    expect_listing(patch_set_loop_fx(), {{0x52, 7, {3}}, {0x5E, 7, {1}}, {0x50, 7, {0, 4}},
                                         {0x51, 7, {0, 4}}, {0x0F, 7, {}}, {0x54, 7, {}}});
    expect_listing(patch_set_phrase_1(), {{0x07, 7, {5, 31, 12}}});
    expect_listing(patch_set_phrase_2(), {{0x07, 7, {5, 16, 12}}});
    expect_listing(patch_set_phrase_3(), {{0x07, 7, {5, 35, 12}}});
}

TEST(BuiltinSets, KitStartsWithTheKickRowAndTheFirstPhraseRow) {
    const Walked w = walk(patch_set_kit());
    // The kick's first value is its duration: half a second, the 22050 samples of slot 1. Its
    // other values are sound design (the kick glides from 180 Hz towards 48 Hz).
    EXPECT_EQ(w.ops[0].p[0], 0.5);
    EXPECT_EQ(w.ops[0].p[1], static_cast<double>(180.0f));
    const int8_t first_row[] = {48, 6, 0, 0, 0, 60, 6, 12, 0, 0, 0, 0, 0, 0, 0,
                                72, 6, 56, 0, 0, 36, 2, 45, 0, 0};
    for (int k = 0; k < 25; ++k) EXPECT_EQ(w.ops[8].events[k], first_row[k]) << k;
    EXPECT_EQ(w.ops[8].tempo, 108);
    EXPECT_EQ(w.ops[9].tempo, 120);
}

// Every note event of the built-in sequences stays inside what the phrases may use.
TEST(BuiltinSets, SequenceEventsStayWithinTheirLimits) {
    for (const PatchSetData* data : {&patch_set_kit(), &patch_set_phrase_1(), &patch_set_phrase_2(),
                                     &patch_set_phrase_3()}) {
        for (const OpData& op : walk(*data).ops) {
            if (op.code != OP_SEQUENCE) continue;
            ASSERT_LE(op.b[0], 16);
            ASSERT_LE(op.b[0] * (op.b[1] + 1), 1600);
            for (int e = 0; e < op.b[0] * op.b[1]; ++e) {
                const int8_t* ev = &op.events[5 * e];
                if (ev[0] != 0) {
                    EXPECT_TRUE(ev[1] == 2 || ev[1] == 6) << "event " << e;
                    EXPECT_GE(ev[0], 36);
                    EXPECT_LE(ev[0], 87);
                }
                if (ev[2] != 0) {
                    EXPECT_GE(ev[2], 1);
                    EXPECT_LE(ev[2], 56);
                }
                EXPECT_EQ(ev[3], 0);
                EXPECT_EQ(ev[4], 0);
            }
        }
    }
}

TEST(PatchSetFormat, StreamShareFollowsTheCodeIndex) {
    // 0x45 takes table index 5 (4 floats, 1 byte) although it is not a defined op.
    PatchSetData data;
    data.ops = {0x45, 0x4E};
    data.slots = {1, 1};
    data.floats.assign(4 + 18, 0.5f);
    data.bytes = {9, 0, 4, 2, 2};
    const Walked w = walk(data);
    EXPECT_EQ(w.cursor.floats, 22u);  // 4, then 2 params + 2 + 2 + 4 points of two floats
    EXPECT_EQ(w.cursor.bytes, 5u);
    EXPECT_EQ(w.ops[0].b[0], 9);
    EXPECT_EQ(w.ops[1].tables[2].n, 2);
    EXPECT_EQ(w.ops[1].tables[1].n, 2);
    EXPECT_EQ(w.ops[1].tables[0].n, 4);
}

TEST(PatchSetFormat, CurveResonatorReadsTablesThreeTwoOne) {
    PatchSetData data;
    data.ops = {0x4E};
    data.slots = {1};
    data.floats = {1, 2, /*t3*/ 10, 11, 12, 13, /*t2*/ 20, 21, /*t1*/ 30, 31};
    data.bytes = {0, 1, 1, 2};
    const Walked w = walk(data);
    EXPECT_EQ(w.ops[0].tables[2].x[1], 12);
    EXPECT_EQ(w.ops[0].tables[1].y[0], 21);
    EXPECT_EQ(w.ops[0].tables[0].x[0], 30);
}

TEST(SequenceRows, ParsesNotesSlotsAndVolumes) {
    std::vector<Event> events;
    ASSERT_TRUE(parse_sequence_row("C-4 6 ..  | C#5 6 12 | --- . 1", 3, events));
    EXPECT_EQ(events[0].note, 48);
    EXPECT_EQ(events[0].volume, 0);
    EXPECT_EQ(events[1].note, 61);
    EXPECT_EQ(events[1].volume, 12);
    EXPECT_EQ(events[2].note, 0);
    EXPECT_EQ(events[2].slot, 0);
    EXPECT_EQ(events[2].volume, 1);
    for (const char* bad : {"C-4 6 ..", "C-4 6 .. | H-4 6 ..", "C-4 6 101 | --- . ..",
                            "C-4 6 .. | --- . .. | --- . ..", "C-4 20 .. | --- . .."}) {
        EXPECT_FALSE(parse_sequence_row(bad, 2, events)) << bad;
    }
}

}  // namespace
