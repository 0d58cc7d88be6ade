// Playback of one song: the looping ring of output blocks, the streaming thread that refills it,
// the position ring that tells which song position is being heard; the song renderer
// (audio/song_renderer.h) gives the frames.
#pragma once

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

// The program's single playback object (tests make their own). The streaming thread and the main
// thread meet only through the flags and the position ring.
// clang-format off
struct Playback {
    // The song, its play state and how it ends and sounds (renderer.passes, renderer.gain; set
    // before start_playback): the filling thread's while it plays.
    SongRenderer renderer;
    int32_t block_frames = 0;             // 884 at 44100 Hz
    int32_t ring_frames = 0;              // 88400
    int32_t block_count = 0;              // 100
    std::vector<int16_t> wave_buffer;     // ring_frames interleaved stereo frames
    std::unique_ptr<std::atomic<uint64_t>[]> positions;  // packed PositionRecords, one per block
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
    // The device's volume in dB (device_set_volume), kept from one start to the next.
    double volume_db = 0;
    bool paused = false;                  // the device is paused (set_playback_paused)
    std::string device_name;              // empty: the system default
    std::string last_error;               // why start_playback failed, for the user
    // Set by the streaming thread once the device has stopped for good (device_failed), after
    // device_failure holds the reason; the main thread reads it through playback_device_failed.
    std::atomic<uint8_t> device_stopped{0};
    std::string device_failure;
    // Test hook: the streaming thread sleeps this many milliseconds once, at its next cycle, as a
    // thread held up by the system would.
    std::atomic<int32_t> stall_once_ms{0};
};
// clang-format on

// Sets the renderer up for the song (its play state reset, at order 0), opens the device, primes
// the whole ring and starts the device and the streaming thread. On failure playback.last_error
// says why.
bool start_playback(Playback& playback, const Song* song);
// Moves playing to order position `order`: the streaming stops, the renderer seeks there
// (renderer_seek_order, from the song time being heard) and the ring is primed again from there,
// so that the move is heard at once rather than after the ring's two seconds.
bool seek_playback(Playback& playback, int order);
// Stops the thread and the device and releases the buffers; false only for a null song.
bool stop_playback(Playback& playback, const Song* song);
// The shutdown of a song that may be playing: waits while the streaming thread is inside a block
// fill, stops the playback (whatever song it plays), then releases the song. False for null.
bool free_song(Playback& playback, std::unique_ptr<Song> song);
// The order, row and time in ms of the block being heard; 0 for a null song or without a ring.
// An entry that the streaming thread refills between the getter's two reads (a reader held up
// for a block's time) is from the next lap; the getter then reads again.
int32_t get_play_order(const Playback& playback, const Song* song);
int32_t get_play_row(const Playback& playback, const Song* song);
int32_t get_play_time_ms(const Playback& playback, const Song* song);
// Pauses or resumes the device (the position being heard stands still while paused).
void set_playback_paused(Playback& playback, bool paused);
// Sets the device's volume in dB (heard within the device's own buffer), now and for later
// starts.
void set_playback_volume(Playback& playback, double decibels);
// True once the output device has stopped for good while playing; *message (when given) then
// reads "audio device \"NAME\" stopped: REASON".
bool playback_device_failed(const Playback& playback, std::string* message);
// The first frame of the block being heard, counted from the start of playback.
int64_t get_heard_frame(const Playback& playback);
// The song time in frames of the block being heard: the song time of the latest start (a seek's
// order) plus the frames heard since, up to the song's end.
int64_t get_heard_song_frame(const Playback& playback);
// True once the block being heard lies wholly past the song's end (song_end_frame): everything
// up to the end has been played.
bool song_end_heard(const Playback& playback);

// The ring without a device: constants, the renderer set up for the song at MIX_RATE (by the rules
// set in renderer.state), position ring and wave buffer. False, with playback.last_error, for a
// song that cannot be played. start_playback begins here.
bool set_up_ring(Playback& playback, const Song& song);

// Renders block write_block from the renderer (silence past the song's end) and records its
// position; then moves write_block on.
void fill_block(Playback& playback);

// The streaming thread's loop: refills each block the device has left, sleeping device_wait_ms
// between looks.
void stream_thread(Playback& playback);
