// SPDX-License-Identifier: MIT
#include "synth/patch_set.h"

#include <variant>

#include "synth/op_data.h"
#include "synth/op_kinds.h"
#include "synth/op_params.h"

// Index:                        0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15
const int8_t PARAMS_PER_KIND[32] = {14, 4, 4, 4, 4, 4, 7, 0, 0, 8, 3, 3, 3, 3, 2, 10,
                                    // 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31
                                    5, 3, 6, 5, 9, 10, 15, 1, 1, 0, 0, 0, 0, 0, 6, 0};
const int8_t BYTES_PER_KIND[32] = {4, 1, 1, 1, 1, 1, 3, 3, 1, 8, 2, 2, 2, 2, 4, 0,
                                   2, 2, 1, 0, 0, 1, 0, 2, 2, 3, 0, 0, 0, 0, 1, 0};

namespace {

constexpr int MAX_OP_FLOATS = 16;

// Entry `index` of a stream; beyond its end 0 (the cursor still counts on, so that
// check_patch_set can tell how much the ops wanted).
template <class T>
T stream_value(std::span<const T> stream, size_t index) {
    return index < stream.size() ? stream[index] : T{};
}
constexpr int MAX_OP_BYTES = 8;

// Decodes one op's values through op_fields: its floats P.. and bytes B.., already taken from
// the streams by the two tables, in order, then its tables, events and ints from the streams.
class OpFieldReader {
public:
    OpFieldReader(const PatchSet& set, StreamCursor& cursor, const float* floats, int float_count,
                  const uint8_t* bytes, int byte_count)
        : set_(set), cursor_(cursor), floats_(floats), float_count_(float_count), bytes_(bytes),
          byte_count_(byte_count) {}

    void floats(auto... f) { ((f.value = next_float()), ...); }
    void bytes(auto... f) { ((f.value = next_byte()), ...); }
    void slots(auto... f) { ((f.value = next_byte()), ...); }
    void unused_byte() { next_byte(); }
    void count(Field<BreakpointTable> table) { table.value.resize(next_byte()); }
    void points(Field<BreakpointTable> table) {
        for (BreakpointPoint& point : table.value) {
            point.x = stream_value(set_.floats, cursor_.floats++);
            point.y = stream_value(set_.floats, cursor_.floats++);
        }
    }
    void events(Field<std::vector<SequenceEvent>> events, size_t count) {
        events.value.resize(count);
        for (SequenceEvent& e : events.value) {
            e.note = static_cast<int8_t>(stream_value(set_.bytes, cursor_.bytes));
            e.slot = static_cast<int8_t>(stream_value(set_.bytes, cursor_.bytes + 1));
            e.volume = static_cast<int8_t>(stream_value(set_.bytes, cursor_.bytes + 2));
            cursor_.bytes += 5;  // the last two bytes of an event are not read
        }
    }
    void ints(auto... f) { ((f.value = stream_value(set_.ints, cursor_.ints++)), ...); }

private:
    // Past the op's share (a kind whose fields outnumber its code's table entries, which a test
    // rules out) a value reads as 0.
    double next_float() { return float_next_ < float_count_ ? floats_[float_next_++] : 0; }
    uint8_t next_byte() { return byte_next_ < byte_count_ ? bytes_[byte_next_++] : 0; }

    const PatchSet& set_;
    StreamCursor& cursor_;
    const float* floats_;
    int float_count_;
    int float_next_ = 0;
    const uint8_t* bytes_;
    int byte_count_;
    int byte_next_ = 0;
};

}  // namespace

void read_op(const PatchSet& set, int n, StreamCursor& cursor, OpData& op) {
    op.code = set.ops[n];
    op.target = set.slots[n];
    // The share of the streams follows from the code's index alone; the kind names the values.
    const int index = op.code & 0x3F;
    float floats[MAX_OP_FLOATS];
    uint8_t bytes[MAX_OP_BYTES];
    for (int k = 0; k < PARAMS_PER_KIND[index]; ++k) {
        floats[k] = stream_value(set.floats, cursor.floats++);
    }
    for (int k = 0; k < BYTES_PER_KIND[index]; ++k) {
        bytes[k] = stream_value(set.bytes, cursor.bytes++);
    }
    OpFieldReader reader(set, cursor, floats, PARAMS_PER_KIND[index], bytes, BYTES_PER_KIND[index]);
    op.params = op_kind(op.code).blank_params();
    std::visit([&reader](auto& params) { op_fields(reader, params); }, op.params);
}
