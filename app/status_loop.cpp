#include "app/status_loop.h"

#include <cstdio>

#include "app/console.h"
#include "audio/playback.h"

namespace {
// The loop waits between passes rather than spinning: 25 updates a second keep the line moving
// smoothly (rows last 50 ms and more), and a key ends the wait at once.
constexpr int STATUS_INTERVAL_MS = 40;
}  // namespace

std::string status_line(int32_t order, int32_t row, float seconds) {
    char line[96];
    std::snprintf(line, sizeof line, "ord %2d row %2d seconds %5.02f %s      \r", order, row,
                  static_cast<double>(seconds), row % 8 == 0 ? "TICK" : "    ");
    return line;
}

void show_status_line(std::string& shown, std::string line) {
    if (line == shown) return;
    console_print("%s", line.c_str());
    shown = std::move(line);
}

bool report_device_failure(const Playback& playback) {
    std::string failure;
    if (!playback_device_failed(playback, &failure)) return false;
    std::fprintf(stderr, "zoramel: %s", failure.c_str());
    return true;
}

void wait_for_next_look() { console_wait_for_key(STATUS_INTERVAL_MS); }

int run_status_loop(const Playback& playback, const Song* song) {
    int last_key = 0;
    std::string shown;
    for (;;) {
        if (console_key_waiting()) last_key = console_read_key();
        const int32_t order = get_play_order(playback, song);
        const int32_t row = get_play_row(playback, song);
        const auto time = static_cast<uint32_t>(get_play_time_ms(playback, song));
        const auto seconds = static_cast<float>(time / 1000.0);
        show_status_line(shown, status_line(order, row, seconds));
        if (seconds > DEMO_END_SECONDS || last_key == KEY_ESCAPE) break;
        if (console_interrupt_signal() != 0) break;
        if (report_device_failure(playback)) return 1;
        wait_for_next_look();
    }
    return 0;
}
