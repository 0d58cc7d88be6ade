#include "audio/alsa_device.h"

#include <alsa/asoundlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "audio/mixer.h"

namespace {

constexpr int CHANNELS = 2;
constexpr int BYTES_PER_FRAME = 4;
constexpr unsigned PERIOD_US = 20000;   // 20 ms chunks
constexpr unsigned BUFFER_US = 200000;  // about 200 ms queued in ALSA
constexpr int WAIT_MS = 5;              // longest wait for room, so the position stays fresh
constexpr auto THROTTLE_SLEEP = std::chrono::milliseconds(2);
constexpr auto ERROR_SLEEP = std::chrono::milliseconds(5);
constexpr int HIGHEST_NICE = -20;
constexpr const char* DEFAULT_DEVICE = "default";
constexpr const char* OFFLINE_HINT = " (use --wav FILE to render the audio to a file instead)";

// ALSA prints its own diagnostics to stderr; the caller reports failures in one line instead.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

struct AudioDevice {
    snd_pcm_t* pcm = nullptr;
    snd_pcm_uframes_t period_frames = 0;
    const int16_t* ring = nullptr;
    int32_t ring_frames = 0;
    uint64_t written_frames = 0;               // writer thread only
    std::atomic<uint64_t> playable_frames{0};  // raised by the filler
    std::atomic<uint64_t> played_frames{0};    // published by the writer
    std::atomic<bool> stop{false};
    std::thread writer;
};

bool raise_thread_priority() {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), HIGHEST_NICE) == 0;
}

namespace {

std::string open_failure(const std::string& name, int error) {
    return "cannot open audio device \"" + name + "\": " + snd_strerror(error) + OFFLINE_HINT;
}

std::string format_failure(const std::string& name, const char* what, int error) {
    return "audio device \"" + name + "\" refuses " + what + ": " + snd_strerror(error) +
           OFFLINE_HINT;
}

// 44100 Hz, S16_LE, stereo, interleaved writes, about 20 ms periods in about 200 ms of buffer.
bool configure(AudioDevice& device, const std::string& name, std::string* error) {
    snd_pcm_t* pcm = device.pcm;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int result = snd_pcm_hw_params_any(pcm, hw);
    if (result >= 0) result = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (result >= 0) result = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
    if (result >= 0) result = snd_pcm_hw_params_set_channels(pcm, hw, CHANNELS);
    if (result >= 0) result = snd_pcm_hw_params_set_rate(pcm, hw, MIX_RATE, 0);
    if (result < 0) {
        *error = format_failure(name, "44100 Hz 16-bit stereo", result);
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

    // Start once the buffer holds its first 200 ms (or all of a smaller buffer), so the stream
    // does not run dry right after the start.
    const auto start_frames =
        std::min<snd_pcm_uframes_t>(buffer_frames, MIX_RATE * (BUFFER_US / 1000) / 1000);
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

// Frames written minus what ALSA still holds. Before the stream runs the delay may fail: nothing
// has been played then. After an underrun everything written has been played.
void publish_position(AudioDevice& device) {
    snd_pcm_sframes_t delay = 0;
    uint64_t played = device.played_frames.load(std::memory_order_relaxed);
    if (snd_pcm_delay(device.pcm, &delay) == 0) {
        const uint64_t held = delay > 0 ? static_cast<uint64_t>(delay) : 0;
        if (device.written_frames > held) played = std::max(played, device.written_frames - held);
    } else if (snd_pcm_state(device.pcm) == SND_PCM_STATE_XRUN) {
        played = device.written_frames;
    }
    device.played_frames.store(played, std::memory_order_release);
}

// An underrun or suspend is recovered by ALSA (prepare, resume). Errors that come back straight
// after a recovery (a server that has gone away) are retried every ERROR_SLEEP, so the writer
// never stops, never hangs and never spins.
void recover(AudioDevice& device, int error, int& failures) {
    if (error == -EAGAIN) {
        snd_pcm_wait(device.pcm, WAIT_MS);
        return;
    }
    if (snd_pcm_recover(device.pcm, error, 1) < 0 || ++failures > 1) {
        std::this_thread::sleep_for(ERROR_SLEEP);
    }
}

void write_loop(AudioDevice& device) {
    raise_thread_priority();
    int failures = 0;  // errors since the last successful write
    while (!device.stop.load(std::memory_order_acquire)) {
        publish_position(device);
        const uint64_t playable = device.playable_frames.load(std::memory_order_acquire);
        if (playable <= device.written_frames) {
            std::this_thread::sleep_for(THROTTLE_SLEEP);
            continue;
        }
        const snd_pcm_sframes_t room = snd_pcm_avail_update(device.pcm);
        if (room < 0) {
            recover(device, static_cast<int>(room), failures);
            continue;
        }
        if (static_cast<snd_pcm_uframes_t>(room) < device.period_frames) {
            // Wait for a period of room, at most WAIT_MS. A stream that has not been started yet
            // (a full buffer below the start threshold) is started here.
            if (snd_pcm_state(device.pcm) == SND_PCM_STATE_PREPARED && room == 0) {
                snd_pcm_start(device.pcm);
            }
            snd_pcm_wait(device.pcm, WAIT_MS);
            if (room == 0) continue;
        }
        const auto offset = static_cast<int32_t>(device.written_frames % device.ring_frames);
        uint64_t count = std::min<uint64_t>(playable - device.written_frames,
                                            static_cast<uint64_t>(room));
        count = std::min<uint64_t>(count, device.period_frames);
        count = std::min<uint64_t>(count, static_cast<uint64_t>(device.ring_frames - offset));
        const snd_pcm_sframes_t written = snd_pcm_writei(
            device.pcm, device.ring + static_cast<ptrdiff_t>(offset) * CHANNELS, count);
        if (written < 0) {
            recover(device, static_cast<int>(written), failures);
            continue;
        }
        failures = 0;
        device.written_frames += static_cast<uint64_t>(written);
    }
}

}  // namespace

AudioDevice* device_open(const std::string& name, std::string* error) {
    snd_lib_error_set_handler(quiet_alsa_errors);
    const std::string pcm_name = name.empty() ? DEFAULT_DEVICE : name;
    auto* device = new AudioDevice;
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
    return device;
}

void device_start(AudioDevice& device, const int16_t* ring, int32_t ring_frames,
                  uint64_t playable_frames) {
    device.ring = ring;
    device.ring_frames = ring_frames;
    device.written_frames = 0;
    device.played_frames.store(0, std::memory_order_relaxed);
    device.playable_frames.store(playable_frames, std::memory_order_release);
    device.stop.store(false, std::memory_order_relaxed);
    device.writer = std::thread(write_loop, std::ref(device));
}

void device_set_playable(AudioDevice& device, uint64_t playable_frames) {
    device.playable_frames.store(playable_frames, std::memory_order_release);
}

uint64_t device_position_bytes(const AudioDevice& device) {
    return device.played_frames.load(std::memory_order_acquire) * BYTES_PER_FRAME;
}

void device_reset(AudioDevice& device) {
    device.stop.store(true, std::memory_order_release);
    if (device.writer.joinable()) device.writer.join();
    if (device.pcm) snd_pcm_drop(device.pcm);
    device.played_frames.store(0, std::memory_order_relaxed);
}

void device_close(AudioDevice* device) {
    if (!device) return;
    device_reset(*device);
    if (device->pcm) snd_pcm_close(device->pcm);
    delete device;
}
