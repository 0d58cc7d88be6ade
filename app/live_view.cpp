// SPDX-License-Identifier: MIT
#include "app/live_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* NOTE_NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr const char* EFFECT_LETTERS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int XM_EFFECTS = 36;  // 0-9 and A-Z
// Meters show the level in dB from METER_FLOOR_DB (empty) to 0 dB (full).
constexpr double METER_FLOOR_DB = -48.0;
// The single-character meter of the narrowest cells, quietest first.
constexpr const char* METER_STEPS = " .:-=+*#";

// The XM letter that shows another format's effect (the numbers after Z): Scream Tracker's set
// speed and tempo as F, its fine-form slides as A, 2 and 1. 0 for none.
char other_effect_letter(uint8_t effect) {
    switch (effect) {
    case CELL_EFFECT_SET_SPEED:
    case CELL_EFFECT_SET_TEMPO: return 'F';
    case CELL_EFFECT_VOLUME_SLIDE_FINE: return 'A';
    case CELL_EFFECT_PORTA_DOWN_FINE: return '2';
    case CELL_EFFECT_PORTA_UP_FINE: return '1';
    case CELL_EFFECT_ARPEGGIO_RECALL: return '0';
    default: return 0;
    }
}

std::string note_text(uint8_t note) {
    if (note == 0) return "...";
    if (note == KEY_OFF) return "===";
    if (note > 96) return "???";
    const int n = note - 1;  // 0: C-0
    return std::string(NOTE_NAMES[n % 12]) + static_cast<char>('0' + n / 12);
}

std::string effect_text(uint8_t effect, uint8_t parameter) {
    if (effect == 0 && parameter == 0) return "...";
    char letter = effect < XM_EFFECTS ? EFFECT_LETTERS[effect] : other_effect_letter(effect);
    if (letter == 0) letter = '?';
    char text[8];
    std::snprintf(text, sizeof text, "%c%02X", letter, parameter);
    return text;
}

// `text` cut to `width` characters (the view's texts are printable ASCII and UTF-8 names: a
// name is cut between characters, never inside one), or padded with blanks to it when `pad`.
std::string fit(const std::string& text, int width, bool pad = false) {
    if (width <= 0) return std::string();
    std::string out = text;
    if (static_cast<int>(out.size()) > width) {
        auto cut = static_cast<size_t>(width);
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    if (pad && static_cast<int>(out.size()) < width) out.resize(static_cast<size_t>(width), ' ');
    return out;
}

// The first of `texts` that fits `width`; the last one cut to it when none does.
std::string first_that_fits(const std::vector<std::string>& texts, int width) {
    for (const std::string& text : texts) {
        if (static_cast<int>(text.size()) <= width) return text;
    }
    return fit(texts.back(), width);
}

const char* format_name(ModuleFormat format) {
    switch (format) {
    case ModuleFormat::xm: return "XM";
    case ModuleFormat::mod: return "MOD";
    case ModuleFormat::s3m: return "S3M";
    }
    return "";
}

// A channel's meter, `width` characters: its number, then a bar of '#' over '.' on the dB scale
// (or one character of METER_STEPS when there is no room for a bar), or "muted".
std::string meter_text(int channel, float peak, bool muted, int width) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d", channel + 1);
    const int room = width - 3;
    const double db = peak > 0 ? 20.0 * std::log10(static_cast<double>(peak)) : METER_FLOOR_DB;
    const double share = std::clamp((db - METER_FLOOR_DB) / -METER_FLOOR_DB, 0.0, 1.0);
    if (room < 1) {
        const int steps = static_cast<int>(std::char_traits<char>::length(METER_STEPS));
        const char mark = muted ? 'M' : METER_STEPS[std::lround(share * (steps - 1))];
        return fit(std::string(number) + mark, width, true);
    }
    if (muted) return fit(std::string(number) + " " + fit("muted", room), width, true);
    const auto filled = static_cast<int>(std::lround(share * room));
    return std::string(number) + " " + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(room - filled), '.');
}

const Pattern* pattern_at(const Song& song, int order) {
    if (order < 0 || order >= song.song_length) return nullptr;
    const int index = song.orders[order];
    if (index < 0 || index >= static_cast<int>(song.patterns.size())) return nullptr;
    return &song.patterns[static_cast<size_t>(index)];
}

// One pattern line: the row's label ('>' marks the row being heard) and its cells; blank cells
// for a row outside the pattern.
std::string pattern_line(const Song& song, const Pattern* pattern, int row, bool current,
                         const PatternFit& shape) {
    const bool inside = pattern != nullptr && row >= 0 && row < pattern->row_count;
    char label[16];
    if (inside) {
        std::snprintf(label, sizeof label, "%c%3d", current ? '>' : ' ', row);
    } else {
        std::snprintf(label, sizeof label, "%c   ", current ? '>' : ' ');
    }
    std::string line = label;
    for (int c = shape.first; c < shape.first + shape.channels; ++c) {
        line += '|';
        if (inside) {
            const size_t at = static_cast<size_t>(row) * static_cast<size_t>(song.channel_count) +
                              static_cast<size_t>(c);
            const NoteCell cell = at < pattern->cells.size() ? pattern->cells[at] : NoteCell{};
            line += cell_text(cell, shape.cell_width);
        } else {
            line += std::string(static_cast<size_t>(shape.cell_width), ' ');
        }
    }
    return line;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string volume_text(uint8_t volume) {
    if (volume == 0) return "..";
    char text[8];
    if (is_set_volume_byte(volume)) {
        std::snprintf(text, sizeof text, "%02X", volume - VOLUME_SET_FIRST);
        return text;
    }
    if (volume < VOLUME_FIRST_COMMAND << 4) return "..";  // the bytes between do nothing
    static constexpr char SIGNS[] = "-+DUSVPLRM";         // commands 6..F
    std::snprintf(text, sizeof text, "%c%X", SIGNS[volume_command(volume) - VOLUME_FIRST_COMMAND],
                  volume_parameter(volume));
    return text;
}

std::string cell_text(const NoteCell& cell, int width) {
    std::string text = note_text(cell.note);
    if (width < CELL_WIDTHS[1]) return text;
    char instrument[8] = "..";
    if (cell.instrument != 0) std::snprintf(instrument, sizeof instrument, "%02X", cell.instrument);
    text += std::string(" ") + instrument;
    if (width < CELL_WIDTHS[0]) return text;
    return text + " " + volume_text(cell.volume) + " " + effect_text(cell.effect, cell.parameter);
}

PatternFit fit_pattern(int columns, int channel_count, int first) {
    PatternFit shape;
    const int room = columns - 1 - ROW_LABEL_WIDTH;  // the last column stays free
    if (channel_count <= 0) return shape;
    for (const int width : CELL_WIDTHS) {
        const int fits = room / (width + 1);  // each cell after a '|'
        if (fits >= 1) {
            shape.channels = std::min(fits, channel_count);
            shape.cell_width = width;
            shape.first = std::clamp(first, 0, channel_count - shape.channels);
            return shape;
        }
    }
    return shape;
}

std::vector<std::string> view_frame(const ViewState& state, int columns, int rows) {
    std::vector<std::string> lines;
    const int width = columns - 1;
    if (rows <= 0 || width <= 0 || state.song == nullptr) return lines;
    const Song& song = *state.song;
    const PatternFit shape = fit_pattern(columns, song.channel_count, state.first_channel);
    const Pattern* pattern = pattern_at(song, state.order);
    const int pattern_index =
        state.order >= 0 && state.order < song.song_length ? song.orders[state.order] : -1;
    const int row_count = pattern != nullptr ? pattern->row_count : 0;

    // Header: the module, its format and the channels shown.
    std::string about = std::string(format_name(song.format)) + ", " +
                        std::to_string(song.channel_count) + " channels";
    if (shape.channels > 0 && shape.channels < song.channel_count) {
        about += " (" + std::to_string(shape.first + 1) + "-" +
                 std::to_string(shape.first + shape.channels) + " shown)";
    }
    // The name cut before the format goes, down to a few characters; then the format alone.
    std::vector<std::string> name_forms = {state.name + "  " + about};
    const int name_room = width - 2 - static_cast<int>(about.size());
    if (name_room >= 4) name_forms.push_back(fit(state.name, name_room) + "  " + about);
    name_forms.push_back(about);
    const std::string name_line = first_that_fits(name_forms, width);
    char tempo[48] = "";
    if (state.speed > 0)
        std::snprintf(tempo, sizeof tempo, "  speed %d  bpm %d", state.speed, state.bpm);
    char where[96];
    std::snprintf(where, sizeof where, "ord %d/%d  pat %d  row %d/%d", state.order,
                  song.song_length, pattern_index, state.row, row_count);
    char where_short[64];
    std::snprintf(where_short, sizeof where_short, "%d/%d %d/%d", state.order, song.song_length,
                  state.row, row_count);
    const std::string position_line =
        first_that_fits({std::string(where) + tempo, where, where_short}, width);
    const std::string time_line = first_that_fits(
        {state.time + " / " + state.length + state.marks, state.time + state.marks}, width);

    // What the height allows: the position and the time first, then one pattern row, the
    // meters, the name, the keys (while asked for) and further pattern rows.
    const std::vector<std::string> help = split_lines(state.help);
    const bool has_pattern = shape.channels > 0;
    int left = rows;
    auto take = [&](int wanted) {
        const int given = std::clamp(wanted, 0, left);
        left -= given;
        return given;
    };
    const int time_rows = take(1);
    const int position_rows = take(1);
    const int first_pattern_row = has_pattern ? take(1) : 0;
    const int meter_rows = has_pattern ? take(1) : 0;
    const int name_rows = take(1);
    const int help_rows = take(static_cast<int>(help.size()));
    const int pattern_rows = first_pattern_row + (has_pattern ? take(left) : 0);

    if (name_rows > 0) lines.push_back(name_line);
    if (position_rows > 0) lines.push_back(position_line);
    if (time_rows > 0) lines.push_back(time_line);
    if (meter_rows > 0) {
        std::string meters(ROW_LABEL_WIDTH, ' ');
        for (int c = shape.first; c < shape.first + shape.channels; ++c) {
            meters += ' ';
            meters += meter_text(c, state.peaks[static_cast<size_t>(c)],
                                 (state.muted >> c & 1u) != 0, shape.cell_width);
        }
        lines.push_back(meters);
    }
    // The row being heard in the middle, the rows before it above and those after below.
    const int above = (pattern_rows - 1) / 2;
    for (int k = 0; k < pattern_rows; ++k) {
        const int row = state.row - above + k;
        lines.push_back(pattern_line(song, pattern, row, row == state.row, shape));
    }
    for (int k = 0; k < help_rows; ++k) lines.push_back(help[static_cast<size_t>(k)]);
    for (std::string& line : lines) line = fit(line, width);
    return lines;
}
