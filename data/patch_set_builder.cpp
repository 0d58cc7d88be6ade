// SPDX-License-Identifier: MIT
#include "data/patch_set_builder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// Built-in data is fixed at build time; a test builds every set, so these are bugs.
[[noreturn]] void malformed(const char* what, int value) {
    std::fprintf(stderr, "zoramel: malformed patch data: %s %d\n", what, value);
    std::abort();
}

}  // namespace

void PatchSetBuilder::malformed_op(uint8_t code) {
    malformed("op with a table of over 255 points or events not rows x channels, code", code);
}

void PatchSetBuilder::sequence(uint8_t slot, int channels, int ticks_per_row, int tempo,
                               std::initializer_list<std::string_view> rows) {
    Sequence s;
    s.channels = static_cast<uint8_t>(channels);
    s.rows = static_cast<uint8_t>(rows.size());
    s.ticks_per_row = static_cast<uint8_t>(ticks_per_row);
    s.tempo = tempo;
    std::vector<Event> events;
    int row_number = 0;
    for (std::string_view row : rows) {
        if (!parse_sequence_row(row, channels, events)) {
            // Built-in data is fixed at build time; a test parses every row, so this is a bug.
            std::fprintf(stderr, "zoramel: malformed sequence row %d: %.*s\n", row_number,
                         static_cast<int>(row.size()), row.data());
            std::abort();
        }
        s.events.insert(s.events.end(), events.begin(), events.end());
        ++row_number;
    }
    add(OP_SEQUENCE, slot, s);
}
