// SPDX-License-Identifier: MIT
#include "app/progress_bar.h"

#include <algorithm>

#include "app/console.h"
#include "audio/mixer.h"

namespace {

constexpr int BAR_WIDTH = 40;     // cells of the bar on a wide terminal
constexpr int MIN_BAR_WIDTH = 5;  // fewer cells than this show no bar at all
constexpr int PERMILLE = 1000;

int permille(int64_t done, int64_t total) {
    if (total <= 0) return PERMILLE;
    return static_cast<int>(std::clamp<int64_t>(done * PERMILLE / total, 0, PERMILLE));
}

// "m:ss" of a number of frames; hours simply run on in the minutes.
std::string format_time(int64_t frames, int rate) {
    const int64_t seconds = frames / rate;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

void draw(ProgressBar& bar, int64_t frames_done, int columns) {
    const std::string text = progress_bar_text(frames_done, bar.total_frames, bar.rate, columns);
    std::fprintf(bar.out, "\r%s", text.c_str());
    std::fflush(bar.out);
}

}  // namespace

std::string progress_bar_text(int64_t frames_done, int64_t total_frames, int rate, int columns) {
    const int done = permille(frames_done, total_frames);
    char figures[96];
    std::snprintf(figures, sizeof figures, "%3d%%  %s / %s", done / 10,
                  format_time(std::min(frames_done, total_frames), rate).c_str(),
                  format_time(total_frames, rate).c_str());
    const std::string numbers = figures;
    // One column is left free, so that the terminal never wraps the line.
    const int room = columns > 0 ? columns - 1 : BAR_WIDTH + 3 + static_cast<int>(numbers.size());
    const int width =
        std::min(BAR_WIDTH, room - 3 - static_cast<int>(numbers.size()));  // "[", "] "
    if (width < MIN_BAR_WIDTH) return numbers.substr(0, static_cast<size_t>(std::max(room, 0)));
    const int filled = done * width / PERMILLE;
    std::string line = "[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(width - filled), '.');
    line += "] ";
    line += numbers;
    return line;
}

void progress_bar_start(ProgressBar& bar, int64_t total_frames, bool wanted) {
    bar.out = wanted && total_frames > 0 && console_error_is_terminal() ? stderr : nullptr;
    bar.total_frames = total_frames;
    bar.drawn_permille = -1;
    bar.drawn_columns = -1;
}

void progress_bar_update(ProgressBar& bar, int64_t frames_done) {
    if (!bar.out) return;
    const int done = permille(frames_done, bar.total_frames);
    const int columns = console_error_columns();
    if (done == bar.drawn_permille && columns == bar.drawn_columns) return;
    bar.drawn_permille = done;
    bar.drawn_columns = columns;
    draw(bar, frames_done, columns);
}

void progress_bar_finish(ProgressBar& bar, int64_t frames_written) {
    if (bar.out && frames_written > 0) {
        bar.total_frames = frames_written;
        draw(bar, frames_written, console_error_columns());
        std::fputc('\n', bar.out);
    } else if (bar.out && bar.drawn_permille >= 0) {
        std::fputc('\n', bar.out);
    }
    bar.out = nullptr;
}

bool render_with_progress_bar(const FrameSource& source, RenderRequest request, bool bar_wanted,
                              RenderResult* result, std::string* error) {
    ProgressBar bar;
    progress_bar_start(bar, request.length_frames, bar_wanted);
    bar.rate = request.rate;
    RenderProgress progress;
    progress.update = [](void* context, int64_t frames_written) {
        progress_bar_update(*static_cast<ProgressBar*>(context), frames_written);
    };
    progress.context = &bar;
    request.progress = &progress;
    const bool written = render_to_file(source, request, result, error);
    progress_bar_finish(bar, written ? result->frames : 0);
    return written;
}
