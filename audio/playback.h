// SPDX-License-Identifier: MIT
// Playback of one song: the looping ring of output blocks, the streaming thread that refills it,
// the position ring that tells which song position is being heard; the song renderer
// (audio/song_renderer.h) gives the frames.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/realtime_thread.h"
#include "audio/song_mix.h"
#include "audio/song_renderer.h"
#include "player/player_state.h"
#include "player/sequencer.h"

struct Song;

inline constexpr int BUFFER_LENGTH_MS = 1000;
// The device's blocks (BLOCK_MS, audio/song_mix.h): 884 frames at 44100 Hz.
inline constexpr int32_t BLOCK_FRAMES = block_frames_at(MIX_RATE);
inline constexpr int STOP_POLL_MS = 10;  // stop_playback's sleep while the thread winds down
inline constexpr int KEYFRAME_SECONDS = 10;
inline constexpr int KEYFRAMES = 64;  // 10:40 of song; 34 KB each

// Song position at the end of one mixed block.
struct PositionRecord {
    uint8_t order;
    uint8_t row;
    int32_t time_ms;
};

// A PositionRecord packed into one 64-bit word (order in bits 0-7, row in 8-15, time in 16-47),
// so that the getters read a whole entry in one atomic load. Bits 48-63 hold the low 16 bits of
// the number of the fill that wrote it (0 for the first block after the start), which tells a
// getter whether the entry is still the one of the block being heard.
uint64_t pack_position(const PositionRecord& record, uint64_t fill_number);
PositionRecord unpack_position(uint64_t packed);
uint16_t position_fill_tag(uint64_t packed);

struct AudioDevice;  // the output device layer (audio/output_device.h)

// Beside each block's position, what a live view shows of it: the tempo after the block and each
// channel's level in it (SongRenderer::channel_peaks, when its level meters are on), packed into
// BLOCK_DETAIL_WORDS 64-bit words that each carry the fill tag in bits 48-63, so that a getter
// tells a word of the block being heard from one of a later fill without a lock. Word 0: speed in
// bits 0-7, BPM in 8-23, the tick in 24-31; the words after it: PEAKS_PER_WORD channels' peaks,
// 8 bits each (0..255 for 0..1), the first channel in the low bits.
inline constexpr int PEAKS_PER_WORD = 6;
inline constexpr int BLOCK_DETAIL_WORDS = 1 + (MAX_CHANNELS + PEAKS_PER_WORD - 1) / PEAKS_PER_WORD;
inline constexpr int PEAK_STEPS = 255;  // a peak of 1 (full scale at full gain)

// The program's single playback object (tests make their own). The streaming thread and the main
// thread meet only through the flags and the position ring.
// clang-format off
struct Playback {
    // The song, its play state and how it ends and sounds (renderer.passes, renderer.gain; set
    // before start_playback): the filling thread's while it plays.
    SongRenderer renderer;
    int32_t rate = MIX_RATE;              // frames per second of the ring and the device
    int32_t block_frames = 0;             // 884 at 44100 Hz
    int32_t ring_frames = 0;              // 88400
    int32_t block_count = 0;              // 100
    std::vector<int16_t> wave_buffer;     // ring_frames interleaved stereo frames
    std::unique_ptr<std::atomic<uint64_t>[]> positions;  // packed PositionRecords, one per block
    // BLOCK_DETAIL_WORDS words per block: tempo and channel levels (get_heard_details).
    std::unique_ptr<std::atomic<uint64_t>[]> details;
    // The song time of each block's first frame, in frames (bits 0-47), with the fill tag of its
    // PositionRecord (bits 48-63).
    std::unique_ptr<std::atomic<uint64_t>[]> block_song_frames;
    int32_t write_block = 0;              // block the next fill writes
    // Blocks the device has moved on since the start; the getters report ring entry
    // heard_block % block_count, which fill number heard_block wrote.
    std::atomic<uint64_t> heard_block{0};
    std::atomic<uint8_t> stop_requested{0};
    std::atomic<uint8_t> filling{0};
    std::atomic<uint8_t> thread_finished{1};
    RealtimeThread thread;                // the streaming thread
    AudioDevice* device = nullptr;
    uint64_t filled_frames = 0;           // frames mixed into the ring since the start, all laps
    // Frame (counted from the start, like filled_frames) at which the song ended (the tick of the
    // return that ended its last pass); -1 until then, and for a song played on without end.
    // Written by the filling thread, read by the main thread.
    std::atomic<int64_t> song_end_frame{-1};
    // What each start opens its device with: the name (empty: the system default) and the volume
    // in dB, which set_playback_volume changes for the device playing and for later starts. The
    // device's own state (pause, volume, failure) is read from the device.
    std::string device_name;
    double start_volume_db = 0;
    // The song time, in frames, at which start_playback begins (renderer_seek_frame; rounded to
    // a whole block, so that the ring's blocks fall on the renderer's); 0 for the start.
    int64_t start_frame = 0;
    std::string last_error;               // why start_playback failed, for the user
    // Seeks and channel mutes while playing, handed to the filling thread without a lock: it
    // takes them at its next look and writes the ring anew from the first block the device has
    // not taken yet (device_lead_frames ahead), so that they are heard at once rather than after
    // the ring's two seconds. seek_request is a song time in frames (-1: none); channel_mutes has
    // bit c set for channel c muted, which applied_mutes (the filling thread's) follows.
    std::atomic<int64_t> seek_request{-1};
    std::atomic<uint32_t> channel_mutes{0};
    uint32_t applied_mutes = 0;
    // The block (counted as heard_block is) from which the latest seek taken is heard;
    // UINT64_MAX while one is being written.
    std::atomic<uint64_t> seek_heard_from{0};
    // The renderer as it stood at the start of each block of the ring (filling thread only), to
    // write the blocks anew from; fill number of the block each was taken for, UINT64_MAX for
    // none.
    struct BlockStart {
        RendererSnapshot renderer;
        uint64_t fill_number = UINT64_MAX;
    };
    std::unique_ptr<BlockStart[]> block_starts;
    // The renderer at the first block of every KEYFRAME_SECONDS of song time played since the
    // latest start (filling thread only; the first KEYFRAMES of them), so that a seek back past
    // the ring plays on from the one before it rather than the song again from its start.
    struct Keyframe {
        RendererSnapshot renderer;
        bool taken = false;
    };
    std::unique_ptr<Keyframe[]> keyframes;
    // Test hook: the streaming thread sleeps this many milliseconds once, at its next cycle, as a
    // thread held up by the system would.
    std::atomic<int32_t> stall_once_ms{0};
};
// clang-format on

// Sets the renderer up for the song (its play state reset, at order 0, then moved on to
// playback.start_frame), opens the device, primes the whole ring and starts the device and the
// streaming thread. On failure playback.last_error says why.
bool start_playback(Playback& playback, const Song* song);
// Moves playing to order position `order`: the streaming stops, the renderer seeks there
// (renderer_seek_order, from the song time being heard) and the ring is primed again from there,
// so that the move is heard at once rather than after the ring's two seconds.
bool seek_playback(Playback& playback, int order);
// Asks the playing ring to go to song time `song_frame` (frames; rounded to a whole block), taken
// by the filling thread at its next look and heard from the first block the device has not taken
// (about 300 ms on ALSA). A seek past the song's end ends it there. No lock, no allocation.
void request_seek(Playback& playback, int64_t song_frame);
// Mutes the channels of bit set in `mask` (bit c: channel c) and unmutes the others, now (heard
// as a seek is) and for later starts.
void set_channel_mutes(Playback& playback, uint32_t mask);
uint32_t channel_mutes(const Playback& playback);
// True while a seek asked for has not reached the block being heard yet.
bool playback_seek_pending(const Playback& playback);
// The filling thread's look at the seek and the mutes asked for (stream_thread calls it after
// each refill): the renderer moved and the ring written anew ahead of the device.
void take_changes(Playback& playback);
// Stops the thread and the device and releases the buffers; false only for a null song.
bool stop_playback(Playback& playback, const Song* song);
// The shutdown of a song that may be playing: waits while the streaming thread is inside a block
// fill, stops the playback (whatever song it plays), then releases the song. False for null.
bool free_song(Playback& playback, std::unique_ptr<Song> song);
// The position of the block being heard, every field of the same block: the status line reads
// it once a look. All 0 without a ring.
struct PlayPosition {
    int32_t order = 0;  // recorded in 8 bits: order and row of the block's last frame
    int32_t row = 0;
    int32_t time_ms = 0;      // the mix's song clock after the block (PlayerState::time_ms)
    int64_t heard_frame = 0;  // the block's first frame, counted from the latest start
    // Song time in frames of the block's first frame (the song's end for a block past it).
    int64_t song_frame = 0;
    bool ended = false;  // the block lies wholly past the song's end: all of it has been heard
};
// An entry that the streaming thread refills while it is read (a reader held up for a block's
// time) is from the next lap; it is then read again.
PlayPosition get_play_position(const Playback& playback);
// The tempo and the channel levels of the block being heard, for a live view.
struct HeardDetails {
    bool known = false;  // false without a ring, or when the thread kept refilling the entry
    int32_t speed = 0;   // ticks per row after the block
    int32_t bpm = 0;
    int32_t tick = 0;  // the tick within the row at the block's end
    // Each channel's peak in the block, 0..1 in steps of 1 / PEAK_STEPS; all 0 unless
    // renderer.level_meters was on when the block was filled.
    std::array<float, MAX_CHANNELS> peaks{};
};
// Read as get_play_position does: every word from the fill of the block being heard.
HeardDetails get_heard_details(const Playback& playback);
// The first frame of the block being heard, counted from the latest start.
int64_t get_heard_frame(const Playback& playback);
// Pauses or resumes the device (the position being heard stands still while paused); whether it
// is paused, as the device says (false without one).
void set_playback_paused(Playback& playback, bool paused);
bool playback_paused(const Playback& playback);
// Sets the device's volume in dB (heard within the device's own buffer), now and for later
// starts; the volume, as the device playing says (without one: the volume of the next start).
void set_playback_volume(Playback& playback, double decibels);
double playback_volume_db(const Playback& playback);
// True once the output device has stopped for good while playing; *message (when given) then
// reads "audio device \"NAME\" stopped: REASON".
bool playback_device_failed(const Playback& playback, std::string* message);

// The ring without a device: constants, the renderer set up for the song at playback.rate (by the rules
// set in renderer.state), position ring and wave buffer. False, with playback.last_error, for a
// song that cannot be played. start_playback begins here.
bool set_up_ring(Playback& playback, const Song& song);

// Renders block write_block from the renderer (silence past the song's end) and records its
// position; then moves write_block on.
void fill_block(Playback& playback);

// The streaming thread's loop: refills each block the device has left, sleeping stream_wait_ms
// between looks.
void stream_thread(Playback& playback);
// How long the streaming thread sleeps after a look that found the device at `frame`, with
// blocks of `block_frames`, for a device whose position moves as device_position_poll_ms says.
int stream_wait_ms(uint64_t frame, int32_t block_frames, int poll_ms, int rate = MIX_RATE);
