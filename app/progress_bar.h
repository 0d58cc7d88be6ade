// SPDX-License-Identifier: MIT
// A progress bar on standard error for offline renders, drawn only when standard error is a
// terminal (a log or a pipe gets nothing), fitted to the terminal's width at each draw.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/offline_render.h"
#include "player/voice.h"

struct ProgressBar {
    FILE* out = nullptr;       // null: drawing is off
    int64_t total_frames = 0;  // the expected length; the bar stops at 100 % if a render runs past
    int drawn_permille = -1;   // the last state drawn, so that a line is written only on a change
    int drawn_columns = -1;    // the width it was drawn for
    int rate = MIX_RATE;       // frames per second of the render
};

// Turns the bar on when standard error is a terminal, the length is known (total > 0) and the
// bar is wanted.
void progress_bar_start(ProgressBar& bar, int64_t total_frames, bool wanted = true);
// Redraws "\r[#####.....]  45%  1:23 / 3:05" when the shown state or the width has changed.
void progress_bar_update(ProgressBar& bar, int64_t frames_done);
// Ends the bar's line, its last state showing what was written (`frames_written`, which becomes
// the total if the expected length was off), so that what follows starts on a fresh line.
void progress_bar_finish(ProgressBar& bar, int64_t frames_written);

// render_to_file with a bar (when wanted and standard error is a terminal) for the request's
// expected length, ended at what was written.
bool render_with_progress_bar(const FrameSource& source, RenderRequest request, bool bar_wanted,
                              RenderResult* result, std::string* error);

// The bar's text for frames_done of total_frames at `rate` frames per second, fitted within
// `columns` (0: no limit): the bar is up to 40 cells, shorter on a narrow terminal, left out
// when even that does not fit. Separate from the drawing so that it can be checked without a
// terminal.
std::string progress_bar_text(int64_t frames_done, int64_t total_frames, int rate, int columns);
