// SPDX-License-Identifier: MIT
// The sequencer alone over long song time: loads each module, runs tick after tick from the
// playback reset (no mixing) until the song time reaches HOURS, and checks the whole play state's
// ranges (find_out_of_range) after every tick. Built with UndefinedBehaviorSanitizer by
// bench/soak-sequencer, so an overflow on the way ends the run too.
//
//   sequencer_soak HOURS FILE...
// Prints one line per module: name, channels, ticks, song hours, seconds taken. Exits 1 at the
// first module that cannot be loaded (other than one refused with a message) or leaves a range.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "player/player_state.h"
#include "player/range_check.h"
#include "player/sequencer.h"
#include "song/file_stream.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"

namespace {

// Runs one module; false after printing what left its range.
bool soak(const char* path, double hours, PlayerState& player) {
    const std::string name = std::filesystem::path(path).filename().string();
    std::string error;
    const std::unique_ptr<Song> song = load_song_file(path, SampleFill{}, &error);
    if (!song) {
        std::printf("%-48s refused: %s\n", name.c_str(), error.c_str());
        return true;  // a refused module plays nothing
    }
    reset_playback_state(*song, player);
    if (player.frames_per_tick <= 0) {
        std::printf("%-48s no frames per tick\n", name.c_str());
        return true;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end_frame = static_cast<int64_t>(hours * 3600 * MIX_RATE);
    int64_t frames = 0;
    int64_t ticks = 0;
    while (frames < end_frame) {
        tick_handler(*song, player);
        frames += player.frames_per_tick;
        ++ticks;
        const std::string fault = find_out_of_range(*song, player);
        if (!fault.empty()) {
            const double song_hours = static_cast<double>(frames) / MIX_RATE / 3600;
            std::printf("%-48s FAIL after tick %lld (%.3f h of song time): %s\n", name.c_str(),
                        static_cast<long long>(ticks), song_hours, fault.c_str());
            return false;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-48s %3d %10lld %6.2f %7.1f\n", name.c_str(), song->channel_count,
                static_cast<long long>(ticks), static_cast<double>(frames) / MIX_RATE / 3600,
                seconds);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOURS FILE...\n", argv[0]);
        return 2;
    }
    const double hours = std::atof(argv[1]);
    auto player = std::make_unique<PlayerState>();
    for (int i = 2; i < argc; ++i) {
        if (!soak(argv[i], hours, *player)) return 1;
    }
    return 0;
}
