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

void OpFieldWriter::count(const Table& table) {
    if (table.size() > 255) malformed("breakpoint table of", static_cast<int>(table.size()));
    data_.bytes.push_back(static_cast<uint8_t>(table.size()));
}

void OpFieldWriter::points(const Table& table) {
    for (const Point& point : table) floats(point.x, point.y);
}

void OpFieldWriter::events(const std::vector<Event>& events, size_t count) {
    if (events.size() != count) malformed("sequence with events", static_cast<int>(events.size()));
    for (const Event& e : events)
        bytes(static_cast<uint8_t>(e.note), static_cast<uint8_t>(e.slot),
              static_cast<uint8_t>(e.volume), 0, 0);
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

namespace {

void skip_spaces(std::string_view& s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
}

bool take_word(std::string_view& s, std::string_view& word) {
    skip_spaces(s);
    size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '|') ++n;
    if (n == 0) return false;
    word = s.substr(0, n);
    s.remove_prefix(n);
    return true;
}

// "C-4" -> 48, "C#4" -> 49, "---" -> 0.
bool parse_note(std::string_view w, int8_t& note) {
    if (w == "---") {
        note = 0;
        return true;
    }
    static constexpr char NAMES[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (w.size() != 3 || !std::isdigit(static_cast<unsigned char>(w[2]))) return false;
    for (int k = 0; k < 12; ++k) {
        if (w[0] == NAMES[2 * k] && w[1] == NAMES[2 * k + 1]) {
            const int value = (w[2] - '0') * 12 + k;
            if (value <= 0 || value > 127) return false;
            note = static_cast<int8_t>(value);
            return true;
        }
    }
    return false;
}

bool parse_number(std::string_view w, int lo, int hi, std::string_view none, int8_t& out) {
    if (w == none) {
        out = 0;
        return true;
    }
    int value = 0;
    for (char c : w) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
        if (value > hi) return false;
    }
    if (value < lo) return false;
    out = static_cast<int8_t>(value);
    return true;
}

}  // namespace

bool parse_sequence_row(std::string_view row, int channels, std::vector<Event>& events) {
    events.assign(static_cast<size_t>(channels), Event{});
    for (int c = 0; c < channels; ++c) {
        std::string_view note, slot, volume;
        if (!take_word(row, note) || !take_word(row, slot) || !take_word(row, volume)) return false;
        Event& e = events[c];
        if (!parse_note(note, e.note) || !parse_number(slot, 0, 19, ".", e.slot) ||
            !parse_number(volume, 1, 100, "..", e.volume))
            return false;
        skip_spaces(row);
        if (c + 1 < channels) {
            if (row.empty() || row.front() != '|') return false;
            row.remove_prefix(1);
        }
    }
    skip_spaces(row);
    return row.empty();
}
