// SPDX-License-Identifier: MIT
// The live view's frame: whatever the screen's size, no line wider than the screen (less its
// last column) and no more lines than its rows; the row being heard marked, with the rows around
// it; the cells, meters and header as a listener reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/live_view.h"
#include "app/status_loop.h"

namespace {

// Eight channels, two patterns of 64 and 32 rows; every cell of pattern 0 holds a note with
// instrument, volume and effect so that each column shows all its fields.
std::unique_ptr<Song> fixture_song() {
    auto song = std::make_unique<Song>();
    song->channel_count = 8;
    song->song_length = 3;
    song->orders[0] = 0;
    song->orders[1] = 1;
    song->orders[2] = 0;
    song->format = ModuleFormat::xm;
    for (const int rows : {64, 32}) {
        Pattern pattern;
        pattern.row_count = rows;
        pattern.cells.resize(static_cast<size_t>(rows) * 8);
        if (rows == 64) {
            for (size_t k = 0; k < pattern.cells.size(); ++k) {
                pattern.cells[k] = NoteCell{static_cast<uint8_t>(49 + k % 12), 1, 0x50, 0xA, 0x0F};
            }
        }
        song->patterns.push_back(std::move(pattern));
    }
    return song;
}

ViewState fixture_state(const Song& song) {
    ViewState state;
    state.song = &song;
    state.name = "a fixture tune";
    state.order = 0;
    state.row = 12;
    state.speed = 6;
    state.bpm = 125;
    state.time = "0:05.12";
    state.length = "1:02.40";
    for (int c = 0; c < MAX_CHANNELS; ++c) state.peaks[c] = c % 2 ? 1.0f : 0.1f;
    return state;
}

std::vector<std::string> current_rows(const std::vector<std::string>& lines) {
    std::vector<std::string> marked;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '>') marked.push_back(line);
    }
    return marked;
}

TEST(LiveView, FramesFitEveryScreenAndMarkTheRowBeingHeard) {
    const std::unique_ptr<Song> song = fixture_song();
    struct Case {
        int columns, rows;
        int channels;    // pattern columns shown
        int cell_width;  // their cells' width
        bool meters;     // a line of meters
    } cases[] = {
        {80, 24, 5, 13, true}, {200, 60, 8, 13, true}, {40, 8, 2, 13, true}, {16, 4, 1, 6, true},
        {9, 3, 1, 3, false},   {6, 2, 0, 0, false},    {3, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const PatternFit shape = fit_pattern(c.columns, song->channel_count);
        EXPECT_EQ(shape.channels, c.channels);
        EXPECT_EQ(shape.cell_width, c.cell_width);
        const std::vector<std::string> lines = view_frame(fixture_state(*song), c.columns, c.rows);
        EXPECT_LE(static_cast<int>(lines.size()), c.rows);
        for (const std::string& line : lines) {
            EXPECT_LE(static_cast<int>(line.size()), c.columns - 1) << line;
        }
        const std::vector<std::string> marked = current_rows(lines);
        if (c.channels > 0) {
            ASSERT_EQ(marked.size(), 1u);
            EXPECT_EQ(marked[0].substr(0, 4), "> 12");
            const std::string cell = cell_text(song->patterns[0].cells[12 * 8], c.cell_width);
            EXPECT_EQ(marked[0].substr(5, cell.size()), cell);
        } else {
            EXPECT_TRUE(marked.empty());
        }
        const bool meters = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("1 #") != std::string::npos;
        });
        EXPECT_EQ(meters, c.meters);
        // The time stays on the smallest screen, cut to its width.
        ASSERT_FALSE(lines.empty());
        const std::string time = std::string("0:05.12").substr(0, c.columns - 1);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(time, 0) == 0; }));
    }
}

TEST(LiveView, FullScreensShowTheHeaderMetersAndRowsAroundTheCurrentOne) {
    const std::unique_ptr<Song> song = fixture_song();
    ViewState state = fixture_state(*song);
    state.marks = "  paused  vol -3 dB";
    state.muted = 1u << 2;
    std::vector<std::string> lines = view_frame(state, 80, 24);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "a fixture tune  XM, 8 channels (1-5 shown)");
    EXPECT_EQ(lines[1], "ord 0/3  pat 0  row 12/64  speed 6  bpm 125");
    EXPECT_EQ(lines[2], "0:05.12 / 1:02.40  paused  vol -3 dB");
    // Levels on the dB scale: -20 dB fills 28/48 of the bar, full scale all of it.
    EXPECT_EQ(lines[3],
              "      1 ######....  2 ##########  3 muted       4 ##########"
              "  5 ######....");
    // 20 pattern rows, the current one the tenth: rows 3 to 22.
    EXPECT_EQ(lines[4].substr(0, 4), "   3");
    EXPECT_EQ(lines[13].substr(0, 4), "> 12");
    EXPECT_EQ(lines[23].substr(0, 4), "  22");
    EXPECT_EQ(lines[13].substr(4, 15), "|C-4 01 40 A0F|");

    // The columns start at another channel ([ and ]), kept so that the columns stay filled.
    for (const auto& [wanted, shown] :
         {std::pair{2, "3-7"}, std::pair{10, "4-8"}, std::pair{-1, "1-5"}}) {
        state.first_channel = wanted;
        lines = view_frame(state, 80, 24);
        EXPECT_EQ(lines[0], std::string("a fixture tune  XM, 8 channels (") + shown + " shown)");
        const int first = shown[0] - '1';
        EXPECT_EQ(lines[3].substr(4, 4), "  " + std::to_string(first + 1) + " ") << lines[3];
        const std::string cell = cell_text(song->patterns[0].cells[12 * 8 + first], 13);
        EXPECT_EQ(lines[13].substr(5, 13), cell);
    }
    state.first_channel = 0;

    // At the pattern's start the rows above are blank; the keys take the foot when asked for.
    state.row = 0;
    state.help = "keys: q quit\n      h these keys";
    lines = view_frame(state, 200, 60);
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines[0], "a fixture tune  XM, 8 channels");
    const std::vector<std::string> marked = current_rows(lines);
    ASSERT_EQ(marked.size(), 1u);
    const auto at = std::find(lines.begin(), lines.end(), marked[0]) - lines.begin();
    EXPECT_EQ(lines[static_cast<size_t>(at - 1)].substr(0, 5), "    |");
    EXPECT_EQ(lines[58], "keys: q quit");
    EXPECT_EQ(lines[59], "      h these keys");
    // Order 1 plays the empty pattern of 32 rows.
    state.order = 1;
    lines = view_frame(state, 200, 60);
    EXPECT_EQ(lines[1], "ord 1/3  pat 1  row 0/32  speed 6  bpm 125");
    EXPECT_EQ(current_rows(lines)[0].substr(0, 19), ">  0|... .. .. ...|");
}

TEST(LiveView, CellsReadAsInATracker) {
    struct Case {
        NoteCell cell;
        int width;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0, 0}, 13, "... .. .. ..."},
        {{1, 1, 0x10, 0, 0}, 13, "C-0 01 00 ..."},
        {{96, 0x80, 0x50, 0xF, 0x7D}, 13, "B-7 80 40 F7D"},
        {{KEY_OFF, 0, 0, 0x14, 0x20}, 13, "=== .. .. K20"},
        {{50, 2, 0x64, 0, 0x37}, 13, "C#4 02 -4 037"},
        {{49, 0, 0xF3, 0x0E, 0x91}, 13, "C-4 .. M3 E91"},
        {{49, 0, 0x8A, CELL_EFFECT_SET_TEMPO, 0x90}, 13, "C-4 .. DA F90"},
        {{49, 0, 0x20, 0x23, 1}, 13, "C-4 .. 10 Z01"},
        {{49, 0, 0x55, 0, 0}, 13, "C-4 .. .. ..."},
        {{49, 3, 0x40, 0xA, 1}, 6, "C-4 03"},
        {{61, 3, 0x40, 0xA, 1}, 3, "C-5"},
    };
    for (const Case& c : cases) EXPECT_EQ(cell_text(c.cell, c.width), c.text);
    const char* signs[] = {"-1", "+1", "D1", "U1", "S1", "V1", "P1", "L1", "R1", "M1"};
    for (int command = 6; command <= 0xF; ++command) {
        EXPECT_EQ(volume_text(static_cast<uint8_t>(command << 4 | 1)), signs[command - 6]);
    }
}

// Each frame overwrites the one before in one go: home, every line cleared to its end, the rest of
// the screen cleared; never a clear of the whole screen first (the flicker it would cause).
TEST(LiveView, FrameBytesOverwriteWithoutClearingFirst) {
    EXPECT_EQ(frame_bytes({"ab", "c"}), "\033[Hab\033[K\r\nc\033[K\033[J");
    EXPECT_EQ(frame_bytes({}), "\033[H\033[J");
}

}  // namespace
