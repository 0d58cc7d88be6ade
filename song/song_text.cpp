// SPDX-License-Identifier: MIT
#include "song/song_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

constexpr int TEXT_MAX_CHANNELS = 32;
constexpr int TEXT_MAX_ORDERS = 256;
constexpr int TEXT_MAX_INSTRUMENTS = 128;
constexpr int TEXT_MAX_ROWS = 256;
constexpr int TEXT_ENVELOPE_POINTS = 12;
constexpr int TEXT_NOTES = 96;
constexpr int SONG_NAME_LENGTH = 20;
constexpr int ITEM_NAME_LENGTH = 22;
constexpr int64_t TEXT_MAX_SAMPLE_FRAMES = int64_t{1} << 26;

const char* const NOTE_NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                    "F#", "G-", "G#", "A-", "A#", "B-"};
const char* const VIBRATO_TYPES[4] = {"sine", "square", "ramp-down", "ramp-up"};

// Volume-column commands after "set volume", by their number VOLUME_FIRST_COMMAND..0xF.
constexpr char VOLUME_COMMANDS[] = "-+DUSVPLRM";

// The parser's state. Every parse step returns false once it has recorded an error; the first
// error is the one reported.
struct Parser {
    std::string source;
    std::string error;
    std::unique_ptr<Song> song;
    int line_number = 0;
    Instrument* instrument = nullptr;  // the instrument whose lines follow
    int instrument_index = -1;
    Pattern* pattern = nullptr;  // the pattern whose rows follow
    int last_row = -1;
    std::vector<int> orders;
    bool have_channels = false;

    bool fail(const std::string& what) {
        if (error.empty()) {
            // Checks of the whole text (line 0) name no line. Appended piece by piece: g++ 12
            // mistakes `":" + std::to_string(n)` for an overlapping copy (-Wrestrict).
            error = source;
            if (line_number > 0) {
                error += ':';
                error += std::to_string(line_number);
            }
            error += ": ";
            error += what;
        }
        return false;
    }
};

using Words = std::vector<std::string>;

// Splits a line into words; a double-quoted name is one word (without its quotes).
bool split_words(const std::string& line, Parser& p, Words& words) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
        } else if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) return p.fail("a name lacks its closing quote");
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
                ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

std::string strip_comment(const std::string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        // A comment starts at a '#' that begins the line or follows a blank; the '#' of a sharp
        // note (C#4) follows its letter.
        if (line[i] == '#' && !quoted && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

bool parse_integer(const std::string& word, int base, long low, long high, const char* what,
                   Parser& p, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(word.c_str(), &end, base);
    if (word.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        return p.fail(std::string(what) + " '" + word + "' is not a number from " +
                      std::to_string(low) + " to " + std::to_string(high));
    }
    return true;
}

// parse_integer into a narrower field.
template <typename T>
bool parse_field(const std::string& word, int base, long low, long high, const char* what,
                 Parser& p, T& field) {
    long value = 0;
    if (!parse_integer(word, base, low, high, what, p, value)) return false;
    field = static_cast<T>(value);
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int parse_note_name(const std::string& word) {
    if (word.size() != 3 || word[2] < '0' || word[2] > '7') return -1;
    for (int s = 0; s < 12; ++s) {
        if (word.compare(0, 2, NOTE_NAMES[s]) == 0) return (word[2] - '0') * 12 + s + 1;
    }
    return -1;
}

std::string note_name(int note) {
    const int n = note - 1;
    return std::string(NOTE_NAMES[n % 12]) + static_cast<char>('0' + n / 12);
}

namespace {

bool copy_name(char* destination, const std::string& name, size_t width, Parser& p) {
    if (name.size() > width) {
        return p.fail("the name \"" + name + "\" is longer than " + std::to_string(width) +
                      " characters");
    }
    std::memset(destination, 0, width + 1);
    std::memcpy(destination, name.data(), name.size());
    return true;
}

bool expect_words(const Words& w, size_t count, Parser& p) {
    if (w.size() == count) return true;
    return p.fail("'" + w[0] + "' takes " + std::to_string(count - 1) + " value(s)");
}

bool parse_volume_column(const std::string& volume, Parser& p, uint8_t& byte) {
    if (volume == "..") return true;
    const int hi = volume.size() == 2 ? hex_digit(volume[0]) : -1;
    const int lo = volume.size() == 2 ? hex_digit(volume[1]) : -1;
    const char* command = volume.size() == 2 && volume[0] != '\0'
                              ? std::strchr(VOLUME_COMMANDS, std::toupper(volume[0]))
                              : nullptr;
    if (lo >= 0 && hi >= 0 && hi * 16 + lo <= VOLUME_SET_LAST - VOLUME_SET_FIRST) {
        byte = static_cast<uint8_t>(VOLUME_SET_FIRST + hi * 16 + lo);
    } else if (lo >= 0 && command) {
        byte = static_cast<uint8_t>(((command - VOLUME_COMMANDS) + VOLUME_FIRST_COMMAND) * 16 + lo);
    } else {
        return p.fail("the volume column '" + volume + "' is neither 00..40 nor a command (" +
                      VOLUME_COMMANDS + ") with a hex digit");
    }
    return true;
}

bool parse_effect(const std::string& effect, Parser& p, NoteCell& cell) {
    if (effect == "...") return true;
    const char letter = static_cast<char>(std::toupper(effect.empty() ? ' ' : effect[0]));
    int number = -1;
    if (letter >= '0' && letter <= '9') number = letter - '0';
    if (letter >= 'A' && letter <= 'Z') number = letter - 'A' + 10;
    const int hi = effect.size() == 3 ? hex_digit(effect[1]) : -1;
    const int lo = effect.size() == 3 ? hex_digit(effect[2]) : -1;
    if (number < 0 || hi < 0 || lo < 0) {
        return p.fail("the effect '" + effect + "' is not a letter and two hex digits");
    }
    cell.effect = static_cast<uint8_t>(number);
    cell.parameter = static_cast<uint8_t>(hi * 16 + lo);
    return true;
}

bool parse_cell(const std::string& text, Parser& p, NoteCell& cell) {
    std::istringstream in(text);
    std::string note, instrument, volume, effect, extra;
    if (!(in >> note >> instrument >> volume >> effect) || (in >> extra)) {
        return p.fail("the cell '" + text + "' is not 'note instrument volume effect'");
    }
    cell = NoteCell{};
    if (note == "===" || note == "off") {
        cell.note = KEY_OFF;
    } else if (note != "---" && note != "...") {
        const int n = parse_note_name(note);
        if (n < 1) return p.fail("'" + note + "' is no note (C-0 to B-7, === or ---)");
        cell.note = static_cast<uint8_t>(n);
    }
    if (instrument != ".." &&
        !parse_field(instrument, 16, 1, 128, "the instrument", p, cell.instrument)) {
        return false;
    }
    return parse_volume_column(volume, p, cell.volume) && parse_effect(effect, p, cell);
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool parse_row(const std::string& line, Parser& p) {
    if (!p.pattern) return p.fail("a row outside a pattern");
    Words parts;
    size_t start = 0;
    for (size_t bar = line.find('|');; bar = line.find('|', start)) {
        parts.push_back(
            line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // A trailing bar leaves an empty last part.
    if (parts.size() > 1 && trim(parts.back()).empty()) parts.pop_back();
    int row = 0;
    if (!parse_field(trim(parts[0]), 10, 0, p.pattern->row_count - 1, "the row", p, row))
        return false;
    if (row <= p.last_row) {
        return p.fail("row " + std::to_string(row) + " comes after row " +
                      std::to_string(p.last_row));
    }
    const int channels = p.song->channel_count;
    if (static_cast<int>(parts.size()) - 1 != channels) {
        return p.fail("row " + std::to_string(row) + " has " + std::to_string(parts.size() - 1) +
                      " cells for " + std::to_string(channels) + " channels");
    }
    for (int c = 0; c < channels; ++c) {
        NoteCell& cell = p.pattern->cells[static_cast<size_t>(row * channels + c)];
        if (!parse_cell(parts[static_cast<size_t>(c) + 1], p, cell)) return false;
    }
    p.last_row = row;
    return true;
}

struct EnvelopeText {
    EnvelopePoint* points;
    uint8_t count = 0, sustain = 0, loop_start = 0, loop_end = 0, type = 1;
};

bool parse_envelope_points(const Words& w, size_t& i, Parser& p, EnvelopeText& e) {
    for (; i < w.size() && w[i].find(',') != std::string::npos; ++i) {
        if (e.count == TEXT_ENVELOPE_POINTS) return p.fail("an envelope has at most 12 points");
        const size_t comma = w[i].find(',');
        long x = 0, y = 0;
        if (!parse_integer(w[i].substr(0, comma), 10, 0, 65535, "the envelope tick", p, x) ||
            !parse_integer(w[i].substr(comma + 1), 10, 0, 64, "the envelope value", p, y)) {
            return false;
        }
        if (e.count == 0 && x != 0) return p.fail("an envelope starts at tick 0");
        if (e.count > 0 && x <= e.points[e.count - 1].x) return p.fail("envelope ticks must rise");
        e.points[e.count++] = EnvelopePoint{static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    }
    if (e.count < 2) return p.fail("an envelope needs at least 2 points");
    return true;
}

bool parse_envelope_options(const Words& w, size_t i, Parser& p, EnvelopeText& e) {
    const long last = e.count - 1;
    for (; i < w.size(); ++i) {
        if (w[i] == "sustain" && i + 1 < w.size()) {
            if (!parse_field(w[++i], 10, 0, last, "the sustain point", p, e.sustain)) return false;
            e.type |= 2;
        } else if (w[i] == "loop" && i + 2 < w.size()) {
            if (!parse_field(w[++i], 10, 0, last, "the loop start", p, e.loop_start) ||
                !parse_field(w[++i], 10, e.loop_start, last, "the loop end", p, e.loop_end)) {
                return false;
            }
            e.type |= 4;
        } else {
            return p.fail("unexpected '" + w[i] + "' in an envelope (sustain P, loop A B)");
        }
    }
    return true;
}

bool parse_envelope(const Words& w, Parser& p, bool volume) {
    Instrument& in = *p.instrument;
    EnvelopeText e{volume ? in.volume_envelope : in.panning_envelope};
    size_t i = 1;
    if (!parse_envelope_points(w, i, p, e) || !parse_envelope_options(w, i, p, e)) return false;
    if (volume) {
        in.volume_point_count = e.count;
        in.volume_sustain_point = e.sustain;
        in.volume_loop_start = e.loop_start;
        in.volume_loop_end = e.loop_end;
        in.volume_envelope_type = e.type;
    } else {
        in.panning_point_count = e.count;
        in.panning_sustain_point = e.sustain;
        in.panning_loop_start = e.loop_start;
        in.panning_loop_end = e.loop_end;
        in.panning_envelope_type = e.type;
    }
    return true;
}

bool parse_keymap(const Words& w, Parser& p) {
    Instrument& in = *p.instrument;
    long sample = 0;
    if (w.size() == 2) {
        if (!parse_integer(w[1], 10, 1, MAX_SAMPLES_PER_INSTRUMENT, "the sample", p, sample))
            return false;
        std::memset(in.sample_map, static_cast<int>(sample - 1), sizeof in.sample_map);
        return true;
    }
    if (w.size() % 2 != 1)
        return p.fail("keymap takes a sample, or pairs of a note range and a sample");
    for (size_t i = 1; i + 1 < w.size(); i += 2) {
        const size_t dots = w[i].find("..");
        const int first = dots == std::string::npos ? -1 : parse_note_name(w[i].substr(0, dots));
        const int last = dots == std::string::npos ? -1 : parse_note_name(w[i].substr(dots + 2));
        if (first < 1 || last < first) return p.fail("'" + w[i] + "' is no note range (C-0..B-7)");
        if (!parse_integer(w[i + 1], 10, 1, MAX_SAMPLES_PER_INSTRUMENT, "the sample", p, sample))
            return false;
        for (int n = first; n <= last; ++n) in.sample_map[n - 1] = static_cast<uint8_t>(sample - 1);
    }
    return true;
}

bool parse_sample_option(const Words& w, size_t& i, Parser& p, Sample& sample) {
    const bool has_value = i + 1 < w.size();
    if (w[i] == "volume" && has_value)
        return parse_field(w[++i], 10, 0, 64, "the volume", p, sample.volume);
    if (w[i] == "panning" && has_value)
        return parse_field(w[++i], 10, 0, 255, "the panning", p, sample.panning);
    if (w[i] == "relative-note" && has_value) {
        return parse_field(w[++i], 10, -96, 95, "the relative note", p, sample.relative_note);
    }
    if (w[i] == "finetune" && has_value)
        return parse_field(w[++i], 10, -128, 127, "the finetune", p, sample.finetune);
    if (w[i] == "loop" && i + 3 < w.size()) {
        const std::string& mode = w[++i];
        if (mode == "forward") sample.loop_mode = LOOP_FORWARD;
        else if (mode == "pingpong") sample.loop_mode = LOOP_PINGPONG;
        else return p.fail("the loop '" + mode + "' is neither forward nor pingpong");
        if (!parse_field(w[++i], 10, 0, sample.length, "the loop start", p, sample.loop_start))
            return false;
        return parse_field(w[++i], 10, 1, sample.length - sample.loop_start, "the loop length", p,
                           sample.loop_length);
    }
    return p.fail("unexpected '" + w[i] + "' in a sample line");
}

bool parse_sample(const Words& w, Parser& p) {
    Instrument& in = *p.instrument;
    if (w.size() < 5 || w[3] != "length")
        return p.fail("a sample line is: sample N \"name\" length FRAMES ...");
    long number = 0;
    if (!parse_integer(w[1], 10, 1, MAX_SAMPLES_PER_INSTRUMENT, "the sample number", p, number))
        return false;
    if (number != in.sample_count + 1) {
        return p.fail("sample " + w[1] + " is out of sequence (expected " +
                      std::to_string(in.sample_count + 1) + ")");
    }
    in.samples[in.sample_count] = std::make_unique<Sample>();
    Sample* sample = in.samples[in.sample_count++].get();
    sample->volume = 64;
    sample->panning = 128;
    sample->bits = 16;
    sample->loop_mode = LOOP_NONE;
    if (!copy_name(sample->name, w[2], ITEM_NAME_LENGTH, p) ||
        !parse_field(w[4], 10, 0, TEXT_MAX_SAMPLE_FRAMES, "the length", p, sample->length)) {
        return false;
    }
    sample->loop_start = 0;
    sample->loop_length = sample->length;
    for (size_t i = 5; i < w.size(); ++i) {
        if (!parse_sample_option(w, i, p, *sample)) return false;
    }
    if (sample->length > 0) sample->data.assign(sample->length + SAMPLE_PADDING, 0);
    return true;
}

bool parse_vibrato(const Words& w, Parser& p) {
    Instrument& in = *p.instrument;
    if (!expect_words(w, 5, p)) return false;
    int type = -1;
    for (int t = 0; t < 4; ++t) {
        if (w[1] == VIBRATO_TYPES[t]) type = t;
    }
    if (type < 0)
        return p.fail("the vibrato type '" + w[1] + "' is not sine, square, ramp-down or ramp-up");
    in.vibrato_type = static_cast<uint8_t>(type);
    return parse_field(w[2], 10, 0, 255, "the vibrato sweep", p, in.vibrato_sweep) &&
           parse_field(w[3], 10, 0, 15, "the vibrato depth", p, in.vibrato_depth) &&
           parse_field(w[4], 10, 0, 63, "the vibrato rate", p, in.vibrato_rate);
}

bool parse_instrument_line(const Words& w, Parser& p) {
    if (!p.instrument) return p.fail("'" + w[0] + "' outside an instrument");
    if (w[0] == "fadeout") {
        long fadeout = 0;
        if (!expect_words(w, 2, p) || !parse_integer(w[1], 10, 0, 4095, "the fadeout", p, fadeout))
            return false;
        p.instrument->fadeout = static_cast<uint16_t>(fadeout << 1);  // stored doubled, as loaded
        return true;
    }
    if (w[0] == "vibrato") return parse_vibrato(w, p);
    if (w[0] == "volume-envelope" || w[0] == "panning-envelope") {
        return parse_envelope(w, p, w[0] == "volume-envelope");
    }
    if (w[0] == "keymap") return parse_keymap(w, p);
    return parse_sample(w, p);
}

bool start_instrument(const Words& w, Parser& p) {
    if (w.size() != 3) return p.fail("an instrument line is: instrument NN \"name\"");
    long number = 0;
    if (!parse_integer(w[1], 16, 1, TEXT_MAX_INSTRUMENTS, "the instrument number", p, number))
        return false;
    if (number != p.instrument_index + 2) {
        return p.fail("instrument " + w[1] +
                      " is out of sequence (instruments are numbered from 01 in hex)");
    }
    p.song->instruments.emplace_back();
    p.instrument_index = static_cast<int>(number - 1);
    p.instrument = &p.song->instruments.back();
    p.song->instrument_count = static_cast<int16_t>(number);
    p.pattern = nullptr;
    return copy_name(p.instrument->name, w[2], ITEM_NAME_LENGTH, p);
}

bool start_pattern(const Words& w, Parser& p) {
    if (w.size() != 4 || w[2] != "rows") return p.fail("a pattern line is: pattern N rows R");
    if (!p.have_channels) return p.fail("'channels' must come before the first pattern");
    long number = 0, rows = 0;
    if (!parse_integer(w[1], 10, 0, 255, "the pattern number", p, number)) return false;
    if (number != static_cast<long>(p.song->patterns.size()))
        return p.fail("pattern " + w[1] + " is out of sequence");
    if (!parse_integer(w[3], 10, 1, TEXT_MAX_ROWS, "the row count", p, rows)) return false;
    p.song->patterns.emplace_back();
    p.pattern = &p.song->patterns.back();
    p.pattern->row_count = static_cast<int32_t>(rows);
    p.pattern->cells.assign(static_cast<size_t>(rows * p.song->channel_count), NoteCell{});
    p.last_row = -1;
    p.instrument = nullptr;
    return true;
}

bool parse_order(const Words& w, Parser& p) {
    for (size_t i = 1; i < w.size(); ++i) {
        if (p.orders.size() == TEXT_MAX_ORDERS)
            return p.fail("the order list has at most 256 entries");
        long pattern = 0;
        if (!parse_integer(w[i], 10, 0, 255, "the pattern number", p, pattern)) return false;
        p.orders.push_back(static_cast<int>(pattern));
    }
    return true;
}

// The song-wide settings: one keyword and its value.
bool parse_setting(const Words& w, Parser& p) {
    Song& song = *p.song;
    const std::string& key = w[0];
    if (!expect_words(w, 2, p)) return false;
    if (key == "song") return copy_name(song.name, w[1], SONG_NAME_LENGTH, p);
    if (key == "channels") {
        if (!song.patterns.empty()) return p.fail("'channels' must come before the first pattern");
        p.have_channels = true;
        return parse_field(w[1], 10, 1, TEXT_MAX_CHANNELS, "the channel count", p,
                           song.channel_count);
    }
    if (key == "speed") return parse_field(w[1], 10, 1, 31, "the speed", p, song.default_speed);
    if (key == "bpm") return parse_field(w[1], 10, 32, 255, "the BPM", p, song.default_bpm);
    if (key == "restart") {
        return parse_field(w[1], 10, 0, TEXT_MAX_ORDERS - 1, "the restart position", p,
                           song.restart_position);
    }
    // frequencies
    if (w[1] != "linear" && w[1] != "amiga") return p.fail("frequencies are linear or amiga");
    song.flags = w[1] == "linear" ? SONG_FLAG_LINEAR : 0;
    return true;
}

bool parse_line(const std::string& raw, Parser& p) {
    const std::string line = strip_comment(raw);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return true;
    if (std::isdigit(static_cast<unsigned char>(line[first])) &&
        line.find('|') != std::string::npos) {
        return parse_row(line, p);
    }
    Words w;
    if (!split_words(line, p, w)) return false;
    const std::string& key = w[0];
    if (key == "song" || key == "channels" || key == "speed" || key == "bpm" ||
        key == "frequencies" || key == "restart") {
        return parse_setting(w, p);
    }
    if (key == "order") return parse_order(w, p);
    if (key == "instrument") return start_instrument(w, p);
    if (key == "pattern") return start_pattern(w, p);
    if (key == "fadeout" || key == "vibrato" || key == "volume-envelope" ||
        key == "panning-envelope" || key == "keymap" || key == "sample") {
        return parse_instrument_line(w, p);
    }
    return p.fail("unknown keyword '" + key + "'");
}

// Checks across the whole text, once every line is read.
bool finish(Parser& p) {
    Song& song = *p.song;
    p.line_number = 0;
    if (!p.have_channels) return p.fail("no 'channels' line");
    if (song.default_speed == 0 || song.default_bpm == 0)
        return p.fail("'speed' and 'bpm' are required");
    if (p.orders.empty()) return p.fail("no 'order' line");
    song.song_length = static_cast<int16_t>(p.orders.size());
    int used = 0;
    for (size_t k = 0; k < p.orders.size(); ++k) {
        song.orders[k] = static_cast<uint8_t>(p.orders[k]);
        used = std::max(used, p.orders[k] + 1);
        if (p.orders[k] >= static_cast<int>(song.patterns.size())) {
            return p.fail("the order list names pattern " + std::to_string(p.orders[k]) +
                          ", which is not written");
        }
    }
    if (song.restart_position >= song.song_length)
        return p.fail("the restart position lies past the order list");
    song.used_pattern_count = used;
    song.pattern_count = static_cast<int32_t>(song.patterns.size());
    song.instrument_count = static_cast<int16_t>(song.instruments.size());
    song.initial_global_volume = 64;
    return true;
}

void print_envelope(std::ostringstream& out, const char* key, const EnvelopePoint* points,
                    int count, int type, int sustain, int loop_start, int loop_end) {
    if (!(type & 1) || count < 2) return;
    out << "  " << key;
    for (int k = 0; k < count; ++k) out << ' ' << points[k].x << ',' << points[k].y;
    if (type & 2) out << " sustain " << sustain;
    if (type & 4) out << " loop " << loop_start << ' ' << loop_end;
    out << '\n';
}

void print_keymap(std::ostringstream& out, const Instrument& in) {
    bool uniform = true;
    for (int n = 1; n < TEXT_NOTES; ++n) uniform = uniform && in.sample_map[n] == in.sample_map[0];
    out << "  keymap";
    if (uniform) {
        out << ' ' << in.sample_map[0] + 1 << '\n';
        return;
    }
    for (int n = 0; n < TEXT_NOTES;) {
        int last = n;
        while (last + 1 < TEXT_NOTES && in.sample_map[last + 1] == in.sample_map[n]) ++last;
        out << ' ' << note_name(n + 1) << ".." << note_name(last + 1) << ' '
            << in.sample_map[n] + 1;
        n = last + 1;
    }
    out << '\n';
}

std::string print_cell(const NoteCell& cell) {
    char text[16];
    std::string note = cell.note == KEY_OFF                        ? "==="
                       : cell.note >= 1 && cell.note <= TEXT_NOTES ? note_name(cell.note)
                                                                   : "---";
    std::string instrument = "..";
    if (cell.instrument) {
        std::snprintf(text, sizeof text, "%02X", cell.instrument);
        instrument = text;
    }
    std::string volume = "..";
    if (is_set_volume_byte(cell.volume)) {
        std::snprintf(text, sizeof text, "%02X", cell.volume - VOLUME_SET_FIRST);
        volume = text;
    } else if (volume_command(cell.volume) >= VOLUME_FIRST_COMMAND) {
        std::snprintf(text, sizeof text, "%c%X",
                      VOLUME_COMMANDS[volume_command(cell.volume) - VOLUME_FIRST_COMMAND],
                      volume_parameter(cell.volume));
        volume = text;
    }
    std::string effect = "...";
    if (cell.effect || cell.parameter) {
        const char letter =
            static_cast<char>(cell.effect < 10 ? '0' + cell.effect : 'A' + cell.effect - 10);
        std::snprintf(text, sizeof text, "%c%02X", letter, cell.parameter);
        effect = text;
    }
    return note + ' ' + instrument + ' ' + volume + ' ' + effect;
}

}  // namespace

std::unique_ptr<Song> parse_song_text(const std::string& text, const std::string& source_name,
                                      std::string* error) {
    Parser p;
    p.source = source_name;
    p.song = std::make_unique<Song>();
    std::istringstream in(text);
    std::string line;
    bool parsed = true;
    while (parsed && std::getline(in, line)) {
        ++p.line_number;
        parsed = parse_line(line, p);
    }
    if (parsed) parsed = finish(p);
    if (!parsed) {
        if (error) *error = p.error;
        return nullptr;
    }
    return std::move(p.song);
}

std::string print_song_text(const Song& song) {
    std::ostringstream out;
    out << "song \"" << std::string(song.name, strnlen(song.name, SONG_NAME_LENGTH)) << "\"\n"
        << "channels " << song.channel_count << '\n'
        << "speed " << song.default_speed << '\n'
        << "bpm " << song.default_bpm << '\n'
        << "frequencies " << ((song.flags & SONG_FLAG_LINEAR) ? "linear" : "amiga") << '\n'
        << "restart " << song.restart_position << '\n';
    for (int k = 0; k < song.song_length; ++k) {
        if (k % 16 == 0) out << (k ? "\n" : "") << "order";
        out << ' ' << static_cast<int>(song.orders[k]);
    }
    out << "\n";
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& in = song.instruments[static_cast<size_t>(i)];
        char number[8];
        std::snprintf(number, sizeof number, "%02X", i + 1);
        out << "\ninstrument " << number << " \""
            << std::string(in.name, strnlen(in.name, ITEM_NAME_LENGTH)) << "\"\n";
        if (in.fadeout) out << "  fadeout " << (in.fadeout >> 1) << '\n';
        if (in.vibrato_type || in.vibrato_sweep || in.vibrato_depth || in.vibrato_rate) {
            out << "  vibrato " << VIBRATO_TYPES[in.vibrato_type & 3] << ' ' << +in.vibrato_sweep
                << ' ' << +in.vibrato_depth << ' ' << +in.vibrato_rate << '\n';
        }
        print_envelope(out, "volume-envelope", in.volume_envelope, in.volume_point_count,
                       in.volume_envelope_type, in.volume_sustain_point, in.volume_loop_start,
                       in.volume_loop_end);
        print_envelope(out, "panning-envelope", in.panning_envelope, in.panning_point_count,
                       in.panning_envelope_type, in.panning_sustain_point, in.panning_loop_start,
                       in.panning_loop_end);
        if (in.sample_count > 0) print_keymap(out, in);
        for (int j = 0; j < in.sample_count; ++j) {
            const Sample& s = *in.samples[j];
            out << "  sample " << j + 1 << " \""
                << std::string(s.name, strnlen(s.name, ITEM_NAME_LENGTH)) << "\" length "
                << s.length << " volume " << +s.volume << " panning " << s.panning
                << " relative-note " << +s.relative_note << " finetune " << +s.finetune;
            if (s.loop_mode == LOOP_FORWARD || s.loop_mode == LOOP_PINGPONG) {
                out << " loop " << (s.loop_mode == LOOP_FORWARD ? "forward" : "pingpong") << ' '
                    << s.loop_start << ' ' << s.loop_length;
            }
            out << '\n';
        }
    }
    for (size_t i = 0; i < song.patterns.size(); ++i) {
        const Pattern& pattern = song.patterns[i];
        out << "\npattern " << i << " rows " << pattern.row_count << '\n';
        for (int r = 0; r < pattern.row_count; ++r) {
            char number[16];
            std::snprintf(number, sizeof number, "%02d", r);
            out << number;
            for (int c = 0; c < song.channel_count; ++c) {
                out << " | "
                    << print_cell(pattern.cells[static_cast<size_t>(r * song.channel_count + c)]);
            }
            out << " |\n";
        }
    }
    return out.str();
}
