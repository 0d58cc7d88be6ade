// SPDX-License-Identifier: MIT
#include "app/song_info.h"

#include <cstdio>
#include <filesystem>

#include "app/console.h"
#include "app/status_loop.h"
#include "app/terminal_text.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "player/sequencer.h"
#include "song/song.h"

std::string song_display_name(const Song& song, const std::string& path) {
    std::string name = printable_text(song.name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) return name;
    return terminal_text(std::filesystem::path(path).filename().string());
}

std::string printable_text(const char* text) { return terminal_text(text); }

bool console_interrupted() { return console_interrupt_signal() != 0; }

std::string scan_length_text(const SongScan& scan, int rate) {
    switch (scan.outcome) {
    case ScanOutcome::Ended: return song_time_text(scan.end_frame, rate);
    case ScanOutcome::NoEnd: return "no end";
    case ScanOutcome::GaveUp:
    case ScanOutcome::Interrupted:
    case ScanOutcome::ClockPassed:
    case ScanOutcome::Unplayable: break;
    }
    return "length unknown";
}

int64_t song_length_frames(const Song& song, PlayerState& player, int64_t limit_frames) {
    return scan_song(song, player, limit_frames, 0, console_interrupted).end_frame;
}

int64_t demo_length_frames(const Song& song, PlayerState& player) {
    const SongScan scan =
        scan_song_clock(song, player, block_frames_at(player.mix_rate), past_demo_end);
    return scan.outcome == ScanOutcome::ClockPassed ? scan.end_frame : -1;
}

std::string song_time_text(int64_t frames, int rate) {
    const int64_t centiseconds = frames * 100 / rate;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld",
                  static_cast<long long>(centiseconds / 6000),
                  static_cast<long long>(centiseconds / 100 % 60),
                  static_cast<long long>(centiseconds % 100));
    return text;
}
