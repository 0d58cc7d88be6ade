// SPDX-License-Identifier: MIT
#include "synth/patch_set_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <variant>
#include <vector>

#include "synth/op_data.h"
#include "synth/ops.h"

namespace {

constexpr uint8_t KIND_INDEX_MASK = 0x3F;  // the code bits that index the per-kind tables
// Smaller than the mask allows: code 0x60 gives index 32, one past the last entry, while 0x5E
// gives 30 and passes.
constexpr int KIND_TABLE_SIZE = static_cast<int>(std::size(PARAMS_PER_KIND));

// Collects the breakpoint tables of an op's parameters through their field list (op_fields).
struct TableList {
    std::vector<const BreakpointTable*> tables;
    void floats(auto...) {}
    void bytes(auto...) {}
    void slots(auto...) {}
    void unused_byte() {}
    void count(Field<const BreakpointTable> table) { tables.push_back(&table.value); }
    void points(Field<const BreakpointTable>) {}
    void events(Field<const std::vector<SequenceEvent>>, size_t) {}
    void ints(auto...) {}
};

std::vector<const BreakpointTable*> tables_of(const OpData& op) {
    TableList list;
    std::visit([&list](const auto& params) { op_fields(list, params); }, op.params);
    return list.tables;
}

// The scratch slot is excluded because render_op clears it and renders into it before the commit,
// so an op naming it would meet its own output buffer.
bool is_result_slot(int slot) { return slot > SCRATCH_SLOT && slot < BANK_SLOTS; }

// The slots an op reads besides its target (op_slots_read: a mix's empty sources and a
// sequence's silent events left out) must lie in the bank.
bool source_slots_in_bank(const OpData& op, std::string& what) {
    std::vector<int> slots;
    op_slots_read(op, slots);
    const char* role =
        op_kind(op.code).reads == OpReads::modulator_and_target ? "modulator" : "source";
    for (const int slot : slots) {
        if (slot != op.target && !is_result_slot(slot)) {
            what = std::string(role) + " slot " + std::to_string(slot) + " (must be 1..19)";
            return false;
        }
    }
    return true;
}

bool sequence_in_limits(const Sequence& s, std::string& what) {
    if (s.channels < 1 || s.channels > SEQUENCE_CHANNELS) {
        what = "a sequence of " + std::to_string(s.channels) + " channels (must be 1..16)";
        return false;
    }
    // With 16 channels, 99 rows give 16 * 100 = 1600 events and pass; 100 rows give 1616 and are
    // refused.
    if (s.channels * (s.rows + 1) > MAX_SEQUENCE_EVENTS) {
        what = "a sequence of " + std::to_string(s.rows) + " rows of " +
               std::to_string(s.channels) + " channels (at most " +
               std::to_string(MAX_SEQUENCE_EVENTS) + " events with an empty last row)";
        return false;
    }
    if (s.tempo <= 0) {
        what = "a sequence tempo of " + std::to_string(s.tempo) + " (must be positive)";
        return false;
    }
    return true;
}

// What is wrong with op n (read into `op`, its floats being floats[first_float, end_float)), or
// an empty text.
std::string op_problem(const PatchSet& set, const OpData& op, size_t first_float,
                       size_t end_float) {
    std::string what;
    if (!is_result_slot(op.target)) {
        return "target slot " + std::to_string(op.target) + " (must be 1..19)";
    }
    if (!source_slots_in_bank(op, what)) return what;
    for (size_t k = first_float; k < end_float; ++k) {
        const double v = set.floats[k];
        if (!std::isfinite(v) || std::fabs(v) > MAX_PARAMETER_MAGNITUDE) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "float %zu of its share is %g (must be finite, at most %g)",
                          k - first_float, v, MAX_PARAMETER_MAGNITUDE);
            return text;
        }
    }
    for (const BreakpointTable* table : tables_of(op)) {
        if (table->empty()) return "a breakpoint table without points";
    }
    if (const auto* sequence = std::get_if<Sequence>(&op.params)) {
        if (!sequence_in_limits(*sequence, what)) return what;
    }
    return "";
}

// What is wrong with the op's length, given the slot lengths the ops before it leave, or an
// empty text.
std::string length_problem(double length) {
    if (length >= 0 && length <= MAX_OP_SAMPLES) return "";
    char text[96];
    std::snprintf(text, sizeof text, "a length of %.0f samples (must be 0..%d)", length,
                  MAX_OP_SAMPLES);
    return text;
}

// What is wrong with the samples the set renders so far and those the slots hold after the op,
// or an empty text.
std::string total_problem(double rendered, int64_t held) {
    char text[160];
    if (rendered > static_cast<double>(MAX_SET_SAMPLES)) {
        std::snprintf(text, sizeof text,
                      "the set would render %.0f samples in all (at most %lld: %lld minutes)",
                      rendered, static_cast<long long>(MAX_SET_SAMPLES),
                      static_cast<long long>(MAX_SET_SAMPLES / (60 * 44100)));
        return text;
    }
    if (held > MAX_BANK_SAMPLES) {
        std::snprintf(text, sizeof text,
                      "the bank's slots would hold %lld samples together (at most %lld: %lld "
                      "minutes, %lld MB)",
                      static_cast<long long>(held), static_cast<long long>(MAX_BANK_SAMPLES),
                      static_cast<long long>(MAX_BANK_SAMPLES / (60 * 44100)),
                      static_cast<long long>(MAX_BANK_SAMPLES * 8 / 1000000));
        return text;
    }
    return "";
}

// Which stream op n ran past, or null.
const char* short_stream(const PatchSet& set, const StreamCursor& cursor) {
    // The cursor counts values taken, so a cursor equal to the size means the stream was used up
    // exactly, which is fine.
    if (cursor.floats > set.floats.size()) return "float";
    if (cursor.ints > set.ints.size()) return "int";
    if (cursor.bytes > set.bytes.size()) return "byte";
    return nullptr;
}

// Always returns false, so callers can return its result directly; a null `error` just drops the
// text.
bool refuse(std::string* error, int n, uint8_t code, const std::string& what) {
    char where[40];
    std::snprintf(where, sizeof where, "op %d (code 0x%02X): ", n, code);
    if (error) *error = where + what;
    return false;
}

}  // namespace

bool check_patch_set(const PatchSet& set, const SlotLengths& lengths, std::string* error) {
    if (set.op_count < 0 || set.op_count > MAX_SET_OPS) {
        if (error) {
            *error = std::to_string(set.op_count) + " ops (must be 0.." +
                     std::to_string(MAX_SET_OPS) + ")";
        }
        return false;
    }
    SlotLengths after = lengths;
    double rendered = 0;  // samples the ops so far render together
    int64_t scratch = 0;  // samples in the scratch slot
    auto op = std::make_unique<OpData>();
    StreamCursor cursor;
    for (int n = 0; n < set.op_count; ++n) {
        // Bits 0..5 of the code index the two tables of 32 entries: codes whose index lies
        // beyond them have no share of the streams.
        const uint8_t code = set.ops[n];
        if ((code & KIND_INDEX_MASK) >= KIND_TABLE_SIZE) {
            return refuse(error, n, code,
                          "no op has this code (its table index " +
                              std::to_string(code & KIND_INDEX_MASK) + " lies beyond the " +
                              std::to_string(KIND_TABLE_SIZE) + " entries)");
        }
        const size_t first_float = cursor.floats;
        read_op(set, n, cursor, *op);
        if (const char* stream = short_stream(set, cursor)) {
            return refuse(error, n, op->code,
                          std::string("the ") + stream + " stream ends before its values");
        }
        std::string what = op_problem(set, *op, first_float, cursor.floats);
        if (!what.empty()) return refuse(error, n, op->code, what);
        const double length = op_length_in_double(*op, after);
        what = length_problem(length);
        if (!what.empty()) return refuse(error, n, op->code, what);
        // The slots' lengths the op leaves, for the ops after it.
        const bool releases = op_kind(op->code).releases_target;
        after[op->target] = releases ? 0 : static_cast<int32_t>(length);
        if (!releases) rendered += length;
        // The scratch slot keeps a copy of the last result until the set ends.
        if (!releases) scratch = static_cast<int64_t>(length);
        int64_t held = scratch;
        for (int slot = 1; slot < BANK_SLOTS; ++slot) held += after[slot];
        what = total_problem(rendered, held);
        if (!what.empty()) return refuse(error, n, op->code, what);
    }
    return true;
}
