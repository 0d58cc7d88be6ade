// SPDX-License-Identifier: MIT
// libFuzzer target: the input bytes are loaded as a module through the memory stream (the
// module's own samples, no fill callback): as any module, through the probe (xm_fuzzer), or
// straight by the MOD or the S3M loader (mod_fuzzer, s3m_fuzzer: built with ZORAMEL_FUZZ_MOD or
// ZORAMEL_FUZZ_S3M, so that every input reaches that loader). It is played offline for a few
// seconds by each of two rule sets (XM: the demo's and FastTracker 2's; MOD and S3M: their
// tracker's and FastTracker 2's) through the same ring reset and block fill as the device
// playback with the play state's ranges (voice positions included) checked after every block, then run by the sequencer alone (no mixing) by each rule set for hours of song time
// with every play-state value checked after every tick, and released. Any crash, sanitizer report
// (overflow included), leak, hang, runaway allocation, non-finite mixed value or value out of its
// range on the way is a finding.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "audio/playback.h"
#include "player/player.h"
#include "player/range_check.h"
#include "player/rules.h"
#include "player/sequencer.h"
#include "song/mod_loader.h"
#include "song/s3m_loader.h"
#include "song/song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"

namespace {

// Song time rendered per input: 150 blocks of 20 ms.
constexpr int PLAY_BLOCKS = 150;
// Song time the sequencer runs alone per input and rule set: 4 hours, unless the cap on ticks
// times channels ends it first (about 0.2 s of this build's time). At 125 BPM and speed 6 (50
// ticks a second) the cap allows 50 minutes with one or two channels and 6 minutes with eight; the
// range checks find a value drifting out of its range long before it could overflow.
constexpr int64_t SEQUENCER_FRAMES = int64_t{4} * 3600 * MIX_RATE;
constexpr int64_t SEQUENCER_CHANNEL_TICKS = 150000;

// A NaN or an infinity in the float mix would reach the 16-bit output as an arbitrary value.
void check_block_is_finite(const Playback& playback, int32_t block) {
    // The renderer's block holds the float mix of the block just filled.
    const float* region = playback.renderer.block;
    for (int i = 0; i < 2 * playback.renderer.block_mixed; ++i) {
        if (!std::isfinite(region[i])) {
            std::fprintf(stderr, "non-finite mix value %f in block %d, frame %d\n",
                         static_cast<double>(region[i]), block, i / 2);
            std::abort();
        }
    }
}

// An offline run of the device path without the device: reset, fill, stop.
void play_offline(Playback& playback, const Song& song) {
    if (set_up_ring(playback, song)) {
        for (int block = 0; block < PLAY_BLOCKS; ++block) {
            const int32_t written = playback.write_block;
            fill_block(playback);
            check_block_is_finite(playback, written);
            // The mixer moved the voices: their positions are checked with the rest.
            const std::string fault = find_out_of_range(song, playback.renderer.state);
            if (!fault.empty()) {
                std::fprintf(stderr, "after block %d: %s\n", block, fault.c_str());
                std::abort();
            }
        }
    }
    stop_playback(playback, &song);
}

// The sequencer alone from the playback reset: ticks without mixing, each followed by the range
// check of the whole play state.
void run_sequencer(const Song& song, const PlayRules& rules) {
    std::string reason;
    if (!playable_song(song, &reason)) return;
    static auto player = std::make_unique<PlayerState>();
    player->rules = rules;
    reset_playback_state(song, *player);
    if (!has_frames_per_tick(*player, &reason)) return;
    const int64_t channels = std::max(active_channel_count(song), 1);
    int64_t frames = 0;
    for (int64_t ticks = 0; frames < SEQUENCER_FRAMES && ticks * channels < SEQUENCER_CHANNEL_TICKS;
         ++ticks) {
        tick_handler(song, *player);
        frames += player->frames_per_tick;
        const std::string fault = find_out_of_range(song, *player);
        if (!fault.empty()) {
            std::fprintf(stderr, "after tick %lld (%.1f s of song time): %s\n",
                         static_cast<long long>(ticks), static_cast<double>(frames) / MIX_RATE,
                         fault.c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX) return 0;
    std::string error;
#if defined(ZORAMEL_FUZZ_MOD) || defined(ZORAMEL_FUZZ_S3M)
    MemoryStream bytes{data, static_cast<int32_t>(size), 0};
    auto song = std::make_unique<Song>();
#if defined(ZORAMEL_FUZZ_MOD)
    const bool loaded = load_mod(*song, memory_stream(bytes), SampleFill{}, &error);
    constexpr RuleSet rule_sets[] = {RuleSet::pt, RuleSet::ft2};
#else
    const bool loaded = load_s3m(*song, memory_stream(bytes), SampleFill{}, &error);
    constexpr RuleSet rule_sets[] = {RuleSet::st3, RuleSet::ft2};
#endif
    if (!loaded) return 0;
#else
    std::unique_ptr<Song> song =
        load_song_memory(data, static_cast<int32_t>(size), SampleFill{}, "input", &error);
    if (song == nullptr) return 0;
    constexpr RuleSet rule_sets[] = {RuleSet::demo, RuleSet::ft2};
#endif
    // The voices and channels are large; one playback object serves every input, as in the
    // program.
    static auto playback = std::make_unique<Playback>();
    for (const RuleSet set : rule_sets) {
        const PlayRules rules = rules_for(set, *song);
        playback->renderer.state.rules = rules;
        play_offline(*playback, *song);
        run_sequencer(*song, rules);
    }
    free_song(*playback, std::move(song));
    return 0;
}
