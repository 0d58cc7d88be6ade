// SPDX-License-Identifier: MIT
#include "synth/patch_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <variant>

#include "synth/op_data.h"
#include "synth/op_field_writer.h"
#include "synth/op_kinds.h"
#include "synth/patch_set_check.h"

namespace {

constexpr int MAX_INCLUDE_DEPTH = 16;
constexpr int MAX_TABLE_POINTS = 255;
constexpr int HIGHEST_NOTE = 119;    // B-9: the highest a three-letter note name spells
constexpr int HIGHEST_VOLUME = 100;  // an event's volume 1..100, 0 for no change

// --- Note cells, shared by the patch text and the built-in sets' rows ------------------------

constexpr char NOTE_NAMES[] = "C-C#D-D#E-F-F#G-G#A-A#B-";

// "C-4" -> 48, "C#4" -> 49, "---" -> 0; -1 for another word.
int parse_note(std::string_view w) {
    if (w == "---") return 0;
    if (w.size() != 3 || !std::isdigit(static_cast<unsigned char>(w[2]))) return -1;
    for (int k = 0; k < 12; ++k) {
        if (w[0] == NOTE_NAMES[2 * k] && w[1] == NOTE_NAMES[2 * k + 1]) {
            const int value = (w[2] - '0') * 12 + k;
            return value > 0 ? value : -1;
        }
    }
    return -1;
}

std::string note_text(int note) {
    if (note == 0) return "---";
    return std::string{NOTE_NAMES[2 * (note % 12)], NOTE_NAMES[2 * (note % 12) + 1],
                       static_cast<char>('0' + note / 12)};
}

// A decimal number lo..hi, or `none` for 0; -1 for anything else.
int parse_small_number(std::string_view w, int lo, int hi, std::string_view none) {
    if (w == none) return 0;
    if (w.empty() || w.size() > 3) return -1;
    int value = 0;
    for (char c : w) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        value = value * 10 + (c - '0');
    }
    return value >= lo && value <= hi ? value : -1;
}

std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t k = 0;
    while (k < s.size()) {
        while (k < s.size() && std::isspace(static_cast<unsigned char>(s[k]))) ++k;
        const size_t start = k;
        while (k < s.size() && !std::isspace(static_cast<unsigned char>(s[k]))) ++k;
        if (k > start) words.push_back(s.substr(start, k - start));
    }
    return words;
}

// The cells of a row, split at '|'.
std::vector<std::string_view> split_cells(std::string_view row) {
    std::vector<std::string_view> cells;
    size_t start = 0;
    for (size_t k = 0; k <= row.size(); ++k) {
        if (k == row.size() || row[k] == '|') {
            cells.push_back(row.substr(start, k - start));
            start = k + 1;
        }
    }
    return cells;
}

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// Slot of a cell: a number 0..19, '.' for none, or (with `names`) a slot's name; -1 otherwise.
int parse_cell_slot(std::string_view w, const SlotNames* names) {
    const int number = parse_small_number(w, 0, BANK_SLOTS - 1, ".");
    if (number >= 0 || !names) return number;
    for (int slot = 1; slot < BANK_SLOTS; ++slot)
        if ((*names)[slot] == w) return slot;
    return -1;
}

// One cell "note slot volume"; false when it does not parse.
bool parse_cell(std::string_view cell, const SlotNames* names, SequenceEvent& e) {
    const std::vector<std::string_view> w = split_words(cell);
    if (w.size() != 3) return false;
    const int note = parse_note(w[0]);
    const int slot = parse_cell_slot(w[1], names);
    const int volume = parse_small_number(w[2], 1, HIGHEST_VOLUME, "..");
    if (note < 0 || slot < 0 || volume < 0) return false;
    e = {static_cast<int8_t>(note), static_cast<int8_t>(slot), static_cast<int8_t>(volume)};
    return true;
}

// --- Numbers ----------------------------------------------------------------------------------

bool parse_whole(std::string_view w, long long lo, long long hi, long long& value) {
    const char* end = w.data() + w.size();
    const auto [ptr, ec] = std::from_chars(w.data(), end, value);
    return ec == std::errc{} && ptr == end && value >= lo && value <= hi;
}

enum class FloatParse { ok, not_a_number, out_of_range };

// A float of the streams: the decimal rounded to the nearest single-precision value, finite and
// within the magnitude the check takes.
FloatParse parse_float(std::string_view w, float& value) {
    const char* end = w.data() + w.size();
    double wide = 0;
    const auto [ptr, ec] = std::from_chars(w.data(), end, wide);
    if (ptr != end || w.empty()) return FloatParse::not_a_number;
    if (ec != std::errc{} || !std::isfinite(wide) || std::fabs(wide) > MAX_PARAMETER_MAGNITUDE)
        return FloatParse::out_of_range;
    std::from_chars(w.data(), end, value);  // rounds once, straight to single precision
    return FloatParse::ok;
}

std::string float_text(float v) {
    char text[32];
    const auto [ptr, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, ec == std::errc{} ? ptr : text);
}

std::string field_name(const char* name, int index) {
    return index < 0 ? std::string(name) : std::string(name) + std::to_string(index);
}

bool valid_slot_name(std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

const OpKindInfo* kind_by_keyword(std::string_view word) {
    for (const OpKindInfo& kind : op_kinds())
        if (word == kind.keyword) return &kind;
    return nullptr;
}

std::string kind_list() {
    std::string list;
    for (const OpKindInfo& kind : op_kinds()) {
        if (!list.empty()) list += ", ";
        list += kind.keyword;
    }
    return list;
}

// --- Reading ----------------------------------------------------------------------------------

struct Where {
    std::shared_ptr<const std::string> file;
    int line = 0;
    int column = 0;
};

struct Token {
    std::string text;
    int column;  // 1-based
};

struct Param {
    std::string name;
    std::string value;
    Where where;  // of its value
    bool used = false;
};

struct RowLine {
    int number;
    std::string cells;
    Where where;
};

struct OpSource {
    const OpKindInfo* kind;
    Token target;
    Where where;  // of its kind word
    std::vector<Param> params;
    std::vector<RowLine> rows;
};

struct SlotDeclaration {
    std::string name;
    int slot;
    bool input;
    Where where;
};

struct InstrumentLine {
    InstrumentSlot entry;  // its slot found when the set is built
    Token slot;
    Where where;       // of the instrument's number
    Where slot_where;  // of the slot word
};

std::string at(const Where& w) {
    return *w.file + ":" + std::to_string(w.line) + ":" + std::to_string(w.column) + ": ";
}

Where where_in(const Where& line, int column) { return Where{line.file, line.line, column}; }

class TextReader {
public:
    explicit TextReader(const PatchTextSource& include) : include_(include) {}

    bool read_file(std::string_view text, const std::string& name, int depth);
    bool build(PatchText& out);
    const std::string& error() const { return error_; }

    bool fail(const Where& w, const std::string& what) {
        if (error_.empty()) error_ = at(w) + what;
        return false;
    }

    // A slot reference: a declared name or a number 0..19; -1 (and the error) otherwise.
    int slot_of(const std::string& word, const Where& w, int lo);

private:
    bool read_line(std::string_view line, const Where& where, int depth);
    bool read_instrument(const std::vector<Token>& t, const Where& where);
    bool encode(OpSource& op, PatchSetData& data, std::array<bool, BANK_SLOTS>& written);

    const PatchTextSource& include_;
    std::vector<std::string> include_stack_;
    std::vector<SlotDeclaration> slots_;
    std::vector<OpSource> ops_;
    std::vector<InstrumentLine> instruments_;
    std::vector<float> trailing_floats_;
    std::vector<int32_t> trailing_ints_;
    std::vector<uint8_t> trailing_bytes_;
    SlotNames names_;
    std::string error_;
};

// Splits a line, its comment removed, into words; a bracketed table is one word.
bool tokenize(std::string_view line, std::vector<Token>& tokens, int& bad_column) {
    size_t k = 0;
    while (k < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[k]))) {
            ++k;
            continue;
        }
        if (line[k] == '#') break;  // a comment: at the start or after a blank
        const size_t start = k;
        bool in_table = false;
        while (k < line.size() &&
               (in_table || !std::isspace(static_cast<unsigned char>(line[k])))) {
            if (line[k] == '[') in_table = true;
            if (line[k] == ']') in_table = false;
            ++k;
        }
        if (in_table) {
            bad_column = static_cast<int>(start) + 1;
            return false;
        }
        tokens.push_back({std::string(line.substr(start, k - start)), static_cast<int>(start) + 1});
    }
    return true;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool TextReader::read_file(std::string_view text, const std::string& name, int depth) {
    include_stack_.push_back(name);
    const auto file = std::make_shared<const std::string>(name);
    int line_number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++line_number;
        if (!read_line(line, Where{file, line_number, 1}, depth)) return false;
        if (end == text.size()) break;
        start = end + 1;
    }
    include_stack_.pop_back();
    return true;
}

bool TextReader::read_line(std::string_view line, const Where& where, int depth) {
    std::vector<Token> t;
    int bad_column = 0;
    if (!tokenize(line, t, bad_column)) {
        return fail(where_in(where, bad_column), "expected ']' to close the table");
    }
    if (t.empty()) return true;
    const Token& first = t[0];
    const Where first_at = where_in(where, first.column);
    if (std::isdigit(static_cast<unsigned char>(first.text[0]))) {
        // A sequence row: its number, then the cells after the first '|'.
        if (ops_.empty() || ops_.back().kind->code != OP_SEQUENCE) {
            return fail(first_at, "a sequence row outside a sequence (expected an op or 'slot')");
        }
        long long number = 0;
        if (!parse_whole(first.text, 0, 255, number)) {
            return fail(first_at, "expected a row number 0..255, not '" + first.text + "'");
        }
        const size_t bar = line.find('|');
        if (bar == std::string_view::npos || t.size() < 2 || t[1].text[0] != '|') {
            return fail(first_at, "expected '|' and the row's cells after the row number");
        }
        std::vector<RowLine>& rows = ops_.back().rows;
        if (!rows.empty() && number <= rows.back().number) {
            return fail(first_at, "row " + first.text + " after row " +
                                      std::to_string(rows.back().number) + " (rows must rise)");
        }
        std::string_view cells = line.substr(bar + 1);
        if (const size_t hash = cells.find(" #"); hash != std::string_view::npos)
            cells = cells.substr(0, hash);
        rows.push_back({static_cast<int>(number), std::string(cells),
                        where_in(where, static_cast<int>(bar) + 2)});
        return true;
    }
    if (first.text.find('=') != std::string::npos) {
        if (ops_.empty()) return fail(first_at, "a parameter before any op (expected an op)");
        for (const Token& token : t) {
            const size_t eq = token.text.find('=');
            if (eq == std::string::npos || eq == 0) {
                return fail(where_in(where, token.column),
                            "expected a parameter 'name=value', not '" + token.text + "'");
            }
            if (!ops_.back().rows.empty()) {
                return fail(where_in(where, token.column),
                            "a parameter after the sequence's rows (expected a row or an op)");
            }
            ops_.back().params.push_back(
                {token.text.substr(0, eq), token.text.substr(eq + 1),
                 where_in(where, token.column + static_cast<int>(eq) + 1)});
        }
        return true;
    }
    if (first.text == "include") {
        if (t.size() != 2) return fail(first_at, "expected include \"FILE\"");
        std::string path = t[1].text;
        if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
            path = path.substr(1, path.size() - 2);
        const Where path_at = where_in(where, t[1].column);
        if (!include_) return fail(path_at, "include is not available here (no files to read)");
        if (depth >= MAX_INCLUDE_DEPTH) {
            return fail(path_at,
                        "includes nested more than " + std::to_string(MAX_INCLUDE_DEPTH) + " deep");
        }
        if (path.empty()) return fail(path_at, "expected a file name after include");
        if (path[0] != '/') path = directory_of(*where.file) + path;
        if (std::find(include_stack_.begin(), include_stack_.end(), path) != include_stack_.end()) {
            return fail(path_at, "'" + path + "' includes itself");
        }
        std::string text;
        if (!include_(path, &text)) return fail(path_at, "cannot read '" + path + "'");
        return read_file(text, path, depth + 1);
    }
    if (first.text == "slot") {
        const bool input = t.size() == 4 && t[3].text == "input";
        if (t.size() != 3 && !input) return fail(first_at, "expected slot NAME NUMBER [input]");
        if (!valid_slot_name(t[1].text)) {
            return fail(where_in(where, t[1].column),
                        "expected a slot name (a letter, then letters, digits, '_' or '-'), not '" +
                            t[1].text + "'");
        }
        long long number = 0;
        if (!parse_whole(t[2].text, 1, BANK_SLOTS - 1, number)) {
            return fail(where_in(where, t[2].column),
                        "expected a slot number 1..19, not '" + t[2].text + "'");
        }
        for (const SlotDeclaration& d : slots_) {
            if (d.name == t[1].text && d.slot != number)
                return fail(where_in(where, t[1].column),
                            "slot '" + d.name + "' is already slot " + std::to_string(d.slot));
            if (d.slot == number && d.name != t[1].text)
                return fail(where_in(where, t[2].column),
                            "slot " + t[2].text + " is already named '" + d.name + "'");
        }
        slots_.push_back({t[1].text, static_cast<int>(number), input, first_at});
        names_[number] = t[1].text;
        return true;
    }
    if (first.text == "instrument") return read_instrument(t, where);
    if (first.text == "trailing") {
        if (t.size() < 2 || (t[1].text != "floats" && t[1].text != "ints" && t[1].text != "bytes"))
            return fail(first_at, "expected trailing floats|ints|bytes VALUE...");
        for (size_t k = 2; k < t.size(); ++k) {
            const Where value_at = where_in(where, t[k].column);
            if (t[1].text == "floats") {
                float v = 0;
                if (parse_float(t[k].text, v) != FloatParse::ok)
                    return fail(value_at, "expected a float of magnitude at most 1e6, not '" +
                                              t[k].text + "'");
                trailing_floats_.push_back(v);
            } else {
                const bool ints = t[1].text == "ints";
                long long v = 0;
                if (!parse_whole(t[k].text, ints ? INT32_MIN : 0, ints ? INT32_MAX : 255, v))
                    return fail(value_at, std::string("expected ") +
                                              (ints ? "a 32-bit int" : "a byte 0..255") +
                                              ", not '" + t[k].text + "'");
                if (ints) trailing_ints_.push_back(static_cast<int32_t>(v));
                else trailing_bytes_.push_back(static_cast<uint8_t>(v));
            }
        }
        return true;
    }
    const OpKindInfo* kind = kind_by_keyword(first.text);
    if (!kind) {
        return fail(first_at, "unknown op '" + first.text +
                                  "' (expected include, slot, instrument, trailing or an op: " +
                                  kind_list() + ")");
    }
    if (t.size() < 2 || t[1].text.find('=') != std::string::npos) {
        return fail(where_in(where, first.column + static_cast<int>(first.text.size())),
                    "expected the target slot after '" + first.text + "'");
    }
    OpSource op{kind, t[1], first_at, {}, {}};
    for (size_t k = 2; k < t.size(); ++k) {
        const size_t eq = t[k].text.find('=');
        if (eq == std::string::npos || eq == 0) {
            return fail(where_in(where, t[k].column),
                        "expected a parameter 'name=value', not '" + t[k].text + "'");
        }
        op.params.push_back({t[k].text.substr(0, eq), t[k].text.substr(eq + 1),
                             where_in(where, t[k].column + static_cast<int>(eq) + 1)});
    }
    ops_.push_back(std::move(op));
    return true;
}

// instrument NN [sample M] SLOT: NN hex 01..80, M decimal 1..16.
bool TextReader::read_instrument(const std::vector<Token>& t, const Where& where) {
    const bool one_sample = t.size() == 5 && t[2].text == "sample";
    if (t.size() != 3 && !one_sample)
        return fail(where_in(where, t[0].column),
                    "expected instrument NUMBER [sample NUMBER] SLOT");
    InstrumentLine line{
        {}, t.back(), where_in(where, t[1].column), where_in(where, t.back().column)};
    const std::string& number = t[1].text;
    int instrument = 0;
    const auto [end, failed] =
        std::from_chars(number.data(), number.data() + number.size(), instrument, 16);
    if (number.size() > 2 || failed != std::errc() || end != number.data() + number.size() ||
        instrument < 1 || instrument > PATCH_TEXT_INSTRUMENTS) {
        return fail(line.where,
                    "expected an instrument number 01..80 (hex, as pattern cells show it), not '" +
                        number + "'");
    }
    line.entry.instrument = instrument - 1;
    if (one_sample) {
        long long sample = 0;
        if (!parse_whole(t[3].text, 1, PATCH_TEXT_SAMPLES, sample)) {
            return fail(
                where_in(where, t[3].column),
                "expected a sample number 1..16 of the instrument, not '" + t[3].text + "'");
        }
        line.entry.sample = static_cast<int>(sample) - 1;
    }
    for (const InstrumentLine& other : instruments_) {
        if (other.entry.instrument != line.entry.instrument ||
            other.entry.sample != line.entry.sample)
            continue;
        return fail(line.where, "instrument " + number +
                                    (one_sample ? " sample " + t[3].text : std::string()) +
                                    " already has a slot, on line " +
                                    std::to_string(other.where.line) + " of " + *other.where.file);
    }
    instruments_.push_back(std::move(line));
    return true;
}

int TextReader::slot_of(const std::string& word, const Where& w, int lo) {
    long long number = 0;
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        if (parse_whole(word, lo, BANK_SLOTS - 1, number)) return static_cast<int>(number);
        fail(w,
             "expected a slot " + std::to_string(lo) + "..19 or a slot's name, not '" + word + "'");
        return -1;
    }
    for (int slot = 1; slot < BANK_SLOTS; ++slot)
        if (names_[slot] == word) return slot;
    fail(w, "unknown slot '" + word + "' (expected a number " + std::to_string(lo) +
                "..19 or a name given by 'slot NAME NUMBER')");
    return -1;
}

// Fills an op's parameters from its text through op_fields.
class TextFieldReader {
public:
    TextFieldReader(TextReader& reader, OpSource& op) : reader_(reader), op_(op) {}

    void floats(auto... f) { (float_field(f.name, f.index, f.value), ...); }
    void bytes(auto... f) { (byte_field(f.name, f.index, f.value), ...); }
    void slots(auto... f) { (slot_field(f.name, f.index, f.value), ...); }
    void unused_byte() {}
    void count(Field<BreakpointTable> table);
    void points(Field<BreakpointTable>) {}
    void events(Field<std::vector<SequenceEvent>> events, size_t count);
    void ints(auto... f) { (int_field(f.name, f.index, f.value), ...); }

    bool ok() const { return ok_; }
    bool fail(const Where& w, const std::string& what) { return ok_ = reader_.fail(w, what); }
    // The names of every parameter of the kind, for messages.
    std::string names;

private:
    Param* find(const char* name, int index) {
        const std::string full = field_name(name, index);
        if (!names.empty()) names += ", ";
        names += full;
        if (!ok_) return nullptr;
        Param* found = nullptr;
        for (Param& p : op_.params) {
            if (p.name != full) continue;
            if (found) {
                fail(p.where, "'" + full + "' is given twice");
                return nullptr;
            }
            found = &p;
        }
        if (found) found->used = true;
        return found;
    }
    void float_field(const char* name, int index, double& value) {
        Param* p = find(name, index);
        if (!p) return;
        float v = 0;
        const FloatParse parsed = parse_float(p->value, v);
        if (parsed == FloatParse::not_a_number) {
            fail(p->where, "expected a number for '" + p->name + "', not '" + p->value + "'");
        } else if (parsed == FloatParse::out_of_range) {
            fail(p->where, "'" + p->name + "' = " + p->value +
                               " is outside its range (a finite float of magnitude at most 1e6)");
        }
        value = v;
    }
    void byte_field(const char* name, int index, uint8_t& value) {
        Param* p = find(name, index);
        if (!p) return;
        long long v = 0;
        if (!parse_whole(p->value, 0, 255, v)) {
            fail(p->where, "'" + p->name + "' = " + p->value +
                               " is outside its range (expected a whole number 0..255)");
        }
        value = static_cast<uint8_t>(v);
    }
    void slot_field(const char* name, int index, uint8_t& value) {
        Param* p = find(name, index);
        if (!p) return;
        const int slot = reader_.slot_of(p->value, p->where, 0);
        if (slot < 0) ok_ = false;
        else value = static_cast<uint8_t>(slot);
    }
    void int_field(const char* name, int index, int32_t& value) {
        Param* p = find(name, index);
        if (!p) return;
        long long v = 0;
        if (!parse_whole(p->value, INT32_MIN, INT32_MAX, v)) {
            fail(p->where, "'" + p->name + "' = " + p->value +
                               " is outside its range (expected a 32-bit whole number)");
        }
        value = static_cast<int32_t>(v);
    }

    TextReader& reader_;
    OpSource& op_;
    bool ok_ = true;
};

void TextFieldReader::count(Field<BreakpointTable> table) {
    Param* p = find(table.name, table.index);
    if (!p) return;
    const std::string& v = p->value;
    if (v.size() < 2 || v.front() != '[' || v.back() != ']') {
        fail(p->where, "expected a table [x,y x,y ...] for '" + p->name + "'");
        return;
    }
    for (std::string_view point : split_words(std::string_view(v).substr(1, v.size() - 2))) {
        const size_t comma = point.find(',');
        BreakpointPoint bp{};
        float x = 0, y = 0;
        if (comma == std::string_view::npos ||
            parse_float(point.substr(0, comma), x) != FloatParse::ok ||
            parse_float(point.substr(comma + 1), y) != FloatParse::ok) {
            fail(p->where, "expected points x,y of numbers of magnitude at most 1e6 in '" +
                               p->name + "', not '" + std::string(point) + "'");
            return;
        }
        bp.x = x;
        bp.y = y;
        table.value.push_back(bp);
    }
    if (table.value.empty() || table.value.size() > MAX_TABLE_POINTS) {
        fail(p->where, "'" + p->name + "' has " + std::to_string(table.value.size()) +
                           " points (expected 1..255)");
    }
}

// The events come from the rows once every other value is read (TextReader::encode).
void TextFieldReader::events(Field<std::vector<SequenceEvent>> events, size_t count) {
    events.value.assign(count, SequenceEvent{});
}

bool TextReader::encode(OpSource& src, PatchSetData& data, std::array<bool, BANK_SLOTS>& written) {
    const int target = slot_of(src.target.text, where_in(src.where, src.target.column), 1);
    if (target < 0) return false;
    OpData op;
    op.code = src.kind->code;
    op.target = static_cast<uint8_t>(target);
    op.params = src.kind->blank_params();
    if (auto* s = std::get_if<Sequence>(&op.params); s && !src.rows.empty()) {
        // Without channels= and rows=, the first row's cells and the last row's number tell them.
        s->channels =
            static_cast<uint8_t>(std::min<size_t>(255, split_cells(src.rows[0].cells).size()));
        s->rows = static_cast<uint8_t>(std::min(255, src.rows.back().number + 1));
    }
    TextFieldReader fields(*this, src);
    std::visit([&fields](auto& p) { op_fields(fields, p); }, op.params);
    if (!fields.ok()) return false;
    if (auto* s = std::get_if<Sequence>(&op.params)) {
        for (const RowLine& row : src.rows) {
            if (row.number >= s->rows) {
                return fail(row.where, "row " + std::to_string(row.number) +
                                           " lies beyond the sequence's " +
                                           std::to_string(s->rows) + " rows");
            }
            const std::vector<std::string_view> cells = split_cells(row.cells);
            size_t used = cells.size();
            if (used > 1 && blank(cells.back())) --used;  // a closing '|'
            if (used != s->channels) {
                return fail(row.where, "expected " + std::to_string(s->channels) +
                                           " cells in the row, found " + std::to_string(used));
            }
            for (size_t c = 0; c < used; ++c) {
                SequenceEvent& e = s->events[static_cast<size_t>(row.number) * s->channels + c];
                if (!parse_cell(cells[c], &names_, e)) {
                    return fail(row.where, "cell " + std::to_string(c + 1) + " '" +
                                               std::string(cells[c]) +
                                               "' does not parse (expected 'note slot volume': "
                                               "C-4 6 40, --- . ..; volume 1..100)");
                }
            }
        }
    } else if (!src.rows.empty()) {
        return fail(src.rows[0].where, "rows belong to a sequence");
    }
    for (const Param& p : src.params) {
        if (!p.used) {
            Where name_at = p.where;
            name_at.column -= static_cast<int>(p.name.size()) + 1;
            return fail(name_at, "unknown parameter '" + p.name + "' of " + src.kind->keyword +
                                     (fields.names.empty() ? " (it takes none)"
                                                           : " (expected " + fields.names + ")"));
        }
    }
    std::vector<int> reads;
    op_slots_read(op, reads);
    for (const int slot : reads) {
        if (slot <= 0 || slot >= BANK_SLOTS || written[slot]) continue;
        const std::string name = names_[slot].empty() ? std::to_string(slot) : names_[slot];
        return fail(src.where, "slot '" + name + "' is read before an op writes it (expected " +
                                   "an op that writes it first, or 'slot NAME " +
                                   std::to_string(slot) + " input' when an earlier set fills it)");
    }
    written[target] = true;
    bool fitted = false;
    std::visit([&](const auto& p) { fitted = append_op(data, op.code, op.target, p); }, op.params);
    if (!fitted) return fail(src.where, "a value does not fit the format");
    return true;
}

bool TextReader::build(PatchText& out) {
    PatchText result;
    result.names = names_;
    std::array<bool, BANK_SLOTS> written{};
    for (const SlotDeclaration& d : slots_)
        if (d.input) written[d.slot] = true;
    for (OpSource& op : ops_)
        if (!encode(op, result.set, written)) return false;
    result.set.floats.insert(result.set.floats.end(), trailing_floats_.begin(),
                             trailing_floats_.end());
    result.set.ints.insert(result.set.ints.end(), trailing_ints_.begin(), trailing_ints_.end());
    result.set.bytes.insert(result.set.bytes.end(), trailing_bytes_.begin(), trailing_bytes_.end());
    for (InstrumentLine& line : instruments_) {
        const int slot = slot_of(line.slot.text, line.slot_where, 1);
        if (slot < 0) return false;
        if (!written[slot]) {
            return fail(line.slot_where, "slot '" + line.slot.text +
                                             "' is one that no op of the set writes (expected a "
                                             "slot an op writes, or one declared input)");
        }
        line.entry.slot = slot;
        result.instruments.push_back(line.entry);
    }
    std::string problem;
    if (!check_patch_set(result.set.view(), SlotLengths{}, &problem)) {
        // The check names the op as "op N (code 0xCC): what is wrong".
        int n = -1;
        const size_t colon = problem.find("): ");
        if (std::sscanf(problem.c_str(), "op %d", &n) == 1 && n >= 0 &&
            n < static_cast<int>(ops_.size()) && colon != std::string::npos) {
            return fail(ops_[n].where,
                        std::string(ops_[n].kind->keyword) + ": " + problem.substr(colon + 3));
        }
        Where start{
            std::make_shared<const std::string>(include_stack_.empty() ? std::string("patch text")
                                                                       : include_stack_.front()),
            1, 1};
        if (!ops_.empty()) start = ops_.front().where;
        return fail(start, problem);
    }
    out = std::move(result);
    return true;
}

// --- Writing ----------------------------------------------------------------------------------

std::string slot_word(const SlotNames& names, int slot) {
    if (slot <= 0 || slot >= BANK_SLOTS) return std::to_string(slot);
    return names[slot].empty() ? "slot" + std::to_string(slot) : names[slot];
}

// Writes an op's parameters as text through op_fields.
class TextFieldWriter {
public:
    TextFieldWriter(const SlotNames& names, int channels) : names_(names), channels_(channels) {}

    void floats(auto... f) { (put(f.name, f.index, float_text(static_cast<float>(f.value))), ...); }
    void bytes(auto... f) { (put(f.name, f.index, std::to_string(f.value)), ...); }
    void slots(auto... f) {
        (put(f.name, f.index, f.value == 0 ? std::string("0") : slot_word(names_, f.value)), ...);
    }
    void unused_byte() {}
    void count(Field<const BreakpointTable>) {}
    void points(Field<const BreakpointTable> table) {
        std::string points = "[";
        for (size_t k = 0; k < table.value.size(); ++k) {
            if (k > 0) points += ' ';
            points += float_text(static_cast<float>(table.value[k].x));
            points += ',';
            points += float_text(static_cast<float>(table.value[k].y));
        }
        points += ']';
        put(table.name, table.index, points);
    }
    void events(Field<const std::vector<SequenceEvent>> events, size_t count);
    void ints(auto... f) { (put(f.name, f.index, std::to_string(f.value)), ...); }

    std::string line;
    std::string rows;
    bool shown = true;  // false: an event the rows cannot show

private:
    // " name=value" after what the line holds.
    void put(const char* name, int index, const std::string& value) {
        line += ' ';
        line += name;
        if (index >= 0) line += std::to_string(index);
        line += '=';
        line += value;
    }

    const SlotNames& names_;
    int channels_;
};

void TextFieldWriter::events(Field<const std::vector<SequenceEvent>> events, size_t count) {
    if (channels_ <= 0 || count == 0) return;
    const size_t row_count = count / static_cast<size_t>(channels_);
    int slot_width = 1;  // the cells' slot column, as wide as the longest slot word
    for (const SequenceEvent& e : events.value)
        if (e.slot > 0 && e.slot < BANK_SLOTS)
            slot_width = std::max(slot_width, static_cast<int>(slot_word(names_, e.slot).size()));
    for (size_t r = 0; r < row_count; ++r) {
        std::string row;
        bool empty = true;
        for (int c = 0; c < channels_; ++c) {
            const SequenceEvent& e = events.value[r * channels_ + c];
            if (e.note < 0 || e.note > HIGHEST_NOTE || e.slot < 0 || e.slot >= BANK_SLOTS ||
                e.volume < 0 || e.volume > HIGHEST_VOLUME) {
                shown = false;
                return;
            }
            if (e.note != 0 || e.slot != 0 || e.volume != 0) empty = false;
            std::string slot = e.slot == 0 ? "." : slot_word(names_, e.slot);
            std::string volume = e.volume == 0 ? ".." : std::to_string(e.volume);
            char cell[64];
            std::snprintf(cell, sizeof cell, " | %s %-*s %-3s", note_text(e.note).c_str(),
                          slot_width, slot.c_str(), volume.c_str());
            row += cell;
        }
        if (empty) continue;
        while (!row.empty() && row.back() == ' ') row.pop_back();
        char number[8];
        std::snprintf(number, sizeof number, "  %02zu", r);
        rows += number + row + "\n";
    }
}

template <class T>
bool same_values(std::span<const T> stream, size_t from, const std::vector<T>& values) {
    if (from + values.size() > stream.size()) return false;
    return std::equal(values.begin(), values.end(), stream.begin() + static_cast<long>(from));
}

std::string op_label(int n, uint8_t code) {
    char text[40];
    std::snprintf(text, sizeof text, "op %d (code 0x%02X): ", n, code);
    return text;
}

}  // namespace

bool read_patch_text(std::string_view text, const std::string& source_name,
                     const PatchTextSource& include, PatchText* out, std::string* error) {
    TextReader reader(include);
    PatchText result;
    if (!reader.read_file(text, source_name, 0) || !reader.build(result)) {
        if (error) *error = reader.error();
        return false;
    }
    if (out) *out = std::move(result);
    return true;
}

namespace {

bool read_whole_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    *text = all.str();
    return true;
}

}  // namespace

bool read_patch_source(const std::string& path, std::string* text) {
    return read_whole_file(path, text);
}

bool read_patch_file(const std::string& path, PatchText* out, std::string* error) {
    std::string text;
    if (!read_whole_file(path, &text)) {
        if (error) *error = path + ": cannot read the file";
        return false;
    }
    return read_patch_text(text, path, read_whole_file, out, error);
}

namespace {

bool write_text(const PatchSet& set, const SlotNames& names,
                std::span<const InstrumentSlot> instruments, std::string* text,
                std::string* error) {
    auto refuse = [error](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    for (int slot = 1; slot < BANK_SLOTS; ++slot) {
        if (names[slot].empty()) continue;
        if (!valid_slot_name(names[slot]))
            return refuse("slot " + std::to_string(slot) + " has no valid name: '" + names[slot] +
                          "'");
        for (int other = 1; other < slot; ++other)
            if (names[other] == names[slot])
                return refuse("slots " + std::to_string(other) + " and " + std::to_string(slot) +
                              " share the name '" + names[slot] + "'");
    }
    if (set.op_count < 0 || set.op_count > MAX_SET_OPS)
        return refuse(std::to_string(set.op_count) + " ops (must be 0.." +
                      std::to_string(MAX_SET_OPS) + ")");
    std::string ops_text;
    std::array<bool, BANK_SLOTS> used{}, written{}, input{};
    StreamCursor cursor;
    auto op = std::make_unique<OpData>();
    for (int n = 0; n < set.op_count; ++n) {
        const uint8_t code = set.ops[n];
        const OpKindInfo& kind = op_kind(code);
        if (kind.keyword[0] == '\0') return refuse(op_label(n, code) + "no op kind has this code");
        const StreamCursor start = cursor;
        read_op(set, n, cursor, *op);
        if (cursor.floats > set.floats.size() || cursor.ints > set.ints.size() ||
            cursor.bytes > set.bytes.size())
            return refuse(op_label(n, code) + "the streams end before its values");
        if (op->target == 0 || op->target >= BANK_SLOTS)
            return refuse(op_label(n, code) + "target slot " + std::to_string(op->target) +
                          " (must be 1..19)");
        // Written again from what was read, the op must give the same stream values: a byte
        // that the engine skips and that is not 0 has no place in the text.
        PatchSetData again;
        std::visit([&](const auto& p) { append_op(again, code, op->target, p); }, op->params);
        if (!same_values(set.floats, start.floats, again.floats) ||
            !same_values(set.ints, start.ints, again.ints) ||
            !same_values(set.bytes, start.bytes, again.bytes))
            return refuse(op_label(n, code) + "holds bytes that the engine skips and are not 0");
        const auto* sequence = std::get_if<Sequence>(&op->params);
        TextFieldWriter fields(names, sequence ? sequence->channels : 0);
        std::visit([&fields](const auto& p) { op_fields(fields, p); }, op->params);
        if (!fields.shown)
            return refuse(op_label(n, code) +
                          "a note event outside the rows' forms (note above B-9, slot above 19 "
                          "or volume above 100)");
        std::vector<int> reads;
        op_slots_read(*op, reads);
        if (sequence) {
            for (const SequenceEvent& e : sequence->events)
                if (e.slot > 0 && e.slot < BANK_SLOTS) reads.push_back(e.slot);
        }
        if (const auto* mix = std::get_if<SlotMix>(&op->params)) {
            for (const uint8_t s : mix->source) reads.push_back(s);
        }
        if (const auto* c = std::get_if<SlotCopy>(&op->params)) reads.push_back(c->source);
        if (const auto* m = std::get_if<CrossModulate>(&op->params)) reads.push_back(m->modulator);
        for (const int slot : reads) {
            if (slot <= 0 || slot >= BANK_SLOTS) continue;
            used[slot] = true;
            if (!written[slot]) input[slot] = true;
        }
        used[op->target] = true;
        written[op->target] = true;
        ops_text += std::string(kind.keyword) + " " + slot_word(names, op->target) + fields.line +
                    "\n" + fields.rows;
    }
    std::string table;
    for (const InstrumentSlot& entry : instruments) {
        if (entry.instrument < 0 || entry.instrument >= PATCH_TEXT_INSTRUMENTS ||
            entry.sample < -1 || entry.sample >= PATCH_TEXT_SAMPLES || entry.slot <= 0 ||
            entry.slot >= BANK_SLOTS)
            return refuse("instrument " + std::to_string(entry.instrument) + " sample " +
                          std::to_string(entry.sample) + " slot " + std::to_string(entry.slot) +
                          " is outside the table's forms (instruments 0..127, samples -1..15, "
                          "slots 1..19)");
        char number[8];
        std::snprintf(number, sizeof number, "%02X", entry.instrument + 1);
        table += std::string("instrument ") + number +
                 (entry.sample >= 0 ? " sample " + std::to_string(entry.sample + 1) : "") + " " +
                 slot_word(names, entry.slot) + "\n";
        used[entry.slot] = true;
        if (!written[entry.slot]) input[entry.slot] = true;
    }
    std::string out;
    for (int slot = 1; slot < BANK_SLOTS; ++slot) {
        if (!used[slot]) continue;
        out += "slot " + slot_word(names, slot) + " " + std::to_string(slot) +
               (input[slot] ? " input" : "") + "\n";
    }
    if (!out.empty()) out += "\n";
    if (!table.empty()) out += table + "\n";
    out += ops_text;
    if (cursor.floats < set.floats.size()) {
        out += "trailing floats";
        for (size_t k = cursor.floats; k < set.floats.size(); ++k)
            out += " " + float_text(set.floats[k]);
        out += "\n";
    }
    if (cursor.ints < set.ints.size()) {
        out += "trailing ints";
        for (size_t k = cursor.ints; k < set.ints.size(); ++k)
            out += " " + std::to_string(set.ints[k]);
        out += "\n";
    }
    if (cursor.bytes < set.bytes.size()) {
        out += "trailing bytes";
        for (size_t k = cursor.bytes; k < set.bytes.size(); ++k)
            out += " " + std::to_string(set.bytes[k]);
        out += "\n";
    }
    if (text) *text = std::move(out);
    return true;
}

}  // namespace

bool write_patch_text(const PatchSet& set, const SlotNames& names, std::string* text,
                      std::string* error) {
    return write_text(set, names, {}, text, error);
}

bool write_patch_text(const PatchText& patches, std::string* text, std::string* error) {
    return write_text(patches.set.view(), patches.names, patches.instruments, text, error);
}

bool parse_sequence_row(std::string_view row, int channels, std::vector<SequenceEvent>& events) {
    events.assign(static_cast<size_t>(channels), SequenceEvent{});
    const std::vector<std::string_view> cells = split_cells(row);
    if (static_cast<int>(cells.size()) != channels) return false;
    for (int c = 0; c < channels; ++c)
        if (!parse_cell(cells[c], nullptr, events[c])) return false;
    return true;
}
