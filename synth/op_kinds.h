// SPDX-License-Identifier: MIT
// One record per op kind: everything the render core and the scheduler know about a kind, in one
// table (op_kinds.cpp). The rules themselves live with their op family (ops_*.cpp, ops.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "synth/op_params.h"
#include "synth/sample_bank.h"

struct OpData;
struct OpRun;

// How long an op's result is.
enum class OpLength : uint8_t {
    target,          // the target slot's current length
    duration,        // trunc(duration * 44100), duration in seconds
    sequence,        // trunc(rows * samples_per_row)
    source,          // the length of the source slot
    longest_source,  // the longest of the named sources, 0 without any
    crop_range,      // last - first + 1
};

// Which bank slots an op reads (their samples or their length).
enum class OpReads : uint8_t {
    nothing,               // a generator
    target,                // its own target slot, as it was before the op
    source,                // one source slot
    sources,               // the named sources
    modulator_and_target,  // a modulator slot and its own target
    sequence_slots,        // the slot of every note event
};

// The rules that render a kind. A kind with neither a step nor a block renders silence.
struct OpRules {
    void (*setup)(OpRun&) = nullptr;  // once, after the per-op reset and the length
    double (*step)(OpRun&, int32_t i, double x) = nullptr;  // one output sample
    void (*after_advance)(OpRun&, double x) = nullptr;      // once delay_write_pos has advanced
    // Renders all LEN samples at once, with the same values as the kind's per-sample rule (its
    // step; the equaliser has none but equalizer_sum), and advances delay_write_pos as the
    // per-sample loop would. Used in place of the step. Only for kinds without PITCH_BIT and
    // after_advance; a kind with INPUT_BIT reads its target itself.
    void (*block)(OpRun&, double* out) = nullptr;
};

struct OpKindInfo {
    uint8_t code;
    const char* name;
    const char* keyword;         // the kind's word in the patch text, one per code
    OpParams (*blank_params)();  // the kind's parameter struct, to be read from the streams
    OpLength length;
    OpReads reads;
    double ns_per_sample;  // rough render time, only to start long chains first
    OpRules rules;
    bool releases_target = false;  // OP_FREE: the target is emptied; nothing renders
};

// The record of `code`; a code that is no kind gets a record that reads no values, keeps its
// target's length, reads its target and renders silence.
const OpKindInfo& op_kind(uint8_t code);

// Every kind's record, in code order.
std::span<const OpKindInfo> op_kinds();

// The length of every bank slot, by slot number.
using SlotLengths = std::array<int32_t, BANK_SLOTS>;

// LEN of an op by its kind's length rule, given the current slot lengths: a duration's
// trunc(seconds * 44100), a sequence's trunc(rows * samples per row), a crop's last - first + 1,
// or a slot's length. In double precision, where no value of a patch set overflows, for the
// check of a caller's set (check_patch_set) before anything renders.
double op_length_in_double(const OpData& op, const SlotLengths& lengths);
// The same as the renderer takes it, for ops whose length lies within int32 (every set that
// passes the check; the built-in sets).
int32_t op_length(const OpData& op, const SlotLengths& lengths);

// The slots whose samples or length the op reads, as it names them (unchecked), its target
// included where it reads it; a sequence's events that play nothing (slots outside 1..19) are
// left out. Appends to `slots`, each slot once.
void op_slots_read(const OpData& op, std::vector<int>& slots);

// The note of a pitched op (its B0: the oscillator runs at note_frequency of it), 0 for a kind
// without one.
int op_note(const OpData& op);
