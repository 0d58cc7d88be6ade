// Playback of one song on the output device: the looping ring of blocks, primed on the calling
// thread and then kept filled by the streaming thread, and the position ring that tells the main
// thread which song position is being heard.
#include "audio/playback.h"

#include <algorithm>
#include <thread>

#include "audio/mixer.h"
#include "audio/output_device.h"
#include "song/song.h"
#include "song/song_stream.h"

namespace {

// Twice the buffer length setting: 88400 frames, about 2 s.
constexpr int32_t RING_FRAMES = (BUFFER_LENGTH_MS / BLOCK_MS) * BLOCK_FRAMES * 2;
constexpr int32_t BLOCK_COUNT = RING_FRAMES / BLOCK_FRAMES;

float* aligned_mix_buffer(std::vector<float>& storage) {
    const auto address = reinterpret_cast<uintptr_t>(storage.data());
    const uintptr_t aligned = (address + MIX_ALIGNMENT - 1) & ~uintptr_t{MIX_ALIGNMENT - 1};
    return storage.data() + (aligned - address) / sizeof(float);
}

template <typename T>
void release(std::vector<T>& buffer) {
    std::vector<T>().swap(buffer);
}

bool fail(Playback& playback, const std::string& reason) {
    playback.last_error = reason;
    return false;
}

constexpr int POSITION_READ_ATTEMPTS = 8;

// The entry being heard, read as one whole record written by the fill of the heard block. A
// getter held up while the thread moved on and refilled that block finds a later fill's tag and
// reads again; heard_block has moved on by then.
PositionRecord heard_position(const Playback& playback, const Song* song) {
    if (song == nullptr || !playback.positions) return {};
    uint64_t packed = 0;
    for (int attempt = 0; attempt < POSITION_READ_ATTEMPTS; ++attempt) {
        const uint64_t heard = playback.heard_block.load(std::memory_order_acquire);
        packed = playback.positions[heard % static_cast<uint64_t>(playback.block_count)].load(
            std::memory_order_acquire);
        if (position_fill_tag(packed) == static_cast<uint16_t>(heard)) break;
    }
    return unpack_position(packed);
}

// Told of each tick of a block fill: records the frame of the song's first return (the tick that
// has just run starts `done` frames into the block being filled). True when playback stops there.
bool note_song_end(void* context, int32_t done, bool returned) {
    if (!returned) return false;
    Playback& playback = *static_cast<Playback*>(context);
    if (playback.song_end_frame.load(std::memory_order_relaxed) < 0) {
        const auto frame = static_cast<int64_t>(playback.filled_frames) + done;
        playback.song_end_frame.store(frame, std::memory_order_release);
    }
    return playback.stop_at_song_end;
}

}  // namespace

uint64_t pack_position(const PositionRecord& record, uint64_t fill_number) {
    return uint64_t{record.order} | uint64_t{record.row} << 8 |
           uint64_t{static_cast<uint32_t>(record.time_ms)} << 16 |
           uint64_t{static_cast<uint16_t>(fill_number)} << 48;
}

uint16_t position_fill_tag(uint64_t packed) { return static_cast<uint16_t>(packed >> 48); }

PositionRecord unpack_position(uint64_t packed) {
    PositionRecord record;
    record.order = static_cast<uint8_t>(packed);
    record.row = static_cast<uint8_t>(packed >> 8);
    record.time_ms = static_cast<int32_t>(static_cast<uint32_t>(packed >> 16));
    return record;
}

void set_up_ring(Playback& playback, const Song& song) {
    playback.inverse_rate = 1.0f / MIX_RATE;
    playback.block_frames = BLOCK_FRAMES;
    playback.ring_frames = RING_FRAMES;
    playback.block_count = BLOCK_COUNT;

    reset_playback_state(song, playback.player);
    start_at_order(song, playback.player, playback.start_order);
    playback.current_song = &song;
    playback.positions = std::make_unique<std::atomic<uint64_t>[]>(BLOCK_COUNT);
    playback.write_block = 0;
    playback.heard_block.store(0, std::memory_order_relaxed);
    playback.filled_frames = 0;
    playback.song_end_frame.store(-1, std::memory_order_relaxed);

    playback.wave_buffer.assign(static_cast<size_t>(RING_FRAMES) * 2, 0);
    playback.mix_storage.assign(
        static_cast<size_t>(RING_FRAMES) * 2 + MIX_SPARE_BYTES / sizeof(float), 0.0f);
    playback.mix_buffer = aligned_mix_buffer(playback.mix_storage);
}

void fill_block(Playback& playback) {
    const Song& song = *playback.current_song;
    PlayerState& player = playback.player;
    const int32_t block_frames = playback.block_frames;
    const size_t offset = static_cast<size_t>(playback.write_block) * block_frames * 2;
    float* region = playback.mix_buffer + offset;
    std::fill(region, region + 2 * block_frames, 0.0f);

    // The record holds the position after the last chunk mixed; once the song has ended, a block
    // mixes nothing and repeats the record of the block before. Played once, a block keeps its
    // silence from the song's end on, and its record the last position played.
    const bool ended =
        playback.stop_at_song_end && playback.song_end_frame.load(std::memory_order_relaxed) >= 0;
    PositionRecord record;
    if (ended) {
        const int32_t previous =
            (playback.write_block + playback.block_count - 1) % playback.block_count;
        record = unpack_position(playback.positions[previous].load(std::memory_order_relaxed));
    } else {
        const SongMix mixed = mix_song_frames(song, player, playback.tick_callback, region,
                                              block_frames, TickObserver{note_song_end, &playback});
        record = PositionRecord{static_cast<uint8_t>(mixed.order), static_cast<uint8_t>(mixed.row),
                                player.time_ms};
    }

    const uint64_t fill_number = playback.filled_frames / static_cast<uint64_t>(block_frames);
    playback.positions[playback.write_block].store(pack_position(record, fill_number),
                                                   std::memory_order_release);
    if (playback.gain != 1.0f) {
        for (int32_t i = 0; i < 2 * block_frames; ++i) region[i] *= playback.gain;
    }
    convert_to_pcm16(playback.wave_buffer.data() + offset, region, block_frames);
    playback.filled_frames += static_cast<uint64_t>(block_frames);
    if (++playback.write_block == playback.block_count) playback.write_block = 0;
}

void stream_thread(Playback& playback) {
    playback.thread_finished.store(0, std::memory_order_release);
    AudioDevice& device = *playback.device;
    while (playback.stop_requested.load(std::memory_order_acquire) == 0) {
        const int32_t stall_ms = playback.stall_once_ms.exchange(0, std::memory_order_acq_rel);
        if (stall_ms > 0) sleep_milliseconds(stall_ms);
        std::string reason;
        if (playback.device_stopped.load(std::memory_order_relaxed) == 0 &&
            device_failed(device, &reason)) {
            playback.device_failure =
                "audio device \"" + device_name(device) + "\" stopped: " + reason;
            playback.device_stopped.store(1, std::memory_order_release);
        }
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
        sleep_milliseconds(device_wait_ms(frame, playback.block_frames));
    }
    playback.thread_finished.store(1, std::memory_order_release);
}

bool start_playback(Playback& playback, const Song* song) {
    playback.last_error.clear();
    if (song == nullptr) return fail(playback, "there is no song to play");
    stop_playback(playback, song);
    if (!stream_callbacks_installed()) return fail(playback, "the song stream is not installed");

    if (!playable_song(*song, &playback.last_error)) return false;
    set_up_ring(playback, *song);
    if (!has_frames_per_tick(playback.player, &playback.last_error)) return false;

    std::string error;
    playback.device = device_open(playback.device_name, &error);
    if (playback.device == nullptr) return fail(playback, error);

    for (int32_t block = 0; block < playback.block_count; ++block) fill_block(playback);
    device_set_volume(*playback.device, playback.volume_db);
    playback.paused = false;
    device_start(*playback.device, playback.wave_buffer.data(), playback.ring_frames,
                 playback.filled_frames - playback.block_frames);

    playback.stop_requested.store(0, std::memory_order_release);
    playback.device_stopped.store(0, std::memory_order_relaxed);
    // Cleared here rather than only by the thread, so that a stop right after the start cannot
    // take a thread that has not run yet for one that has finished.
    playback.thread_finished.store(0, std::memory_order_release);
    const auto body = [](void* argument) { stream_thread(*static_cast<Playback*>(argument)); };
    if (!realtime_thread_start(playback.thread, "zoramel-stream", body, &playback)) {
        playback.thread_finished.store(1, std::memory_order_release);
        stop_playback(playback, song);
        return fail(playback, "cannot start the streaming thread");
    }
    return true;
}

bool stop_playback(Playback& playback, const Song* song) {
    if (song == nullptr) return false;
    playback.stop_requested.store(1, std::memory_order_release);
    while (playback.filling.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    if (realtime_thread_started(playback.thread)) {
        while (playback.thread_finished.load(std::memory_order_acquire) == 0) {
            sleep_milliseconds(STOP_POLL_MS);
        }
        realtime_thread_join(playback.thread);
    }
    release(playback.mix_storage);
    playback.mix_buffer = nullptr;
    if (playback.device != nullptr) {
        device_close(playback.device);  // resets the device first: it lets go of wave_buffer
        playback.device = nullptr;
    }
    release(playback.wave_buffer);
    playback.current_song = nullptr;
    playback.positions.reset();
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

int32_t get_play_order(const Playback& playback, const Song* song) {
    return heard_position(playback, song).order;
}

int32_t get_play_row(const Playback& playback, const Song* song) {
    return heard_position(playback, song).row;
}

int32_t get_play_time_ms(const Playback& playback, const Song* song) {
    return heard_position(playback, song).time_ms;
}

void set_playback_paused(Playback& playback, bool paused) {
    playback.paused = paused;
    if (playback.device != nullptr) device_set_paused(*playback.device, paused);
}

void set_playback_volume(Playback& playback, double decibels) {
    playback.volume_db = decibels;
    if (playback.device != nullptr) device_set_volume(*playback.device, decibels);
}

bool playback_device_failed(const Playback& playback, std::string* message) {
    if (playback.device_stopped.load(std::memory_order_acquire) == 0) return false;
    if (message) *message = playback.device_failure;
    return true;
}

int64_t get_heard_frame(const Playback& playback) {
    const uint64_t heard = playback.heard_block.load(std::memory_order_acquire);
    return static_cast<int64_t>(heard) * playback.block_frames;
}

bool song_end_heard(const Playback& playback) {
    const int64_t end = playback.song_end_frame.load(std::memory_order_acquire);
    return end >= 0 && get_heard_frame(playback) >= end;
}
