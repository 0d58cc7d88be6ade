// A progress bar on standard error for offline renders, drawn only when standard error is a
// terminal (a log or a pipe gets nothing).
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/offline_render.h"

struct ProgressBar {
    FILE* out = nullptr;       // null: drawing is off
    int64_t total_frames = 0;  // the expected length; the bar stops at 100 % if a render runs past
    int drawn_permille = -1;   // the last state drawn, so that a line is written only on a change
};

// Turns the bar on when standard error is a terminal and the length is known (total > 0).
void progress_bar_start(ProgressBar& bar, int64_t total_frames);
// Redraws "\r[#####.....]  45%  1:23 / 3:05" when the shown state has changed.
void progress_bar_update(ProgressBar& bar, int64_t frames_done);
// Ends the bar's line, so that what follows starts on a fresh one.
void progress_bar_finish(ProgressBar& bar);

// The offline render's hook that updates `bar`.
RenderProgress render_progress(ProgressBar& bar);

// The bar's text for frames_done of total_frames at `rate` frames per second, `width` cells wide.
// Separate from the drawing so that it can be checked without a terminal.
void progress_bar_text(char* text, size_t size, int64_t frames_done, int64_t total_frames, int rate,
                       int width);
