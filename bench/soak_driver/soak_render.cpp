// SPDX-License-Identifier: MIT
// Soak driver for bench/soak: loads one XM module from a file with its own samples and renders it
// offline through the playback ring (the reset of start_playback, then fill_block block after
// block, no device) for a given song time. After every block it checks the block's float mix
// region for NaN and infinities, and it reports the peak resident memory (VmHWM) after the first
// minute of song time and at the end, so that a run shows whether memory stays flat.
//
//   soak_render FILE.xm SECONDS
// prints one line "frames=N nonfinite=N peak=F hwm_1min_kb=N hwm_end_kb=N wall_s=F" and exits 0
// when every frame was finite, 1 otherwise, 2 when the module cannot be loaded or played.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "audio/mixer.h"
#include "audio/playback.h"
#include "song/file_stream.h"
#include "song/song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"

namespace {

constexpr int64_t CHECKPOINT_SECONDS = 60;

// The process's peak resident set so far, in KiB, from /proc/self/status.
long peak_rss_kb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE.xm SECONDS\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    std::string error;
    std::unique_ptr<Song> song = load_song_file(argv[1], SampleFill{}, &error);
    if (!song) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    auto playback = std::make_unique<Playback>();
    if (!set_up_ring(*playback, *song)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], playback->last_error.c_str());
        return 2;
    }

    const auto started = std::chrono::steady_clock::now();
    const auto total_frames = static_cast<int64_t>(seconds * MIX_RATE);
    const int64_t checkpoint_frames = CHECKPOINT_SECONDS * MIX_RATE;
    int64_t frames = 0;
    int64_t nonfinite = 0;
    float peak = 0.0f;
    long hwm_checkpoint = -1;
    while (frames < total_frames) {
        fill_block(*playback);
        const float* region = playback->renderer.block;  // the float mix of the block filled
        for (int i = 0; i < 2 * playback->renderer.block_mixed; ++i) {
            if (!std::isfinite(region[i])) ++nonfinite;
            else peak = std::max(peak, std::fabs(region[i]));
        }
        frames += playback->block_frames;
        if (hwm_checkpoint < 0 && frames >= checkpoint_frames) hwm_checkpoint = peak_rss_kb();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("frames=%lld nonfinite=%lld peak=%.0f hwm_1min_kb=%ld hwm_end_kb=%ld wall_s=%.2f\n",
                static_cast<long long>(frames), static_cast<long long>(nonfinite), peak,
                hwm_checkpoint, peak_rss_kb(), wall);
    free_song(*playback, std::move(song));
    return nonfinite == 0 ? 0 : 1;
}
