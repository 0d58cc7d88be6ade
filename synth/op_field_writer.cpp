// SPDX-License-Identifier: MIT
#include "synth/op_field_writer.h"

void OpFieldWriter::count(Field<const BreakpointTable> table) {
    if (table.value.size() > 255) fitted_ = false;
    data_.bytes.push_back(static_cast<uint8_t>(table.value.size()));
}

void OpFieldWriter::points(Field<const BreakpointTable> table) {
    for (const BreakpointPoint& point : table.value) {
        data_.floats.push_back(static_cast<float>(point.x));
        data_.floats.push_back(static_cast<float>(point.y));
    }
}

void OpFieldWriter::events(Field<const std::vector<SequenceEvent>> events, size_t count) {
    if (events.value.size() != count) fitted_ = false;
    for (const SequenceEvent& e : events.value) {
        // Five bytes an event: note, slot, volume and two that are not read (0).
        for (const int8_t b : {e.note, e.slot, e.volume, int8_t{0}, int8_t{0}})
            data_.bytes.push_back(static_cast<uint8_t>(b));
    }
}
