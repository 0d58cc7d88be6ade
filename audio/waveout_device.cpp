// SPDX-License-Identifier: MIT
// The output device on Windows: waveOut plays the whole ring as one looping buffer (one header
// flagged as the first and the last buffer of a loop, repeated 0xFFFFFFFF times), and the play
// position is the device's own byte count. The streaming thread refills each block after the
// device has left it; the system copies the buffer only a little ahead of what it plays (tens of
// milliseconds), and a block is played again only a whole ring (2 s) later.
#include "audio/output_device.h"

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "audio/mixer.h"

namespace {

constexpr int CHANNELS = 2;
constexpr int BITS_PER_SAMPLE = 16;
static_assert(BYTES_PER_FRAME == CHANNELS * BITS_PER_SAMPLE / 8);
constexpr DWORD ENDLESS_LOOPS = 0xFFFFFFFF;
// waveOut reports its position in steps: it is worth asking for every 5 ms (a block lasts 20).
constexpr int POLL_MS = 5;
// A device whose position has not moved for this long while playing has stopped for good.
constexpr DWORD STALL_TIMEOUT_MS = 1500;
// Sleep(5) needs the system timer at 1 ms (its default period is 15.6 ms).
constexpr UINT TIMER_PERIOD_MS = 1;
constexpr const char* MAPPER_NAME = "wave mapper";
constexpr const char* OFFLINE_HINT =
    " (zoramel --list-devices lists the devices; --wav FILE renders to a file instead)";
// waveOutSetVolume's scale: 0xFFFF is the device's full level, in the low word for the left
// channel and the high word for the right.
constexpr double FULL_VOLUME = 0xFFFF;
constexpr int RIGHT_VOLUME_SHIFT = 16;

std::string error_text(MMRESULT result) {
    char text[MAXERRORLENGTH] = {};
    if (waveOutGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR) {
        return "waveOut error " + std::to_string(result);
    }
    return text;
}

// The device `name` asks for: empty for the wave mapper, a device number 0..N-1, or the product
// name of a device (as the system lists them). False when no device matches.
bool device_id(const std::string& name, UINT* id) {
    if (name.empty()) {
        *id = WAVE_MAPPER;
        return true;
    }
    const UINT count = waveOutGetNumDevs();
    char* end = nullptr;
    const unsigned long number = std::strtoul(name.c_str(), &end, 10);
    if (end != name.c_str() && *end == '\0') {
        *id = static_cast<UINT>(number);
        return number < count;
    }
    for (UINT device = 0; device < count; ++device) {
        WAVEOUTCAPSA caps{};
        if (waveOutGetDevCapsA(device, &caps, sizeof caps) == MMSYSERR_NOERROR &&
            name == caps.szPname) {
            *id = device;
            return true;
        }
    }
    return false;
}

}  // namespace

struct AudioDevice {
    HWAVEOUT wave = nullptr;
    WAVEHDR header{};
    bool header_prepared = false;
    bool timer_raised = false;
    std::string name;
    int rate = MIX_RATE;  // frames per second
    // The device counts bytes in 32 bits (it wraps after about 6.8 hours at 176400 bytes a
    // second); the position is carried on in 64 bits across wraps. Read and written by the
    // streaming thread only, and by the main thread before the thread starts or after it ends.
    mutable uint32_t last_bytes = 0;
    mutable uint64_t wrapped_bytes = 0;
    mutable DWORD last_move_ms = 0;
    mutable std::atomic<bool> failed{false};
    mutable std::string failure;  // why, written before `failed` is set
    bool playing = false;
    // Set by the main thread around waveOutPause and waveOutRestart: a paused device's position
    // stands still without the device having stopped.
    std::atomic<bool> paused{false};
    std::atomic<double> volume_db{0.0};  // as device_set_volume was given it
};

AudioDevice* device_open(const std::string& name, std::string* error, int rate) {
    const std::string shown = name.empty() ? MAPPER_NAME : name;
    UINT id = 0;
    if (!device_id(name, &id)) {
        *error =
            "cannot open audio device \"" + shown + "\": no such waveOut device" + OFFLINE_HINT;
        return nullptr;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = CHANNELS;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * BYTES_PER_FRAME;
    format.nBlockAlign = BYTES_PER_FRAME;
    format.wBitsPerSample = BITS_PER_SAMPLE;
    auto* device = new AudioDevice;
    device->name = shown;
    device->rate = rate;
    const MMRESULT result = waveOutOpen(&device->wave, id, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        *error = "cannot open audio device \"" + shown + "\": " + error_text(result) + OFFLINE_HINT;
        delete device;
        return nullptr;
    }
    device->timer_raised = timeBeginPeriod(TIMER_PERIOD_MS) == TIMERR_NOERROR;
    return device;
}

void device_start(AudioDevice& device, const int16_t* ring, int32_t ring_frames,
                  uint64_t /*playable_frames*/) {
    WAVEHDR& header = device.header;
    header = WAVEHDR{};
    // waveOut reads the buffer but takes it as writable memory.
    header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(ring));
    header.dwBufferLength = static_cast<DWORD>(ring_frames) * BYTES_PER_FRAME;
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = ENDLESS_LOOPS;
    device.header_prepared =
        waveOutPrepareHeader(device.wave, &header, sizeof header) == MMSYSERR_NOERROR;
    device.last_bytes = 0;
    device.wrapped_bytes = 0;
    device.last_move_ms = GetTickCount();
    device.failed.store(false, std::memory_order_relaxed);
    const MMRESULT result =
        device.header_prepared ? waveOutWrite(device.wave, &header, sizeof header) : MMSYSERR_ERROR;
    device.playing = result == MMSYSERR_NOERROR;
    if (!device.playing) {
        device.failure = "cannot start playing: " + error_text(result);
        device.failed.store(true, std::memory_order_release);
    }
}

// The system's copy ahead of what it plays, tens of milliseconds: 100 ms of frames.
int32_t device_lead_frames(const AudioDevice& device) { return device.rate / 10; }

// The loop plays at the device's own clock; nothing holds it back, and the streaming thread keeps
// ahead of it by refilling each block as soon as the device has left it.
void device_set_playable(AudioDevice& /*device*/, uint64_t /*playable_frames*/) {}

uint64_t device_position_bytes(const AudioDevice& device) {
    if (!device.playing) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    const MMRESULT result = waveOutGetPosition(device.wave, &time, sizeof time);
    const DWORD now = GetTickCount();
    if (result != MMSYSERR_NOERROR) {
        if (!device.failed.load(std::memory_order_relaxed)) {
            device.failure = error_text(result);
            device.failed.store(true, std::memory_order_release);
        }
        return device.wrapped_bytes + device.last_bytes;
    }
    // A device that cannot count bytes may answer in samples (frames).
    const uint32_t bytes = time.wType == TIME_SAMPLES ? time.u.sample * BYTES_PER_FRAME : time.u.cb;
    if (bytes < device.last_bytes) device.wrapped_bytes += uint64_t{1} << 32;
    if (bytes != device.last_bytes || device.paused.load(std::memory_order_acquire)) {
        device.last_move_ms = now;
    } else if (now - device.last_move_ms > STALL_TIMEOUT_MS &&
               !device.failed.load(std::memory_order_relaxed)) {
        device.failure = "no audio played for 1.5 s";
        device.failed.store(true, std::memory_order_release);
    }
    device.last_bytes = bytes;
    return device.wrapped_bytes + bytes;
}

bool device_failed(const AudioDevice& device, std::string* reason) {
    if (!device.failed.load(std::memory_order_acquire)) return false;
    if (reason) *reason = device.failure;
    return true;
}

const std::string& device_name(const AudioDevice& device) { return device.name; }

// waveOutPause holds the position where the device is; waveOutRestart plays on from there.
void device_set_paused(AudioDevice& device, bool paused) {
    if (!device.playing || device.paused.load(std::memory_order_relaxed) == paused) return;
    if (paused) {
        device.paused.store(true, std::memory_order_release);
        waveOutPause(device.wave);
    } else {
        waveOutRestart(device.wave);
        device.paused.store(false, std::memory_order_release);
    }
}

// The stream's own volume (the wave mapper's device keeps one per open stream), both channels
// alike; a device that has none plays on at its level.
bool device_paused(const AudioDevice& device) {
    return device.paused.load(std::memory_order_acquire);
}

void device_set_volume(AudioDevice& device, double decibels) {
    device.volume_db.store(decibels, std::memory_order_relaxed);
    const double level = std::min(1.0, decibels_to_gain(decibels));
    const auto channel = static_cast<DWORD>(std::lround(level * FULL_VOLUME));
    waveOutSetVolume(device.wave, channel | channel << RIGHT_VOLUME_SHIFT);
}

double device_volume_db(const AudioDevice& device) {
    return device.volume_db.load(std::memory_order_relaxed);
}

double device_max_volume_db() { return 0.0; }

const char* device_system_name() { return "waveOut"; }

const char* device_default_name() { return MAPPER_NAME; }

const char* device_example_name() { return "1"; }

// The wave mapper (the default, by an empty --device) is not a device of its own and is not
// listed; --device takes a listed device's number or product name.
std::vector<DeviceDescription> list_output_devices() {
    std::vector<DeviceDescription> devices;
    const UINT count = waveOutGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        WAVEOUTCAPSA caps{};
        if (waveOutGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        devices.push_back({std::to_string(id), caps.szPname});
    }
    return devices;
}

// Stops playing and gives the looping buffer back to its owner.
void device_reset(AudioDevice& device) {
    if (device.wave) waveOutReset(device.wave);
    device.playing = false;
    device.paused.store(false, std::memory_order_relaxed);
}

void device_close(AudioDevice* device) {
    if (!device) return;
    device_reset(*device);
    if (device->header_prepared) {
        waveOutUnprepareHeader(device->wave, &device->header, sizeof device->header);
    }
    waveOutClose(device->wave);
    if (device->timer_raised) timeEndPeriod(TIMER_PERIOD_MS);
    delete device;
}

int device_position_poll_ms() { return POLL_MS; }
