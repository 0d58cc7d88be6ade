#include "app/progress_bar.h"

#include <unistd.h>

#include <algorithm>

#include "audio/mixer.h"

namespace {

constexpr int BAR_WIDTH = 40;
constexpr int PERMILLE = 1000;

int permille(int64_t done, int64_t total) {
    if (total <= 0) return PERMILLE;
    return static_cast<int>(std::clamp<int64_t>(done * PERMILLE / total, 0, PERMILLE));
}

// "m:ss" of a number of frames; hours simply run on in the minutes.
void format_time(char* text, size_t size, int64_t frames, int rate) {
    const int64_t seconds = frames / rate;
    std::snprintf(text, size, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
}

}  // namespace

void progress_bar_text(char* text, size_t size, int64_t frames_done, int64_t total_frames, int rate,
                       int width) {
    const int done = permille(frames_done, total_frames);
    const int filled = done * width / PERMILLE;
    char cells[256];
    const int cell_count = std::min<int>(width, static_cast<int>(sizeof cells) - 1);
    for (int i = 0; i < cell_count; ++i) cells[i] = i < filled ? '#' : '.';
    cells[cell_count] = '\0';
    char now[32];
    char end[32];
    format_time(now, sizeof now, std::min(frames_done, total_frames), rate);
    format_time(end, sizeof end, total_frames, rate);
    std::snprintf(text, size, "[%s] %3d%%  %s / %s", cells, done / 10, now, end);
}

void progress_bar_start(ProgressBar& bar, int64_t total_frames) {
    bar.out = total_frames > 0 && isatty(STDERR_FILENO) ? stderr : nullptr;
    bar.total_frames = total_frames;
    bar.drawn_permille = -1;
}

void progress_bar_update(ProgressBar& bar, int64_t frames_done) {
    if (!bar.out) return;
    const int done = permille(frames_done, bar.total_frames);
    if (done == bar.drawn_permille) return;
    bar.drawn_permille = done;
    char text[128];
    progress_bar_text(text, sizeof text, frames_done, bar.total_frames, MIX_RATE, BAR_WIDTH);
    std::fprintf(bar.out, "\r%s", text);
    std::fflush(bar.out);
}

void progress_bar_finish(ProgressBar& bar) {
    if (bar.out && bar.drawn_permille >= 0) std::fputc('\n', bar.out);
    bar.out = nullptr;
}

RenderProgress render_progress(ProgressBar& bar) {
    RenderProgress progress;
    progress.update = [](void* context, int64_t frames_written) {
        progress_bar_update(*static_cast<ProgressBar*>(context), frames_written);
    };
    progress.context = &bar;
    return progress;
}
