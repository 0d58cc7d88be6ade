// SPDX-License-Identifier: MIT
#include "audio/alsa_device.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "audio/mixer.h"

namespace {

constexpr int CHANNELS = 2;
constexpr unsigned PERIOD_US = 50000;   // 50 ms chunks: the writer wakes about 20 times a second
constexpr unsigned BUFFER_US = 200000;  // about 200 ms queued in ALSA
constexpr unsigned START_US = 100000;   // the stream starts once 100 ms are queued
// Longest wait for room; the play position in between is extrapolated with the clock, so the
// wait only bounds how late a stop is noticed.
constexpr int WAIT_MS = 60;
constexpr auto THROTTLE_SLEEP = std::chrono::milliseconds(2);
constexpr auto ERROR_SLEEP = std::chrono::milliseconds(5);
constexpr auto PAUSED_SLEEP = std::chrono::milliseconds(10);  // how soon a resume is noticed
// A device that takes no audio for this long while audio is waiting, over at least
// FAILED_ATTEMPTS tries in a row (errors that recovery does not clear, waits that find no room:
// a server that has gone away), has stopped for good. The count keeps a process that was merely
// stopped or suspended for a while, which recovers at its first try, from being given up.
constexpr auto FAILURE_TIMEOUT = std::chrono::milliseconds(1500);
constexpr int FAILED_ATTEMPTS = 16;
constexpr int HIGHEST_NICE = -20;
constexpr const char* DEFAULT_DEVICE = "default";
constexpr const char* OFFLINE_HINT =
    " (zoramel --list-devices lists the devices; --wav FILE renders to a file instead)";

// ALSA prints its own diagnostics to stderr; the caller reports failures in one line instead.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

using Clock = std::chrono::steady_clock;

struct AudioDevice {
    snd_pcm_t* pcm = nullptr;
    std::string name;
    int rate = MIX_RATE;  // frames per second
    snd_pcm_uframes_t period_frames = 0;
    snd_pcm_uframes_t buffer_frames = 0;
    const int16_t* ring = nullptr;
    int32_t ring_frames = 0;
    uint64_t written_frames = 0;               // writer thread only
    std::atomic<uint64_t> playable_frames{0};  // raised by the filler
    // The writer's last look at the stream (a sequence lock: odd while it is being updated):
    // frames played then, the steady clock then, frames written then, and whether it was running.
    // Every word is an atomic written with release and read with acquire, so the lock needs no
    // fence and ThreadSanitizer sees the ordering it relies on (see publish_snapshot).
    std::atomic<uint32_t> snapshot_sequence{0};
    std::atomic<uint64_t> snapshot_played{0};
    std::atomic<int64_t> snapshot_time_ns{0};
    std::atomic<uint64_t> snapshot_written{0};
    std::atomic<bool> snapshot_running{false};
    // Never less than any position reported before: the extrapolation may overshoot a little
    // before the next snapshot.
    mutable std::atomic<uint64_t> reported_frames{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> pause_requested{false};
    bool paused = false;                 // writer thread only: the stream is dropped
    std::atomic<float> volume{1.0f};     // linear factor; 1 writes the ring as it is
    std::atomic<double> volume_db{0.0};  // the same as it was set, in dB
    std::vector<int16_t> scaled;         // writer thread only: frames at another volume
    std::atomic<bool> failed{false};
    std::string failure;  // why, written before `failed` is set
    // A device that takes audio as fast as it is written (ALSA's null plugin) is paced by the
    // steady clock as a sound card would be: it plays `rate` frames a second from pace_frames
    // at pace_start, and takes at most a buffer beyond that. Writer thread only.
    bool paced = false;
    bool pace_running = false;  // false until the first write and after a pause or a shortfall
    Clock::time_point pace_start;
    uint64_t pace_frames = 0;
    std::thread writer;
};

bool raise_thread_priority() {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), HIGHEST_NICE) == 0;
}

namespace {

std::string open_failure(const std::string& name, int error) {
    // ALSA's PipeWire and PulseAudio plugs give these when no sound server answers; the system's
    // words ("Host is down") would send the user looking at the network.
    if (error == -EHOSTDOWN || error == -ECONNREFUSED) {
        return "cannot open audio device \"" + name +
               "\": no sound server is running (ALSA hands this device to PipeWire or "
               "PulseAudio, and none answers; start one, or play on a card directly with "
               "--device hw:0)" +
               OFFLINE_HINT;
    }
    return "cannot open audio device \"" + name + "\": " + snd_strerror(error) + OFFLINE_HINT;
}

std::string format_failure(const std::string& name, const char* what, int error) {
    return "audio device \"" + name + "\" refuses " + what + ": " + snd_strerror(error) +
           OFFLINE_HINT;
}

// 44100 Hz, S16_LE, stereo, interleaved writes, about 50 ms periods in about 200 ms of buffer.
bool configure(AudioDevice& device, const std::string& name, std::string* error) {
    snd_pcm_t* pcm = device.pcm;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int result = snd_pcm_hw_params_any(pcm, hw);
    if (result >= 0) result = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (result >= 0) result = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
    if (result >= 0) result = snd_pcm_hw_params_set_channels(pcm, hw, CHANNELS);
    if (result >= 0) result = snd_pcm_hw_params_set_rate(pcm, hw, device.rate, 0);
    if (result < 0) {
        *error = format_failure(name, (std::to_string(device.rate) + " Hz 16-bit stereo").c_str(),
                                result);
        return false;
    }
    unsigned buffer_us = BUFFER_US;
    unsigned period_us = PERIOD_US;
    int dir = 0;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, &dir);
    dir = 0;
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, &dir);
    result = snd_pcm_hw_params(pcm, hw);
    if (result < 0) {
        *error = format_failure(name, "its buffer set-up", result);
        return false;
    }
    snd_pcm_uframes_t buffer_frames = 0;
    snd_pcm_hw_params_get_period_size(hw, &device.period_frames, &dir);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer_frames);
    if (device.period_frames == 0) device.period_frames = buffer_frames;
    // A write never takes more than the buffer's room.
    device.buffer_frames = buffer_frames;
    device.scaled.assign(static_cast<size_t>(buffer_frames) * CHANNELS, 0);

    // Start once the buffer holds its first 100 ms (or all of a smaller buffer), so the stream
    // does not run dry right after the start.
    const auto start_frames =
        std::min<snd_pcm_uframes_t>(buffer_frames, device.rate * (START_US / 1000) / 1000);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    result = snd_pcm_sw_params_current(pcm, sw);
    if (result >= 0) result = snd_pcm_sw_params_set_start_threshold(pcm, sw, start_frames);
    if (result >= 0) result = snd_pcm_sw_params_set_avail_min(pcm, sw, device.period_frames);
    if (result >= 0) result = snd_pcm_sw_params(pcm, sw);
    if (result < 0) {
        *error = format_failure(name, "its start set-up", result);
        return false;
    }
    return true;
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The sequence goes odd, the words are stored, the sequence goes even. Each word's release store
// carries the odd sequence before it: a reader whose acquire load sees a word of this update also
// sees the sequence odd (or later) when it looks again, and tries again. One writer at a time: the
// writer thread, or the caller of device_start and device_reset while there is none.
void publish_snapshot(AudioDevice& device, uint64_t played, bool running) {
    const uint32_t sequence = device.snapshot_sequence.load(std::memory_order_relaxed);
    device.snapshot_sequence.store(sequence + 1, std::memory_order_relaxed);
    device.snapshot_played.store(played, std::memory_order_release);
    device.snapshot_time_ns.store(now_ns(), std::memory_order_release);
    device.snapshot_written.store(device.written_frames, std::memory_order_release);
    device.snapshot_running.store(running, std::memory_order_release);
    device.snapshot_sequence.store(sequence + 2, std::memory_order_release);
}

// What a paced device has played by the clock: never more than was written. A clock that has
// passed what was written (the filler fell behind) starts again from there, as a card that ran
// dry plays on from its next frames.
uint64_t paced_played(AudioDevice& device) {
    if (!device.pace_running) return device.written_frames;
    const auto now = Clock::now();
    const auto elapsed_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - device.pace_start).count();
    const uint64_t played = device.pace_frames + static_cast<uint64_t>(elapsed_ns) *
                                                     static_cast<uint64_t>(device.rate) /
                                                     1000000000u;
    if (played < device.written_frames) return played;
    device.pace_start = now;
    device.pace_frames = device.written_frames;
    return device.written_frames;
}

// Frames written minus what ALSA still holds. Before the stream runs the delay may fail: nothing
// has been played then. After an underrun everything written has been played.
void publish_position(AudioDevice& device) {
    if (device.paced) {
        publish_snapshot(device, paced_played(device), device.pace_running);
        return;
    }
    snd_pcm_sframes_t delay = 0;
    uint64_t played = device.snapshot_played.load(std::memory_order_relaxed);
    const snd_pcm_state_t state = snd_pcm_state(device.pcm);
    if (snd_pcm_delay(device.pcm, &delay) == 0) {
        const uint64_t held = delay > 0 ? static_cast<uint64_t>(delay) : 0;
        if (device.written_frames > held) played = std::max(played, device.written_frames - held);
    } else if (state == SND_PCM_STATE_XRUN) {
        played = device.written_frames;
    }
    publish_snapshot(device, played, state == SND_PCM_STATE_RUNNING);
}

void fail_device(AudioDevice& device, const std::string& reason) {
    device.failure = reason;
    device.failed.store(true, std::memory_order_release);
}

// An underrun or suspend is recovered by ALSA (prepare, resume). Errors that come back straight
// after a recovery (a server that has gone away) are retried every ERROR_SLEEP, so the writer
// never hangs and never spins; the caller gives up after FAILURE_TIMEOUT without progress.
void recover(AudioDevice& device, int error, int& failures, int& last_error) {
    last_error = error;
    if (error == -EAGAIN) {
        snd_pcm_wait(device.pcm, WAIT_MS);
        return;
    }
    if (snd_pcm_recover(device.pcm, error, 1) < 0 || ++failures > 1) {
        std::this_thread::sleep_for(ERROR_SLEEP);
    }
}

// The frames a stream has taken out of ALSA's buffer: what is written less what the buffer still
// holds. A drop discards only the latter; what the device (or a sound server's cycle) has taken
// is played all the same, so a paused stream goes on after it.
uint64_t taken_frames(AudioDevice& device) {
    const snd_pcm_sframes_t room = snd_pcm_avail_update(device.pcm);
    if (room < 0 || static_cast<snd_pcm_uframes_t>(room) >= device.buffer_frames) {
        return device.written_frames;
    }
    const uint64_t held = device.buffer_frames - static_cast<snd_pcm_uframes_t>(room);
    return device.written_frames > held ? device.written_frames - held : 0;
}

// Drops the stream on a pause request, and prepares it again on resume, to go on from the frames
// it had taken when it was dropped (or what the clock had reported by then if that is further:
// the filler may already have refilled up to it). True while paused: the writer then waits.
bool follow_pause(AudioDevice& device) {
    const bool requested = device.pause_requested.load(std::memory_order_acquire);
    if (requested && !device.paused) {
        const uint64_t taken = device.paced ? paced_played(device) : taken_frames(device);
        device.pace_running = false;
        snd_pcm_drop(device.pcm);
        device.paused = true;
        device.written_frames = std::max(std::min(taken, device.written_frames),
                                         device.reported_frames.load(std::memory_order_relaxed));
        publish_snapshot(device, device.written_frames, false);
    } else if (!requested && device.paused) {
        device.written_frames =
            std::max(device.written_frames, device.reported_frames.load(std::memory_order_relaxed));
        snd_pcm_prepare(device.pcm);
        device.paused = false;
        publish_snapshot(device, device.written_frames, false);
    }
    return device.paused;
}

// `count` frames of the ring at the device's volume: the ring itself at full volume, otherwise a
// scaled copy in device.scaled (count is at most the buffer's room, which it holds).
const int16_t* frames_at_volume(AudioDevice& device, const int16_t* frames, uint64_t count) {
    const float volume = device.volume.load(std::memory_order_relaxed);
    if (volume == 1.0f) return frames;
    for (uint64_t i = 0; i < count * CHANNELS; ++i) {
        const float value = std::nearbyint(static_cast<float>(frames[i]) * volume);
        device.scaled[i] = static_cast<int16_t>(
            std::clamp(value, static_cast<float>(INT16_MIN), static_cast<float>(INT16_MAX)));
    }
    return device.scaled.data();
}

// Streams the ring to ALSA: waits (blocking in snd_pcm_wait) until a period of room is free,
// then writes all the room there is, up to the play limit and the ring's end.
void write_loop(AudioDevice& device) {
    raise_thread_priority();
    pthread_setname_np(pthread_self(), "zoramel-writer");
    int failures = 0;    // errors since the last successful write
    int last_error = 0;  // the latest ALSA error, for the failure message
    int attempts = 0;    // tries without progress (errors, waits without room) in a row
    auto last_progress = Clock::now();
    while (!device.stop.load(std::memory_order_acquire)) {
        if (follow_pause(device)) {
            std::this_thread::sleep_for(PAUSED_SLEEP);
            last_progress = Clock::now();  // a paused device is not a stopped one
            attempts = 0;
            continue;
        }
        publish_position(device);
        const uint64_t playable = device.playable_frames.load(std::memory_order_acquire);
        if (playable <= device.written_frames) {
            std::this_thread::sleep_for(THROTTLE_SLEEP);
            last_progress = Clock::now();  // waiting for the filler, not for the device
            attempts = 0;
            continue;
        }
        if (attempts >= FAILED_ATTEMPTS && Clock::now() - last_progress > FAILURE_TIMEOUT) {
            const std::string quiet = "no audio taken for 1.5 s";
            fail_device(device, last_error != 0
                                    ? std::string(snd_strerror(last_error)) + " (" + quiet + ")"
                                    : quiet);
            return;
        }
        snd_pcm_sframes_t room = snd_pcm_avail_update(device.pcm);
        if (device.paced && room > 0) {
            // No more than a buffer ahead of what the clock has played.
            const uint64_t ahead_limit = paced_played(device) + device.buffer_frames;
            if (device.written_frames >= ahead_limit) {
                std::this_thread::sleep_for(THROTTLE_SLEEP);
                last_progress = Clock::now();
                attempts = 0;
                continue;
            }
            room = std::min<snd_pcm_sframes_t>(
                room, static_cast<snd_pcm_sframes_t>(ahead_limit - device.written_frames));
        }
        if (room < 0) {
            ++attempts;
            recover(device, static_cast<int>(room), failures, last_error);
            continue;
        }
        if (static_cast<snd_pcm_uframes_t>(room) < device.period_frames) {
            // A stream that has not been started yet (a full buffer below the start threshold)
            // is started here.
            if (snd_pcm_state(device.pcm) == SND_PCM_STATE_PREPARED && room == 0) {
                snd_pcm_start(device.pcm);
            }
            const int ready = snd_pcm_wait(device.pcm, WAIT_MS);
            if (ready <= 0) ++attempts;
            if (ready < 0) recover(device, ready, failures, last_error);
            if (room == 0 || ready < 0) continue;
        }
        const auto offset = static_cast<int32_t>(device.written_frames % device.ring_frames);
        uint64_t count =
            std::min<uint64_t>(playable - device.written_frames, static_cast<uint64_t>(room));
        count = std::min<uint64_t>(count, static_cast<uint64_t>(device.ring_frames - offset));
        count = std::min<uint64_t>(count, device.scaled.size() / CHANNELS);
        const int16_t* frames = frames_at_volume(
            device, device.ring + static_cast<ptrdiff_t>(offset) * CHANNELS, count);
        const snd_pcm_sframes_t written = snd_pcm_writei(device.pcm, frames, count);
        if (written < 0) {
            ++attempts;
            recover(device, static_cast<int>(written), failures, last_error);
            continue;
        }
        failures = 0;
        last_error = 0;
        if (written > 0) {
            last_progress = Clock::now();
            attempts = 0;
        }
        if (device.paced && !device.pace_running && written > 0) {
            device.pace_running = true;
            device.pace_start = Clock::now();
            device.pace_frames = device.written_frames;
        }
        device.written_frames += static_cast<uint64_t>(written);
    }
}

}  // namespace

AudioDevice* device_open(const std::string& name, std::string* error, int rate) {
    snd_lib_error_set_handler(quiet_alsa_errors);
    const std::string pcm_name = name.empty() ? DEFAULT_DEVICE : name;
    auto* device = new AudioDevice;
    device->name = pcm_name;
    device->rate = rate;
    const int result =
        snd_pcm_open(&device->pcm, pcm_name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (result < 0) {
        *error = open_failure(pcm_name, result);
        device->pcm = nullptr;
        delete device;
        return nullptr;
    }
    if (!configure(*device, pcm_name, error)) {
        device_close(device);
        return nullptr;
    }
    device->paced = snd_pcm_type(device->pcm) == SND_PCM_TYPE_NULL;
    return device;
}

void device_start(AudioDevice& device, const int16_t* ring, int32_t ring_frames,
                  uint64_t playable_frames) {
    device.ring = ring;
    device.ring_frames = ring_frames;
    device.written_frames = 0;
    publish_snapshot(device, 0, false);
    device.reported_frames.store(0, std::memory_order_relaxed);
    device.failed.store(false, std::memory_order_relaxed);
    device.paused = false;
    device.pace_running = false;
    device.playable_frames.store(playable_frames, std::memory_order_release);
    device.stop.store(false, std::memory_order_relaxed);
    device.writer = std::thread(write_loop, std::ref(device));
}

void device_set_paused(AudioDevice& device, bool paused) {
    device.pause_requested.store(paused, std::memory_order_release);
}

bool device_paused(const AudioDevice& device) {
    return device.pause_requested.load(std::memory_order_acquire);
}

void device_set_volume(AudioDevice& device, double decibels) {
    device.volume_db.store(decibels, std::memory_order_relaxed);
    device.volume.store(static_cast<float>(decibels_to_gain(decibels)), std::memory_order_relaxed);
}

double device_volume_db(const AudioDevice& device) {
    return device.volume_db.load(std::memory_order_relaxed);
}

double device_max_volume_db() { return HUGE_VAL; }

const char* device_system_name() { return "ALSA"; }

const char* device_default_name() { return DEFAULT_DEVICE; }

const char* device_example_name() { return "hw:1"; }

std::vector<DeviceDescription> list_output_devices() {
    snd_lib_error_set_handler(quiet_alsa_errors);
    std::vector<DeviceDescription> devices;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) != 0 || hints == nullptr) return devices;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* direction = snd_device_name_get_hint(*hint, "IOID");
        // No direction: both ways.
        const bool plays = direction == nullptr || std::string(direction) == "Output";
        if (name != nullptr && plays) {
            devices.push_back({name, description != nullptr ? description : ""});
        }
        std::free(name);
        std::free(description);
        std::free(direction);
    }
    snd_device_name_free_hint(hints);
    return devices;
}

// The buffer, and a period for the writer's write that may be on its way into it.
int32_t device_lead_frames(const AudioDevice& device) {
    return static_cast<int32_t>(device.buffer_frames + device.period_frames);
}

void device_set_playable(AudioDevice& device, uint64_t playable_frames) {
    device.playable_frames.store(playable_frames, std::memory_order_release);
}

uint64_t device_position_bytes(const AudioDevice& device) {
    uint64_t played = 0;
    int64_t time_ns = 0;
    uint64_t written = 0;
    bool running = false;
    // A whole snapshot: the sequence even and the same before and after the words (acquire
    // loads, so the second look at the sequence comes after them; see publish_snapshot).
    for (;;) {
        const uint32_t before = device.snapshot_sequence.load(std::memory_order_acquire);
        played = device.snapshot_played.load(std::memory_order_acquire);
        time_ns = device.snapshot_time_ns.load(std::memory_order_acquire);
        written = device.snapshot_written.load(std::memory_order_acquire);
        running = device.snapshot_running.load(std::memory_order_acquire);
        if ((before & 1) == 0 &&
            device.snapshot_sequence.load(std::memory_order_relaxed) == before) {
            break;
        }
        std::this_thread::yield();
    }
    // A running stream plays on at its rate since the snapshot, but never past what it was given.
    if (running) {
        const int64_t elapsed_ns = std::max<int64_t>(0, now_ns() - time_ns);
        const auto since =
            static_cast<uint64_t>(elapsed_ns) * static_cast<uint64_t>(device.rate) / 1000000000u;
        played = std::max(played, std::min(played + since, written));
    }
    std::atomic<uint64_t>& reported_frames = device.reported_frames;
    uint64_t reported = reported_frames.load(std::memory_order_relaxed);
    while (played > reported &&
           !reported_frames.compare_exchange_weak(reported, played, std::memory_order_relaxed)) {}
    return std::max(played, reported) * BYTES_PER_FRAME;
}

bool device_failed(const AudioDevice& device, std::string* reason) {
    if (!device.failed.load(std::memory_order_acquire)) return false;
    if (reason) *reason = device.failure;
    return true;
}

const std::string& device_name(const AudioDevice& device) { return device.name; }

void device_reset(AudioDevice& device) {
    device.stop.store(true, std::memory_order_release);
    if (device.writer.joinable()) device.writer.join();
    if (device.pcm) snd_pcm_drop(device.pcm);
    publish_snapshot(device, 0, false);
    device.reported_frames.store(0, std::memory_order_relaxed);
}

void device_close(AudioDevice* device) {
    if (!device) return;
    device_reset(*device);
    if (device->pcm) snd_pcm_close(device->pcm);
    delete device;
}

int device_position_poll_ms() { return 0; }
