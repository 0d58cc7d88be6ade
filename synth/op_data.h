// SPDX-License-Identifier: MIT
// What one op reads from its patch set, and the running state it renders with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "synth/curves.h"
#include "synth/op_params.h"
#include "synth/patch_set.h"

struct EngineState;
struct SampleBank;

// Read positions of the three streams during one render call.
struct StreamCursor {
    size_t floats = 0;
    size_t ints = 0;
    size_t bytes = 0;
};

// One op as read from its patch set: its code, its target slot and its kind's parameters.
struct OpData {
    uint8_t code = 0;
    uint8_t target = 0;
    OpParams params;
};

// Reads op n of `set` at `cursor` into `op`, advancing the cursor by exactly what the code reads.
// Values past the end of a stream read as 0, and the cursor then lies past that end.
void read_op(const PatchSet& set, int n, StreamCursor& cursor, OpData& op);

// The op's parameters as the struct of its kind (op_kind(code)); another struct is a programming
// error and throws std::bad_variant_access.
template <class P>
const P& params_of(const OpData& op) {
    return std::get<P>(op.params);
}

// The working storage of an op: room for the record of whichever op family renders (ops.h).
struct OpWork;

// Everything an op kind's rule sees while it renders.
struct OpRun {
    const OpData& op;
    EngineState& engine;
    const SampleBank& bank;
    OpWork& work;
    int32_t len = 0;       // LEN, from the length rules
    double state[4] = {};  // per-op state doubles, 0 at op start
};
