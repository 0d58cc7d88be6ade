// SPDX-License-Identifier: MIT
// Encodes one op's values into a patch set's streams through op_fields, in the order the engine
// reads them: what the built-in sets' builder and the patch text reader write with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/curves.h"
#include "synth/op_params.h"
#include "synth/patch_set.h"

class OpFieldWriter {
public:
    explicit OpFieldWriter(PatchSetData& data) : data_(data) {}

    void floats(auto... f) { (data_.floats.push_back(static_cast<float>(f.value)), ...); }
    void bytes(auto... f) { (data_.bytes.push_back(static_cast<uint8_t>(f.value)), ...); }
    void slots(auto... f) { (data_.bytes.push_back(static_cast<uint8_t>(f.value)), ...); }
    void unused_byte() { data_.bytes.push_back(0); }
    void count(Field<const BreakpointTable> table);
    void points(Field<const BreakpointTable> table);
    void events(Field<const std::vector<SequenceEvent>> events, size_t count);
    void ints(auto... f) { (data_.ints.push_back(static_cast<int32_t>(f.value)), ...); }

    // False once a value did not fit the format: a table of more than 255 points, or a sequence
    // whose events are not rows x channels. What was written is then not a valid op.
    bool fitted() const { return fitted_; }

private:
    PatchSetData& data_;
    bool fitted_ = true;
};

// Appends op `code` with target `slot` and its parameters (the struct of its kind) to `data`.
// False when a value did not fit (OpFieldWriter::fitted).
template <class P>
bool append_op(PatchSetData& data, uint8_t code, uint8_t slot, const P& params) {
    data.ops.push_back(code);
    data.slots.push_back(slot);
    OpFieldWriter writer(data);
    op_fields(writer, params);
    return writer.fitted();
}
