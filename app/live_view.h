// SPDX-License-Identifier: MIT
// The live view of --play --view: a screenful redrawn many times a second while a module plays.
// Its header names the module and its format, then the position (order, pattern, row, speed, BPM)
// and the time; below it each channel's level meter and the pattern rows around the row being
// heard, one column per channel with the cells as trackers show them ("C-4 01 40 A0F": note,
// instrument, volume column, effect). The frame is built here as plain lines (view_frame, a pure
// function of what it shows and the screen's size); the status loop writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

// What one frame shows. The song is read only (the loaded module never changes while it plays).
struct ViewState {
    const Song* song = nullptr;
    std::string name;                         // the module's name, printable
    int32_t order = 0;                        // order position being heard
    int32_t row = 0;                          // row being heard
    int32_t speed = 0;                        // ticks per row; 0 when not known
    int32_t bpm = 0;                          // 0 when not known
    std::string time;                         // "m:ss.cc" heard
    std::string length;                       // "m:ss.cc", "no end", ...
    std::string marks;                        // "  paused  vol -3 dB" or empty
    std::array<float, MAX_CHANNELS> peaks{};  // each channel's level, 0..1
    uint32_t muted = 0;                       // bit c: channel c is muted
    std::string help;       // the keys, shown at the bottom while not empty (lines split at '\n')
    int first_channel = 0;  // the leftmost channel shown, when not all fit (fit_pattern)
};

// The cell widths the pattern takes, the widest first: "C-4 01 40 A0F", "C-4 01", "C-4".
inline constexpr int CELL_WIDTHS[] = {13, 6, 3};
// Columns before the first channel: the mark of the row being heard and the row's number.
inline constexpr int ROW_LABEL_WIDTH = 4;

// The text of a cell at `width` (one of CELL_WIDTHS): "..." for an empty note, "===" for a key
// off, ".." for no instrument or volume, the effect as its letter and parameter in hexadecimal.
std::string cell_text(const NoteCell& cell, int width);
// A volume-column byte as FastTracker 2 shows it: "40" for a volume (hexadecimal), a command's
// sign and its parameter ("-4" slide down, "+4" up, "D4" and "U4" the fine slides, "S4" vibrato
// speed, "V4" vibrato, "P4" pan, "L4" and "R4" pan slides, "M4" tone portamento), ".." for none.
std::string volume_text(uint8_t volume);

// How many channels, and at which cell width, a screen `columns` wide shows: the widest cell that
// shows at least one channel, as many channels as fit at it (up to the song's), from channel
// `first` on (moved left so that the columns are filled). Zero channels when not even the
// narrowest fits.
struct PatternFit {
    int channels = 0;
    int cell_width = 0;
    int first = 0;
};
PatternFit fit_pattern(int columns, int channel_count, int first = 0);

// The frame's lines for a screen `columns` wide and `rows` high: at most `rows` lines, each at
// most columns - 1 characters (a line that fills the last column would make some terminals wrap
// or lose its last character to the clear after it). The row being heard starts with '>'. Small
// screens lose, in turn, pattern rows, the meters, the name line, and then the lines' ends; the
// time and the marks stay longest.
std::vector<std::string> view_frame(const ViewState& state, int columns, int rows);
