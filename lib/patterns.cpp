// SPDX-License-Identifier: MIT
// A module's order list and patterns as the caller reads them: the pattern of an order, the rows
// of a pattern and the cell of one channel in one row.
#include <string>

#include "lib/errors.h"
#include "lib/handles.h"
#include "lib/sized.h"
#include "player/player.h"
#include "song/song.h"

namespace {

// The size of zoramel_cell as 1.1 made it.
constexpr size_t CELL_SIZE_1_1 = sizeof(zoramel_cell);

// ZORAMEL_OK when 0 <= value < count, else ZORAMEL_ERROR_ARGUMENT naming what is out of range.
zoramel_status check_index(const char* call, const char* what, int value, int count,
                           const char* owner = "module") {
    if (value >= 0 && value < count) return ZORAMEL_OK;
    return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": " + what + " " +
                                            std::to_string(value) + " (the " + owner + " has " +
                                            std::to_string(count) + ")");
}

}  // namespace

extern "C" {

zoramel_status zoramel_module_get_order_pattern(const zoramel_module* module, int order,
                                                int* pattern) {
    constexpr const char* call = "zoramel_module_get_order_pattern";
    if (module == nullptr) return fail_null(call, "module");
    if (pattern == nullptr) return fail_null(call, "pattern");
    const Song& song = module_song(*module);
    const zoramel_status checked = check_index(call, "order", order, played_order_count(song));
    if (checked != ZORAMEL_OK) return checked;
    *pattern = song.orders[order];
    return ZORAMEL_OK;
}

zoramel_status zoramel_module_get_pattern_rows(const zoramel_module* module, int pattern,
                                               int* rows) {
    constexpr const char* call = "zoramel_module_get_pattern_rows";
    if (module == nullptr) return fail_null(call, "module");
    if (rows == nullptr) return fail_null(call, "rows");
    const Song& song = module_song(*module);
    const int patterns = static_cast<int>(song.patterns.size());
    const zoramel_status checked = check_index(call, "pattern", pattern, patterns);
    if (checked != ZORAMEL_OK) return checked;
    *rows = song.patterns[static_cast<size_t>(pattern)].row_count;
    return ZORAMEL_OK;
}

zoramel_status zoramel_module_get_cell(const zoramel_module* module, int pattern, int row,
                                       int channel, zoramel_cell* cell) {
    constexpr const char* call = "zoramel_module_get_cell";
    if (module == nullptr) return fail_null(call, "module");
    zoramel_status checked = check_size(call, "cell", cell, CELL_SIZE_1_1);
    if (checked != ZORAMEL_OK) return checked;
    const Song& song = module_song(*module);
    checked = check_index(call, "pattern", pattern, static_cast<int>(song.patterns.size()));
    if (checked != ZORAMEL_OK) return checked;
    const Pattern& rows = song.patterns[static_cast<size_t>(pattern)];
    checked = check_index(call, "row", row, rows.row_count, "pattern");
    if (checked != ZORAMEL_OK) return checked;
    checked = check_index(call, "channel", channel, song.channel_count);
    if (checked != ZORAMEL_OK) return checked;
    zoramel_cell out{};
    out.size = sizeof out;
    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(song.channel_count) +
                      static_cast<size_t>(channel);
    if (at < rows.cells.size()) {
        const NoteCell& source = rows.cells[at];
        out.note = source.note;
        out.instrument = source.instrument;
        out.volume = source.volume;
        out.effect = source.effect;
        out.parameter = source.parameter;
    }
    write_sized(cell, out);
    return ZORAMEL_OK;
}

}  // extern "C"
