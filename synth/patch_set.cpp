#include <cstring>

#include "synth/op_data.h"
#include "synth/patch_set.h"

// Index:                        0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15
const int8_t PARAMS_PER_KIND[32] = {14, 4, 4, 4, 4, 4, 7, 0, 0, 8, 3, 3, 3, 3, 2, 10,
                                    // 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31
                                    5, 3, 6, 5, 9, 10, 15, 1, 1, 0, 0, 0, 0, 0, 6, 0};
const int8_t BYTES_PER_KIND[32] = {4, 1, 1, 1, 1, 1, 3, 3, 1, 8, 2, 2, 2, 2, 4, 0,
                                   2, 2, 1, 0, 0, 1, 0, 2, 2, 3, 0, 0, 0, 0, 1, 0};

namespace {

void read_table(const PatchSet& set, StreamCursor& cursor, int count, BreakpointTable& table) {
    table.n = count;
    for (int k = 0; k < count; ++k) {
        table.x[k] = set.floats[cursor.floats++];
        table.y[k] = set.floats[cursor.floats++];
    }
}

}  // namespace

void read_op(const PatchSet& set, int n, StreamCursor& cursor, OpData& op) {
    op.code = set.ops[n];
    op.target = set.slots[n];
    const int kind = op.code & 0x3F;
    for (int k = 0; k < PARAMS_PER_KIND[kind]; ++k) op.p[k] = set.floats[cursor.floats++];
    for (int k = 0; k < BYTES_PER_KIND[kind]; ++k) op.b[k] = set.bytes[cursor.bytes++];
    for (auto& table : op.tables) table.n = 0;

    switch (op.code) {
        case OP_SEQUENCE: {
            // B1 rows x B0 channels x 5 bytes; the rest of the store stays zero, so the row
            // after the last reads as empty.
            const size_t count = static_cast<size_t>(op.b[1]) * op.b[0] * 5;
            op.events.fill(0);
            std::memcpy(op.events.data(), set.bytes.data() + cursor.bytes, count);
            cursor.bytes += count;
            op.tempo = set.ints[cursor.ints++];
            break;
        }
        case OP_CROP:
            op.crop_first = set.ints[cursor.ints++];
            op.crop_last = set.ints[cursor.ints++];
            break;
        case OP_CURVE_RESONATOR:
            read_table(set, cursor, op.b[3], op.tables[2]);
            read_table(set, cursor, op.b[2], op.tables[1]);
            read_table(set, cursor, op.b[1], op.tables[0]);
            break;
        case OP_SWEPT_FILTER:
            read_table(set, cursor, op.b[2], op.tables[1]);
            read_table(set, cursor, op.b[1], op.tables[0]);
            break;
        case OP_SPEED_ENVELOPE:
        case OP_BAND_COMPRESSOR:
        case OP_BAND_SHAPER:
        case OP_GAIN_ENVELOPE:
        case OP_HARMONIC_OSC:
        case OP_CURVE_OSC_LINEAR:
        case OP_CURVE_OSC_STEP:
        case OP_CURVE_OSC_SMOOTH:
        case OP_CURVE_OSC_BLUR:
            read_table(set, cursor, op.b[1], op.tables[0]);
            break;
        default:
            break;
    }
}
