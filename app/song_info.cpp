#include "app/song_info.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/console.h"
#include "app/status_loop.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "player/sequencer.h"
#include "song/song.h"

namespace {

constexpr char FIRST_PRINTABLE = ' ';
constexpr char LAST_PRINTABLE = '~';
// Ticks between two looks at the clock and at the interrupt flag.
constexpr int32_t TICKS_PER_LOOK = 4096;

char printable(char c) { return c >= FIRST_PRINTABLE && c <= LAST_PRINTABLE ? c : '?'; }

// Runs the song's next tick, noting where an order is first entered; the frames per tick after it
// (a tempo change applies at once), or 0 when the tempo gives none.
int32_t dry_tick(const Song& song, PlayerState& player, int64_t frame, SongScan* scan) {
    const bool row_start = player.tick == 0;
    tick_handler(song, player);
    if (scan != nullptr && row_start) {
        int64_t& start = scan->order_start[static_cast<uint8_t>(player.order)];
        if (start < 0) start = frame;
    }
    return player.samples_per_tick > 0 ? player.samples_per_tick : 0;
}

}  // namespace

std::string song_display_name(const Song& song, const std::string& path) {
    std::string name = printable_text(song.name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) return name;
    std::string file = std::filesystem::path(path).filename().string();
    for (char& c : file) c = printable(c);
    return file;
}

std::string printable_text(const char* text) {
    std::string shown;
    for (const char* c = text; *c != '\0'; ++c) shown += printable(*c);
    return shown;
}

SongScan scan_song(const Song& song, PlayerState& player, int64_t limit_frames, int budget_ms) {
    SongScan scan;
    scan.order_start.fill(-1);
    std::string reason;
    if (!playable_song(song, &reason)) return scan;
    reset_playback_state(song, player);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(budget_ms);
    int64_t frames = 0;
    for (int32_t ticks = 1; frames <= limit_frames; ++ticks) {
        if (ticks % TICKS_PER_LOOK == 0) {
            if (console_interrupt_signal() != 0) {
                scan.outcome = ScanOutcome::Interrupted;
                return scan;
            }
            if (budget_ms > 0 && Clock::now() > deadline) {
                scan.outcome = ScanOutcome::GaveUp;
                return scan;
            }
        }
        const int32_t returns = player.order_returns;
        const int32_t frames_per_tick = dry_tick(song, player, frames, &scan);
        if (player.order_returns != returns) {
            scan.outcome = ScanOutcome::Ended;
            scan.end_frame = frames;
            return scan;
        }
        if (frames_per_tick == 0) break;
        frames += frames_per_tick;
    }
    scan.outcome = ScanOutcome::NoEnd;
    return scan;
}

std::string scan_length_text(const SongScan& scan) {
    switch (scan.outcome) {
    case ScanOutcome::Ended: return song_time_text(scan.end_frame);
    case ScanOutcome::NoEnd: return "no end";
    case ScanOutcome::GaveUp:
    case ScanOutcome::Interrupted:
    case ScanOutcome::Unplayable: break;
    }
    return "length unknown";
}

int64_t song_length_frames(const Song& song, PlayerState& player, int64_t limit_frames) {
    return scan_song(song, player, limit_frames).end_frame;
}

int64_t demo_length_frames(const Song& song, PlayerState& player) {
    std::string reason;
    if (!playable_song(song, &reason)) return -1;
    reset_playback_state(song, player);
    const float inverse_rate = 1.0f / MIX_RATE;
    // The block fill's chunks: a tick starts whenever the frames of the one before are used up.
    int64_t frames = 0;
    int32_t left = 0;
    int32_t time_ms = 0;
    for (;;) {
        for (int32_t done = 0; done < BLOCK_FRAMES;) {
            if (left == 0) {
                left = dry_tick(song, player, frames + done, nullptr);
                if (left == 0) return -1;
            }
            const int32_t chunk = std::min(left, BLOCK_FRAMES - done);
            done += chunk;
            left -= chunk;
            time_ms += chunk_milliseconds(chunk, inverse_rate);
        }
        frames += BLOCK_FRAMES;
        if (past_demo_end(time_ms)) return frames;
    }
}

std::string song_time_text(int64_t frames) {
    const int64_t centiseconds = frames * 100 / MIX_RATE;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(centiseconds / 6000),
                  static_cast<long long>(centiseconds / 100 % 60), static_cast<long long>(centiseconds % 100));
    return text;
}
