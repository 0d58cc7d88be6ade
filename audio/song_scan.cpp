// SPDX-License-Identifier: MIT
#include "audio/song_scan.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "audio/song_mix.h"
#include "player/sequencer.h"
#include "song/song.h"

namespace {

// Ticks between two looks at the clock and at the interruption test.
constexpr int32_t TICKS_PER_LOOK = 4096;

}  // namespace

int32_t dry_tick(const Song& song, PlayerState& player, int64_t frame, SongScan* scan) {
    const bool row_start = player.tick == 0;
    tick_handler(song, player);
    if (scan != nullptr && row_start) {
        int64_t& start = scan->order_start[static_cast<uint8_t>(player.order)];
        if (start < 0) start = frame;
    }
    return player.frames_per_tick > 0 ? player.frames_per_tick : 0;
}

SongScan scan_song(const Song& song, PlayerState& player, int64_t limit_frames, int budget_ms,
                   bool (*interrupted)(), int32_t passes) {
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
            if (interrupted != nullptr && interrupted()) {
                scan.outcome = ScanOutcome::Interrupted;
                return scan;
            }
            if (budget_ms > 0 && Clock::now() > deadline) {
                scan.outcome = ScanOutcome::GaveUp;
                return scan;
            }
        }
        const int32_t returns = player.order_returns;
        const int32_t tick_frames = dry_tick(song, player, frames, &scan);
        // A return begins the next pass, as in the renderer.
        const bool returned = player.order_returns != returns;
        if (returned) begin_next_pass(player);
        if (ends_song(passes, returned, player.order_returns)) {
            scan.outcome = ScanOutcome::Ended;
            scan.end_frame = frames;
            return scan;
        }
        if (tick_frames == 0) break;
        frames += tick_frames;
    }
    scan.outcome = ScanOutcome::NoEnd;
    return scan;
}

SongScan scan_song_clock(const Song& song, PlayerState& player, int32_t block_frames,
                         bool (*passed)(int32_t clock_ms)) {
    SongScan scan;
    scan.order_start.fill(-1);
    std::string reason;
    if (!playable_song(song, &reason) || block_frames <= 0) return scan;
    reset_playback_state(song, player);
    const float inverse_rate = 1.0f / static_cast<float>(player.mix_rate);
    int64_t frame = 0;     // the first frame of the next tick
    int32_t in_block = 0;  // frames of the current block before it
    int32_t clock_ms = 0;
    for (;;) {
        int32_t left = dry_tick(song, player, frame, &scan);
        if (left == 0) break;
        frame += left;
        while (left > 0) {
            const int32_t chunk = std::min(left, block_frames - in_block);
            clock_ms = static_cast<int32_t>(std::min<int64_t>(
                int64_t{clock_ms} + chunk_milliseconds(chunk, inverse_rate), INT32_MAX));
            left -= chunk;
            in_block += chunk;
            if (in_block == block_frames) {
                in_block = 0;
                if (passed(clock_ms)) {
                    scan.outcome = ScanOutcome::ClockPassed;
                    scan.end_frame = frame - left;
                    return scan;
                }
            }
        }
    }
    scan.outcome = ScanOutcome::NoEnd;
    return scan;
}
