// SPDX-License-Identifier: MIT
// The patch-set format and the structure of the six built-in sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "data/builtin_patch_sets.h"
#include "data/patch_set_builder.h"
#include "synth/op_data.h"
#include "synth/op_kinds.h"

// Test names and failure messages show a kind by its name.
void PrintTo(const OpKindInfo& kind, std::ostream* os) { *os << kind.name; }

namespace {

// The ops of a set as read, with the floats P.. and bytes B.. of each as they stand in the
// streams where its share starts.
struct Walked {
    StreamCursor cursor;
    std::vector<OpData> ops;
    std::vector<std::vector<float>> floats;
    std::vector<std::vector<int>> bytes;
};

Walked walk(const PatchSetData& data) {
    Walked w;
    const PatchSet set = data.view();
    auto op = std::make_unique<OpData>();
    for (int n = 0; n < set.op_count; ++n) {
        const int index = set.ops[n] & 0x3F;
        std::vector<float> p(set.floats.begin() + w.cursor.floats,
                             set.floats.begin() + w.cursor.floats + PARAMS_PER_KIND[index]);
        std::vector<int> b(set.bytes.begin() + w.cursor.bytes,
                           set.bytes.begin() + w.cursor.bytes + BYTES_PER_KIND[index]);
        read_op(set, n, w.cursor, *op);
        w.ops.push_back(*op);
        w.floats.push_back(std::move(p));
        w.bytes.push_back(std::move(b));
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

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    AllSets, BuiltinSetSizes,
    ::testing::Values(SetSize{"kit", patch_set_kit, 31, 305, 619, 2, 3},
                      SetSize{"tone", patch_set_tone, 4, 37, 6, 0, 0},
                      SetSize{"loop_fx", patch_set_loop_fx, 6, 55, 6, 0, 0},
                      SetSize{"phrase_1", patch_set_phrase_1, 1, 0, 778, 1, 1},
                      SetSize{"phrase_2", patch_set_phrase_2, 1, 0, 403, 1, 1},
                      SetSize{"phrase_3", patch_set_phrase_3, 1, 0, 878, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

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
            EXPECT_EQ(w.bytes[n].at(k), listing[n].bytes[k]) << "B" << k;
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
                    {0x57, 8, {0, 9}},       {0x52, 8, {6}},          {0x57, 8, {0, 6}},
                    {0x5E, 8, {1}},          {0x0F, 8, {}},           {0x50, 8, {0, 4}},
                    {0x57, 4, {0, 2}},       {0x08, 11, {4}},         {0x59, 11, {0, 2, 2}},
                    {0x50, 1, {0, 4}}});
}

TEST(BuiltinSets, ToneLoopFxAndPhrasesHaveTheListedOps) {
    // clang-format off
    expect_listing(patch_set_tone(),
                   {{0x83, 14, {24}}, {0x59, 14, {0, 4, 2}}, {0x51, 14, {0, 4}}, {0x0F, 14, {}}});
    expect_listing(patch_set_loop_fx(), {{0x52, 7, {3}}, {0x5E, 7, {1}}, {0x50, 7, {0, 4}},
                                         {0x51, 7, {0, 4}}, {0x0F, 7, {}}, {0x54, 7, {}}});
    expect_listing(patch_set_phrase_1(), {{0x07, 7, {5, 31, 12}}});
    expect_listing(patch_set_phrase_2(), {{0x07, 7, {5, 16, 12}}});
    expect_listing(patch_set_phrase_3(), {{0x07, 7, {5, 35, 12}}});
    // clang-format on
}

TEST(BuiltinSets, KitStartsWithTheKickRowAndTheFirstPhraseRow) {
    const Walked w = walk(patch_set_kit());
    // The kick's first value is its duration: half a second, the 22050 samples of slot 1. Its
    // other values are sound design (the kick glides from 180 Hz towards 48 Hz).
    const NoiseTone& p = params_of<NoiseTone>(w.ops[0]);
    EXPECT_EQ(w.floats[0][0], 0.5f);
    EXPECT_EQ(p.duration, double(0.5f));
    EXPECT_EQ(p.frequency, double(180.0f));
    const int8_t first_row[][3] = {{48, 6, 0}, {60, 6, 12}, {0, 0, 0}, {72, 6, 56}, {36, 2, 45}};
    const Sequence& phrase = params_of<Sequence>(w.ops[8]);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(phrase.events[c].note, first_row[c][0]) << c;
        EXPECT_EQ(phrase.events[c].slot, first_row[c][1]) << c;
        EXPECT_EQ(phrase.events[c].volume, first_row[c][2]) << c;
    }
    EXPECT_EQ(phrase.tempo, 108);
    EXPECT_EQ(params_of<Sequence>(w.ops[9]).tempo, 120);
}

// Every note event of the built-in sequences stays inside what the phrases may use, and the
// two bytes that follow each event's three are 0.
TEST(BuiltinSets, SequenceEventsStayWithinTheirLimits) {
    for (const PatchSetData* data :
         {&patch_set_kit(), &patch_set_phrase_1(), &patch_set_phrase_2(), &patch_set_phrase_3()}) {
        const PatchSet set = data->view();
        StreamCursor cursor;
        auto op = std::make_unique<OpData>();
        for (int n = 0; n < set.op_count; ++n) {
            const size_t events_start = cursor.bytes + BYTES_PER_KIND[set.ops[n] & 0x3F];
            read_op(set, n, cursor, *op);
            if (op->code != OP_SEQUENCE) continue;
            const Sequence& s = params_of<Sequence>(*op);
            ASSERT_LE(s.channels, 16);
            ASSERT_LE(s.channels * (s.rows + 1), 1600);
            ASSERT_EQ(s.events.size(), static_cast<size_t>(s.channels * s.rows));
            for (size_t e = 0; e < s.events.size(); ++e) {
                const SequenceEvent& ev = s.events[e];
                if (ev.note != 0) {
                    EXPECT_TRUE(ev.slot == 2 || ev.slot == 6) << "event " << e;
                    EXPECT_GE(ev.note, 36);
                    EXPECT_LE(ev.note, 87);
                }
                if (ev.volume != 0) {
                    EXPECT_GE(ev.volume, 1);
                    EXPECT_LE(ev.volume, 56);
                }
                EXPECT_EQ(set.bytes[events_start + 5 * e + 3], 0);
                EXPECT_EQ(set.bytes[events_start + 5 * e + 4], 0);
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
    EXPECT_EQ(w.bytes[0].at(0), 9);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(w.ops[0].params));
    const CurveResonator& r = params_of<CurveResonator>(w.ops[1]);
    EXPECT_EQ(r.force_curve.size(), 2u);
    EXPECT_EQ(r.damping_curve.size(), 2u);
    EXPECT_EQ(r.input_curve.size(), 4u);
}

TEST(PatchSetFormat, CurveResonatorReadsTablesThreeTwoOne) {
    PatchSetData data;
    data.ops = {0x4E};
    data.slots = {1};
    data.floats = {1, 2, /*t3*/ 10, 11, 12, 13, /*t2*/ 20, 21, /*t1*/ 30, 31};
    data.bytes = {0, 1, 1, 2};
    const Walked w = walk(data);
    const CurveResonator& r = params_of<CurveResonator>(w.ops[0]);
    EXPECT_EQ(r.damping_knob, 1);
    EXPECT_EQ(r.stiffness_knob, 2);
    EXPECT_EQ(r.force_curve[1].x, 12);  // table 3 first
    EXPECT_EQ(r.damping_curve[0].y, 21);
    EXPECT_EQ(r.input_curve[0].x, 30);
}

// Gives every value of a kind's parameters a distinct value that single precision holds exactly:
// floats 0.25, 1.25, ..., bytes 1, 2, ..., two points per table, a row of three note events,
// ints 7, 8, ...
struct FieldFiller {
    double next_float = 0.25;
    int next_byte = 1;
    int32_t next_int = 7;

    void floats(auto... f) { ((f.value = next_float, next_float += 1), ...); }
    void bytes(auto... f) { ((f.value = static_cast<uint8_t>(next_byte++)), ...); }
    void slots(auto... f) { bytes(f...); }
    void unused_byte() {}
    void count(Field<BreakpointTable> t) { t.value.resize(2); }
    void points(Field<BreakpointTable> t) {
        for (BreakpointPoint& p : t.value) {
            p.x = next_float++;
            p.y = next_float++;
        }
    }
    void events(Field<std::vector<SequenceEvent>> f, size_t) {
        std::vector<SequenceEvent>& events = f.value;
        events.assign(3, SequenceEvent{});
        for (SequenceEvent& e : events) e = {48, 6, static_cast<int8_t>(next_byte++)};
    }
    void ints(auto... f) { ((f.value = next_int++), ...); }
};

// Counts what op_fields names, by where it goes.
struct FieldCounter {
    size_t op_floats = 0, op_bytes = 0, table_floats = 0, event_bytes = 0, int_count = 0;

    void floats(auto... v) { op_floats += sizeof...(v); }
    void bytes(auto... v) { op_bytes += sizeof...(v); }
    void slots(auto... v) { op_bytes += sizeof...(v); }
    void unused_byte() { op_bytes += 1; }
    void count(Field<const BreakpointTable>) { op_bytes += 1; }
    void points(Field<const BreakpointTable> t) { table_floats += 2 * t.value.size(); }
    void events(Field<const std::vector<SequenceEvent>> e, size_t) {
        event_bytes += 5 * e.value.size();
    }
    void ints(auto... v) { int_count += sizeof...(v); }
};

OpParams filled_params(const OpKindInfo& kind) {
    OpParams params = kind.blank_params();
    std::visit(
        [](auto& p) {
            FieldFiller filler;
            op_fields(filler, p);
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(p)>, Sequence>) {
                p.channels = 3;  // one row of the three events
                p.rows = 1;
            }
        },
        params);
    return params;
}

class OpKinds : public ::testing::TestWithParam<OpKindInfo> {};

// A kind's own floats and bytes are its code's share by the two tables, before its tables,
// events and ints; the builder writes its values so that the reader reads them back as they were.
TEST_P(OpKinds, ParametersTakeTheCodesShareAndRoundTripThroughTheBuilder) {
    const OpKindInfo& kind = GetParam();
    const int index = kind.code & 0x3F;
    const OpParams params = filled_params(kind);
    FieldCounter n;
    std::visit([&n](const auto& p) { op_fields(n, p); }, params);
    EXPECT_EQ(n.op_floats, static_cast<size_t>(PARAMS_PER_KIND[index]));
    EXPECT_EQ(n.op_bytes, static_cast<size_t>(BYTES_PER_KIND[index]));

    PatchSetBuilder b;
    std::visit([&](const auto& p) { b.add(kind.code, 5, p); }, params);
    const PatchSetData data = b.take();
    EXPECT_EQ(data.floats.size(), n.op_floats + n.table_floats);
    EXPECT_EQ(data.bytes.size(), n.op_bytes + n.event_bytes);
    EXPECT_EQ(data.ints.size(), n.int_count);
    const Walked w = walk(data);
    EXPECT_EQ(w.cursor.floats, data.floats.size());
    EXPECT_EQ(w.cursor.bytes, data.bytes.size());
    EXPECT_EQ(w.cursor.ints, data.ints.size());
    EXPECT_EQ(w.ops[0].code, kind.code);
    EXPECT_EQ(w.ops[0].target, 5);
    ASSERT_EQ(w.ops[0].params.index(), params.index());

    // Written again from what was read, the streams are the same.
    PatchSetBuilder again;
    std::visit([&](const auto& p) { again.add(kind.code, 5, p); }, w.ops[0].params);
    const PatchSetData copy = again.take();
    EXPECT_EQ(copy.floats, data.floats);
    EXPECT_EQ(copy.bytes, data.bytes);
    EXPECT_EQ(copy.ints, data.ints);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, OpKinds,
                         ::testing::ValuesIn(op_kinds().begin(), op_kinds().end()),
                         [](const auto& info) {
                             char name[8];
                             std::snprintf(name, sizeof name, "x%02X", info.param.code);
                             return std::string(name);
                         });

TEST(OpKindTable, ACodeWithoutAKindKeepsItsTargetAndRendersNothing) {
    for (uint8_t code : {0x01, 0x45, 0x85, 0xFF}) {
        const OpKindInfo& kind = op_kind(code);
        EXPECT_EQ(kind.rules.step, nullptr) << int(code);
        EXPECT_EQ(kind.length, OpLength::target);
        EXPECT_EQ(kind.reads, OpReads::target);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(kind.blank_params()));
    }
    for (const OpKindInfo& kind : op_kinds()) EXPECT_EQ(&op_kind(kind.code), &kind);
}

}  // namespace
