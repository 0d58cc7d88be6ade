// SPDX-License-Identifier: MIT
// Playback of one song on the output device: the looping ring of blocks, primed on the calling
// thread and then kept filled by the streaming thread, and the position ring that tells the main
// thread which song position is being heard.
#include "audio/playback.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "audio/mixer.h"
#include "audio/output_device.h"
#include "song/song.h"

namespace {

// Twice the buffer length setting in blocks (100), whatever the rate: 88400 frames at 44100 Hz.
constexpr int32_t BLOCK_COUNT = (BUFFER_LENGTH_MS / BLOCK_MS) * 2;
constexpr int32_t ring_frames_at(int rate) { return BLOCK_COUNT * block_frames_at(rate); }

template <typename T>
void release(std::vector<T>& buffer) {
    std::vector<T>().swap(buffer);
}

bool fail(Playback& playback, const std::string& reason) {
    playback.last_error = reason;
    return false;
}

constexpr int POSITION_READ_ATTEMPTS = 8;

// The low 16 bits of a fill's number in bits 48-63 of each word it writes.
uint64_t fill_tag(uint64_t fill_number) {
    return uint64_t{static_cast<uint16_t>(fill_number)} << 48;
}

// The streaming thread looks at a device whose position moves with the clock every
// STREAM_WAKE_BLOCKS blocks it plays, this many milliseconds after the last of them ends.
constexpr int STREAM_WAKE_BLOCKS = 2;
constexpr int STREAM_WAKE_MARGIN_MS = 1;

}  // namespace

uint64_t pack_position(const PositionRecord& record, uint64_t fill_number) {
    return uint64_t{record.order} | uint64_t{record.row} << 8 |
           uint64_t{static_cast<uint32_t>(record.time_ms)} << 16 | fill_tag(fill_number);
}

uint16_t position_fill_tag(uint64_t packed) { return static_cast<uint16_t>(packed >> 48); }

namespace {

constexpr uint64_t SONG_FRAME_MASK = (uint64_t{1} << 48) - 1;

uint64_t pack_song_frame(int64_t frame, uint64_t fill_number) {
    return (static_cast<uint64_t>(frame) & SONG_FRAME_MASK) |
           uint64_t{static_cast<uint16_t>(fill_number)} << 48;
}

}  // namespace

PositionRecord unpack_position(uint64_t packed) {
    PositionRecord record;
    record.order = static_cast<uint8_t>(packed);
    record.row = static_cast<uint8_t>(packed >> 8);
    record.time_ms = static_cast<int32_t>(static_cast<uint32_t>(packed >> 16));
    return record;
}

bool set_up_ring(Playback& playback, const Song& song) {
    playback.block_frames = block_frames_at(playback.rate);
    playback.ring_frames = ring_frames_at(playback.rate);
    playback.block_count = BLOCK_COUNT;
    if (!renderer_open(playback.renderer, song, playback.rate, &playback.last_error)) return false;
    playback.positions = std::make_unique<std::atomic<uint64_t>[]>(BLOCK_COUNT);
    playback.details =
        std::make_unique<std::atomic<uint64_t>[]>(size_t{BLOCK_COUNT} * BLOCK_DETAIL_WORDS);
    playback.block_song_frames = std::make_unique<std::atomic<uint64_t>[]>(BLOCK_COUNT);
    if (!playback.block_starts) {
        playback.block_starts = std::make_unique<Playback::BlockStart[]>(BLOCK_COUNT);
    }
    for (int32_t block = 0; block < BLOCK_COUNT; ++block) {
        playback.block_starts[block].fill_number = UINT64_MAX;
    }
    if (!playback.keyframes) playback.keyframes = std::make_unique<Playback::Keyframe[]>(KEYFRAMES);
    for (int32_t k = 0; k < KEYFRAMES; ++k) playback.keyframes[k].taken = false;
    playback.wave_buffer.assign(static_cast<size_t>(playback.ring_frames) * 2, 0);
    return true;
}

namespace {

// The block's tempo and levels as BLOCK_DETAIL_WORDS tagged words (see PEAKS_PER_WORD).
void store_details(Playback& playback, const RenderPosition& position, uint64_t fill_number) {
    std::atomic<uint64_t>* words =
        &playback.details[static_cast<size_t>(playback.write_block) * BLOCK_DETAIL_WORDS];
    const uint64_t tag = fill_tag(fill_number);
    const uint64_t tempo = uint64_t{static_cast<uint8_t>(position.speed)} |
                           uint64_t{static_cast<uint16_t>(position.bpm)} << 8 |
                           uint64_t{static_cast<uint8_t>(position.tick)} << 24;
    words[0].store(tempo | tag, std::memory_order_release);
    const std::array<float, MAX_CHANNELS>& peaks = playback.renderer.channel_peaks;
    for (int w = 1; w < BLOCK_DETAIL_WORDS; ++w) {
        uint64_t packed = tag;
        for (int k = 0; k < PEAKS_PER_WORD; ++k) {
            const int channel = (w - 1) * PEAKS_PER_WORD + k;
            if (channel >= MAX_CHANNELS) break;
            const float peak = std::clamp(peaks[static_cast<size_t>(channel)], 0.0f, 1.0f);
            const auto step = static_cast<uint64_t>(std::lround(peak * PEAK_STEPS));
            packed |= step << (8 * k);
        }
        words[w].store(packed, std::memory_order_release);
    }
}

}  // namespace

void fill_block(Playback& playback) {
    SongRenderer& renderer = playback.renderer;
    const int32_t block_frames = playback.block_frames;
    int16_t* region =
        playback.wave_buffer.data() + static_cast<size_t>(playback.write_block) * block_frames * 2;
    const int64_t song_frame = renderer_position(renderer).frame;
    const int64_t rendered_before = renderer.frames_rendered;
    const uint64_t fill_number = playback.filled_frames / static_cast<uint64_t>(block_frames);
    Playback::BlockStart& start = playback.block_starts[playback.write_block];
    start.fill_number = renderer_take_snapshot(renderer, start.renderer) ? fill_number : UINT64_MAX;
    const int64_t keyframe_frames = int64_t{KEYFRAME_SECONDS} * playback.rate;
    const int64_t keyframe = song_frame / keyframe_frames;
    if (start.fill_number != UINT64_MAX && keyframe < KEYFRAMES &&
        song_frame % keyframe_frames < block_frames) {
        playback.keyframes[keyframe] = {start.renderer, true};
    }
    // Past the song's end the renderer gives no frames: the block keeps silence from there on,
    // and its record the last position played.
    const size_t rendered = render_s16(renderer, region, static_cast<size_t>(block_frames));
    std::fill(region + 2 * rendered, region + 2 * static_cast<size_t>(block_frames), int16_t{0});
    const RenderPosition position = renderer_position(renderer);
    const PositionRecord record{static_cast<uint8_t>(position.order),
                                static_cast<uint8_t>(position.row), position.clock_ms};
    playback.block_song_frames[playback.write_block].store(pack_song_frame(song_frame, fill_number),
                                                           std::memory_order_release);
    playback.positions[playback.write_block].store(pack_position(record, fill_number),
                                                   std::memory_order_release);
    store_details(playback, position, fill_number);
    // The end, counted as filled_frames is: the renderer counts its frames from its own start.
    if (renderer.end_frame >= 0 && playback.song_end_frame.load(std::memory_order_relaxed) < 0) {
        const int64_t end =
            static_cast<int64_t>(playback.filled_frames) + (renderer.end_frame - rendered_before);
        playback.song_end_frame.store(end, std::memory_order_release);
    }
    playback.filled_frames += static_cast<uint64_t>(block_frames);
    if (++playback.write_block == playback.block_count) playback.write_block = 0;
}

namespace {

int64_t nearest_block(int64_t frames, int32_t block_frames) {
    return (frames + block_frames / 2) / block_frames * block_frames;
}

// The renderer moved to song time `target` (frames) by the cheapest way that gives the frames of
// playing on: on from where it stands when the target lies ahead, else on from the latest block
// start of the ring or keyframe before it, else played again from the song's start. It moves in whole blocks
// from there, so that the ring's blocks stay on the renderer's.
void move_renderer_to(Playback& playback, int64_t target) {
    SongRenderer& renderer = playback.renderer;
    const int32_t block = playback.block_frames;
    const int64_t now = renderer_position(renderer).frame;
    if (target >= now) {
        renderer_skip(renderer, nearest_block(target - now, block));
        return;
    }
    const RendererSnapshot* best = nullptr;
    const auto consider = [&](const RendererSnapshot& snapshot) {
        const int64_t frame = snapshot_frame(snapshot);
        if (frame <= target && (best == nullptr || frame > snapshot_frame(*best))) best = &snapshot;
    };
    for (int32_t k = 0; k < playback.block_count; ++k) {
        const Playback::BlockStart& start = playback.block_starts[k];
        if (start.fill_number != UINT64_MAX) consider(start.renderer);
    }
    for (int32_t k = 0; k < KEYFRAMES; ++k) {
        if (playback.keyframes[k].taken) consider(playback.keyframes[k].renderer);
    }
    if (best != nullptr) {
        renderer_resume(renderer, *best);
        renderer_skip(renderer, nearest_block(target - snapshot_frame(*best), block));
        return;
    }
    renderer_seek_frame(renderer, nearest_block(target, block));
}

}  // namespace

void take_changes(Playback& playback) {
    const uint32_t mutes = playback.channel_mutes.load(std::memory_order_acquire);
    const bool seek = playback.seek_request.load(std::memory_order_acquire) >= 0;
    if (!seek && mutes == playback.applied_mutes) return;
    // Marked as being written before the request is taken, so that the main thread never sees
    // the request gone and its seek not yet marked.
    if (seek) playback.seek_heard_from.store(UINT64_MAX, std::memory_order_release);
    const int64_t target =
        seek ? playback.seek_request.exchange(-1, std::memory_order_acq_rel) : int64_t{-1};
    AudioDevice& device = *playback.device;
    const auto block = static_cast<uint64_t>(playback.block_frames);
    const uint64_t filled = playback.filled_frames / block;
    // A seek first moves the renderer (which may take a while); the blocks to write anew are
    // chosen after it, ahead of where the device has got to by then.
    if (target >= 0) move_renderer_to(playback, target);
    const uint64_t playing = device_position_bytes(device) / BYTES_PER_FRAME / block;
    const uint64_t lead = (static_cast<uint64_t>(device_lead_frames(device)) + block - 1) / block;
    const uint64_t first = std::min(playing + 1 + lead, filled);
    playback.applied_mutes = mutes;
    if (target < 0) {
        // Mutes alone: the ring is written anew from the renderer as it stood at that block.
        const Playback::BlockStart& start =
            playback.block_starts[first % static_cast<uint64_t>(playback.block_count)];
        if (first == filled || start.fill_number != first) {
            // Nothing left to write anew (or no block start to go back to): heard from the
            // blocks filled next.
            renderer_mute_channels(playback.renderer, mutes);
            return;
        }
        renderer_resume(playback.renderer, start.renderer);
    }
    renderer_mute_channels(playback.renderer, mutes);
    // The blocks from `first` to the last one filled, written anew; the song's end is found again
    // in them.
    playback.song_end_frame.store(-1, std::memory_order_release);
    playback.filled_frames = first * block;
    playback.write_block =
        static_cast<int32_t>(first % static_cast<uint64_t>(playback.block_count));
    while (playback.filled_frames < filled * block) fill_block(playback);
    if (seek) playback.seek_heard_from.store(first, std::memory_order_release);
}

void stream_thread(Playback& playback) {
    playback.thread_finished.store(0, std::memory_order_release);
    AudioDevice& device = *playback.device;
    while (playback.stop_requested.load(std::memory_order_acquire) == 0) {
        const int32_t stall_ms = playback.stall_once_ms.exchange(0, std::memory_order_acq_rel);
        if (stall_ms > 0) sleep_milliseconds(stall_ms);
        const uint64_t frame = device_position_bytes(device) / BYTES_PER_FRAME;
        const auto playing =
            static_cast<int32_t>(frame % static_cast<uint64_t>(playback.ring_frames)) /
            playback.block_frames;
        while (playback.write_block != playing) {
            playback.filling.store(1, std::memory_order_release);
            // The device has left the block about to be refilled: the getters move on before its
            // entry is rewritten, so an entry only changes once no getter should report it.
            const uint64_t heard = playback.heard_block.load(std::memory_order_relaxed);
            playback.heard_block.store(heard + 1, std::memory_order_release);
            fill_block(playback);
            playback.filling.store(0, std::memory_order_release);
            // The device may play up to the block before the oldest one not yet refilled.
            device_set_playable(device, playback.filled_frames - playback.block_frames);
        }
        take_changes(playback);
        sleep_milliseconds(
            stream_wait_ms(frame, playback.block_frames, device_position_poll_ms(), playback.rate));
    }
    playback.thread_finished.store(1, std::memory_order_release);
}

namespace {

// The ring primed from the renderer as it stands, the device opened and started, the streaming
// thread started.
bool start_streaming(Playback& playback) {
    playback.write_block = 0;
    playback.heard_block.store(0, std::memory_order_relaxed);
    playback.filled_frames = 0;
    playback.song_end_frame.store(-1, std::memory_order_relaxed);
    playback.seek_heard_from.store(0, std::memory_order_relaxed);
    // A start (or an order's) begins the song time anew: the keyframes were of another.
    for (int32_t k = 0; k < KEYFRAMES; ++k) playback.keyframes[k].taken = false;
    std::string error;
    playback.device = device_open(playback.device_name, &error, playback.rate);
    if (playback.device == nullptr) return fail(playback, error);

    for (int32_t block = 0; block < playback.block_count; ++block) fill_block(playback);
    device_set_volume(*playback.device, playback.start_volume_db);
    device_start(*playback.device, playback.wave_buffer.data(), playback.ring_frames,
                 playback.filled_frames - playback.block_frames);

    playback.stop_requested.store(0, std::memory_order_release);
    // Cleared here rather than only by the thread, so that a stop right after the start cannot
    // take a thread that has not run yet for one that has finished.
    playback.thread_finished.store(0, std::memory_order_release);
    const auto body = [](void* argument) { stream_thread(*static_cast<Playback*>(argument)); };
    if (!realtime_thread_start(playback.thread, "zoramel-stream", body, &playback)) {
        playback.thread_finished.store(1, std::memory_order_release);
        return fail(playback, "cannot start the streaming thread");
    }
    return true;
}

// Stops the thread and closes the device; the renderer and the buffers stay.
void stop_streaming(Playback& playback) {
    playback.stop_requested.store(1, std::memory_order_release);
    while (playback.filling.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    if (realtime_thread_started(playback.thread)) {
        while (playback.thread_finished.load(std::memory_order_acquire) == 0) {
            sleep_milliseconds(STOP_POLL_MS);
        }
        realtime_thread_join(playback.thread);
    }
    if (playback.device != nullptr) {
        device_close(playback.device);  // resets the device first: it lets go of wave_buffer
        playback.device = nullptr;
    }
}

}  // namespace

bool start_playback(Playback& playback, const Song* song) {
    playback.last_error.clear();
    if (song == nullptr) return fail(playback, "there is no song to play");
    stop_playback(playback, song);
    if (!set_up_ring(playback, *song)) return false;
    playback.seek_request.store(-1, std::memory_order_relaxed);
    playback.applied_mutes = channel_mutes(playback);
    renderer_mute_channels(playback.renderer, playback.applied_mutes);
    if (playback.start_frame > 0) {
        renderer_seek_frame(playback.renderer,
                            nearest_block(playback.start_frame, playback.block_frames));
    }
    if (start_streaming(playback)) return true;
    const std::string reason = playback.last_error;
    stop_playback(playback, song);
    return fail(playback, reason);
}

bool seek_playback(Playback& playback, int order) {
    playback.last_error.clear();
    if (playback.renderer.song == nullptr || !playback.positions) {
        return fail(playback, "there is no song playing");
    }
    const int64_t now = get_play_position(playback).song_frame;
    stop_streaming(playback);
    // The move to the order wins over a seek by time not yet taken.
    playback.seek_request.store(-1, std::memory_order_relaxed);
    renderer_seek_order(playback.renderer, order, now);
    if (start_streaming(playback)) return true;
    const std::string reason = playback.last_error;
    stop_playback(playback, playback.renderer.song);
    return fail(playback, reason);
}

void request_seek(Playback& playback, int64_t song_frame) {
    playback.seek_request.store(std::max<int64_t>(song_frame, 0), std::memory_order_release);
}

void set_channel_mutes(Playback& playback, uint32_t mask) {
    playback.channel_mutes.store(mask, std::memory_order_release);
}

uint32_t channel_mutes(const Playback& playback) {
    return playback.channel_mutes.load(std::memory_order_acquire);
}

bool playback_seek_pending(const Playback& playback) {
    if (playback.seek_request.load(std::memory_order_acquire) >= 0) return true;
    return playback.heard_block.load(std::memory_order_acquire) <
           playback.seek_heard_from.load(std::memory_order_acquire);
}

bool stop_playback(Playback& playback, const Song* song) {
    if (song == nullptr) return false;
    stop_streaming(playback);
    release(playback.wave_buffer);
    playback.renderer.song = nullptr;
    playback.positions.reset();
    playback.details.reset();
    playback.block_song_frames.reset();
    playback.write_block = 0;
    playback.heard_block.store(0, std::memory_order_release);
    return true;
}

bool free_song(Playback& playback, std::unique_ptr<Song> song) {
    if (!song) return false;
    // A block fill may be running on the streaming thread; let it end before stopping.
    while (playback.filling.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    stop_playback(playback, song.get());
    return true;  // the song is released here, after the playback that read it has stopped
}

PlayPosition get_play_position(const Playback& playback) {
    PlayPosition position;
    if (!playback.positions) return position;
    // The entry being heard, read as one whole record written by the fill of the heard block. A
    // reader held up while the thread moved on and refilled that block finds a later fill's tag
    // and reads again; heard_block has moved on by then.
    uint64_t heard = 0;
    uint64_t packed = 0;
    uint64_t song_frame = 0;
    for (int attempt = 0; attempt < POSITION_READ_ATTEMPTS; ++attempt) {
        heard = playback.heard_block.load(std::memory_order_acquire);
        const uint64_t slot = heard % static_cast<uint64_t>(playback.block_count);
        packed = playback.positions[slot].load(std::memory_order_acquire);
        song_frame = playback.block_song_frames[slot].load(std::memory_order_acquire);
        const auto tag = static_cast<uint16_t>(heard);
        if (position_fill_tag(packed) == tag && position_fill_tag(song_frame) == tag) break;
    }
    const PositionRecord record = unpack_position(packed);
    position.order = record.order;
    position.row = record.row;
    position.time_ms = record.time_ms;
    position.heard_frame = static_cast<int64_t>(heard) * playback.block_frames;
    const int64_t end = playback.song_end_frame.load(std::memory_order_acquire);
    position.ended = end >= 0 && position.heard_frame >= end;
    position.song_frame = static_cast<int64_t>(song_frame & SONG_FRAME_MASK);
    return position;
}

HeardDetails get_heard_details(const Playback& playback) {
    HeardDetails details;
    if (!playback.details) return details;
    uint64_t words[BLOCK_DETAIL_WORDS] = {};
    for (int attempt = 0; attempt < POSITION_READ_ATTEMPTS && !details.known; ++attempt) {
        const uint64_t heard = playback.heard_block.load(std::memory_order_acquire);
        const std::atomic<uint64_t>* entry =
            &playback.details[(heard % static_cast<uint64_t>(playback.block_count)) *
                              BLOCK_DETAIL_WORDS];
        details.known = true;
        for (int w = 0; w < BLOCK_DETAIL_WORDS; ++w) {
            words[w] = entry[w].load(std::memory_order_acquire);
            if (position_fill_tag(words[w]) != static_cast<uint16_t>(heard)) details.known = false;
        }
    }
    if (!details.known) return details;
    details.speed = static_cast<uint8_t>(words[0]);
    details.bpm = static_cast<uint16_t>(words[0] >> 8);
    details.tick = static_cast<uint8_t>(words[0] >> 24);
    for (int channel = 0; channel < MAX_CHANNELS; ++channel) {
        const uint64_t word = words[1 + channel / PEAKS_PER_WORD];
        const auto step = static_cast<uint8_t>(word >> (8 * (channel % PEAKS_PER_WORD)));
        details.peaks[static_cast<size_t>(channel)] = static_cast<float>(step) / PEAK_STEPS;
    }
    return details;
}

int64_t get_heard_frame(const Playback& playback) {
    const uint64_t heard = playback.heard_block.load(std::memory_order_acquire);
    return static_cast<int64_t>(heard) * playback.block_frames;
}

void set_playback_paused(Playback& playback, bool paused) {
    if (playback.device != nullptr) device_set_paused(*playback.device, paused);
}

bool playback_paused(const Playback& playback) {
    return playback.device != nullptr && device_paused(*playback.device);
}

void set_playback_volume(Playback& playback, double decibels) {
    playback.start_volume_db = decibels;
    if (playback.device != nullptr) device_set_volume(*playback.device, decibels);
}

double playback_volume_db(const Playback& playback) {
    return playback.device != nullptr ? device_volume_db(*playback.device)
                                      : playback.start_volume_db;
}

bool playback_device_failed(const Playback& playback, std::string* message) {
    std::string reason;
    if (playback.device == nullptr || !device_failed(*playback.device, &reason)) return false;
    if (message) {
        *message = "audio device \"" + device_name(*playback.device) + "\" stopped: " + reason;
    }
    return true;
}

// Until the device is due to leave the block after the one it is playing (STREAM_WAKE_BLOCKS =
// 2), and a millisecond more, so that each wake-up finds two blocks to refill. A wake-up costs far
// more than the refill of a block; with about 2 s queued, refilling 40 ms late costs nothing.
// Never longer than two blocks and a millisecond, as when the device stands still. A device whose
// position moves in steps is asked at its own interval.
int stream_wait_ms(uint64_t frame, int32_t block_frames, int poll_ms, int rate) {
    if (poll_ms > 0) return poll_ms;
    const auto into_block = static_cast<int32_t>(frame % static_cast<uint64_t>(block_frames));
    const int64_t left = int64_t{STREAM_WAKE_BLOCKS} * block_frames - into_block;
    const auto until_due = static_cast<int>(left * 1000 / rate);
    return std::clamp(until_due + STREAM_WAKE_MARGIN_MS, STREAM_WAKE_MARGIN_MS,
                      STREAM_WAKE_BLOCKS * BLOCK_MS + STREAM_WAKE_MARGIN_MS);
}
