// Offline output. The device plays the blocks in exactly the order they are filled (the priming
// fills blocks 0..99, the device then plays block 0 while the thread refills each block it has
// left), so writing every block right after its fill gives the same frames the device is given.
//
// Where the demo stops: the status loop ends on the first position it reads whose song time is
// above 76 s, and what it reads is the entry of the block being heard — the song time at the END
// of that block. The loop therefore ends just after the device has started that block, and the
// device is reset a few milliseconds into it. The file keeps that block whole: it ends with the
// first block whose recorded time passes 76 s.
#include "app/offline_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/console.h"
#include "app/sound_writer.h"
#include "app/status_loop.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "song/song.h"

namespace {

bool past_demo_end(int32_t time_ms) {
    const auto seconds = static_cast<float>(static_cast<uint32_t>(time_ms) / 1000.0);
    return seconds > DEMO_END_SECONDS;
}

bool set_error(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// The frame at which a song played once ends, or -1 (not yet, or playing on).
int64_t song_end_limit(const Playback& playback) {
    return playback.stop_at_song_end ? playback.song_end_frame.load() : -1;
}

// Blocks written to the file in one call: a quarter of the ring (about 88 KB), so the file sees
// few large writes instead of one per 20 ms block.
constexpr int32_t WRITE_BATCH_BLOCKS = 25;

// Fills blocks and writes them in batches of consecutive ring blocks; stops after `frame_limit`
// frames, at the song's end when it is played once (exactly at the frame where the tick of its
// first return starts), or with frame_limit < 0 after the first block whose recorded song time
// passes the demo's end.
bool write_blocks(Playback& playback, SoundWriter& writer, int64_t frame_limit,
                  const RenderProgress* progress, std::string* error) {
    int64_t written = 0;   // frames in the file
    int64_t pending = 0;   // frames filled but not yet written, from block first_pending on
    int32_t first_pending = 0;
    const auto flush = [&]() {
        const int16_t* data = playback.wave_buffer.data() +
                              static_cast<size_t>(first_pending) * playback.block_frames * 2;
        if (pending > 0 && !sound_writer_write(writer, data, pending, error)) return false;
        written += pending;
        pending = 0;
        if (progress && progress->update) progress->update(progress->context, written);
        return true;
    };
    for (;;) {
        if (frame_limit >= 0 && written + pending >= frame_limit) return flush();
        if (console_interrupt_signal() != 0) return set_error(error, "interrupted");
        const int32_t block = playback.write_block;
        if (pending == 0) first_pending = block;
        fill_block(playback);
        const int64_t start = written + pending;
        int64_t frames = playback.block_frames;
        if (frame_limit >= 0) frames = std::min(frames, frame_limit - start);
        const int64_t song_end = song_end_limit(playback);
        if (song_end >= 0) frames = std::min(frames, song_end - start);
        pending += frames;
        if (song_end >= 0) return flush();
        if (frame_limit < 0 && !playback.stop_at_song_end &&
            past_demo_end(unpack_position(playback.positions[block].load()).time_ms)) {
            return flush();
        }
        // The next block is not the one after this in memory once the ring wraps.
        const bool batch_full = block - first_pending + 1 >= WRITE_BATCH_BLOCKS;
        if ((batch_full || playback.write_block == 0) && !flush()) return false;
    }
}

}  // namespace

bool render_to_file(Playback& playback, const Song& song, const RenderRequest& request,
                    RenderResult* result, std::string* error) {
    stop_playback(playback, &song);
    const int64_t frame_limit = request.seconds < 0 ? -1 : std::llround(request.seconds * MIX_RATE);
    const bool stream = request.path == STANDARD_STREAM;
    const SoundFormat format = stream ? SOUND_WAV_PCM16 : render_format(request.path, frame_limit);
    if (format == SOUND_FORMAT_NONE) return set_error(error, unknown_format_message(request.path));
    std::string reason;
    if (!playable_song(song, &reason)) return set_error(error, reason);
    if (stream && request.length_frames < 0) {
        return set_error(error, write_error("-", "the length of the render is unknown"));
    }
    set_up_ring(playback, song);
    if (!has_frames_per_tick(playback.player, &reason)) {
        stop_playback(playback, &song);
        return set_error(error, reason);
    }

    SoundWriter writer;
    if (!sound_writer_open(writer, request.path, format, 2, request.length_frames, &reason)) {
        stop_playback(playback, &song);
        return set_error(error, reason);
    }
    bool ok = write_blocks(playback, writer, frame_limit, request.progress, error);
    stop_playback(playback, &song);
    if (ok && console_interrupt_signal() != 0) ok = set_error(error, "interrupted");
    if (!ok) {
        sound_writer_discard(writer);
        return false;
    }
    const int64_t frames = writer.frames;
    if (!sound_writer_finish(writer, error)) return false;
    if (result) *result = {stream ? writer.frames : frames, writer.bytes};
    return true;
}

bool render_to_file(Playback& playback, const Song& song, const std::string& path, double seconds,
                    std::string* error, const RenderProgress* progress) {
    RenderRequest request;
    request.path = path;
    request.seconds = seconds;
    request.progress = progress;
    return render_to_file(playback, song, request, nullptr, error);
}
