// libFuzzer target: the input bytes are loaded as an XM module through the memory stream (the
// module's own samples, no fill callback), played offline for a few seconds through the same
// ring reset and block fill as the device playback, and released. Any crash, sanitizer report,
// leak, hang, runaway allocation or non-finite mixed value on the way is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "audio/playback.h"
#include "song/song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"

namespace {

// Song time rendered per input: 150 blocks of 20 ms.
constexpr int PLAY_BLOCKS = 150;

// A NaN or an infinity in the float mix would reach the 16-bit output as an arbitrary value.
void check_block_is_finite(const Playback& playback, int32_t block) {
    const float* region = playback.mix_buffer + static_cast<size_t>(block) * playback.block_frames * 2;
    for (int i = 0; i < 2 * playback.block_frames; ++i) {
        if (!std::isfinite(region[i])) {
            std::fprintf(stderr, "non-finite mix value %f in block %d, frame %d\n",
                         static_cast<double>(region[i]), block, i / 2);
            std::abort();
        }
    }
}

// An offline run of the device path without the device: reset, fill, stop.
void play_offline(Playback& playback, const Song& song) {
    std::string reason;
    if (!playable_song(song, &reason)) return;
    set_up_ring(playback, song);
    if (has_frames_per_tick(playback.player, &reason)) {
        for (int block = 0; block < PLAY_BLOCKS; ++block) {
            const int32_t written = playback.write_block;
            fill_block(playback);
            check_block_is_finite(playback, written);
        }
    }
    stop_playback(playback, &song);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX) return 0;
    set_stream_callbacks(memory_stream_open, resource_stream_close, resource_stream_read,
                         resource_stream_seek, resource_stream_tell);
    const MemoryModule module{data, static_cast<int32_t>(size)};
    std::string error;
    std::unique_ptr<Song> song = load_song(&module, nullptr, nullptr, &error, "input");
    if (song == nullptr) return 0;
    // The voices and channels are large; one playback object serves every input, as in the
    // program.
    static auto playback = std::make_unique<Playback>();
    play_offline(*playback, *song);
    free_song(*playback, std::move(song));
    return 0;
}
