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

int run_status_loop(const Playback& playback, const Song* song) {
    int last_key = 0;
    std::string shown;
    for (;;) {
        if (console_key_waiting()) last_key = console_read_key();
        const int32_t order = get_play_order(playback, song);
        const int32_t row = get_play_row(playback, song);
        const auto time = static_cast<uint32_t>(get_play_time_ms(playback, song));
        const auto seconds = static_cast<float>(time / 1000.0);
        std::string line = status_line(order, row, seconds);
        if (line != shown) {
            console_print("%s", line.c_str());
            shown = std::move(line);
        }
        if (seconds > DEMO_END_SECONDS || last_key == KEY_ESCAPE) break;
        if (console_interrupt_signal() != 0) break;
        std::string failure;
        if (playback_device_failed(playback, &failure)) {
            // From the start of the status line (it ends in \r), which the longer message covers.
            std::fprintf(stderr, "zoramel: %s", failure.c_str());
            return 1;
        }
        console_wait_for_key(STATUS_INTERVAL_MS);
    }
    return 0;
}
