// SPDX-License-Identifier: MIT
// The output device: a sound card that plays one looping buffer of 16-bit stereo frames at its
// rate and tells how far it has played. Implemented by audio/alsa_device.cpp (Linux) and
// audio/waveout_device.cpp (Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/voice.h"  // MIX_RATE

struct AudioDevice;

// Opens `name` (empty: the system default) for `rate` Hz, 16-bit, 2 channels. Returns null on
// failure, with a message naming the device, the system's reason and the offline alternative in
// *error.
AudioDevice* device_open(const std::string& name, std::string* error, int rate = MIX_RATE);

// Starts playing `ring` (`ring_frames` interleaved stereo frames) from frame 0, looping. The
// device never plays past `playable_frames` frames since the start (counted over all laps): the
// filler raises that limit with device_set_playable as it refills the ring, so that a device
// faster than real time (ALSA's null and file plugins) never plays a block before it is refilled.
// A device that plays at its own clock (waveOut) has no such limit.
void device_start(AudioDevice& device, const int16_t* ring, int32_t ring_frames,
                  uint64_t playable_frames);

// Raises the play limit. Called by the filler after each refill; no lock, no system call.
void device_set_playable(AudioDevice& device, uint64_t playable_frames);

inline constexpr int BYTES_PER_FRAME = 4;  // 16-bit stereo, as every device plays

// Bytes (BYTES_PER_FRAME per frame) played since device_start, counted over all laps in 64 bits; 0 before the
// stream runs. It never goes back. (On ALSA, between the writer's looks at the stream, about
// every 50 ms, a running stream's position moves on with the clock, up to what it was given.)
uint64_t device_position_bytes(const AudioDevice& device);

// Frames beyond the position it reports that the device may already have taken from the ring
// (the system's buffer, ALSA's about 200 ms): a block that begins further ahead than this can be
// written anew and is heard as written.
int32_t device_lead_frames(const AudioDevice& device);

// True once the device has stopped for good (it took no audio for 1.5 s while audio was waiting:
// a server that has gone away, errors that recovery does not clear). *reason (when given) says
// why, in the system's words where it gave some.
bool device_failed(const AudioDevice& device, std::string* reason);

// The name the device was opened with ("default" on ALSA, "wave mapper" on waveOut, for an
// empty name).
const std::string& device_name(const AudioDevice& device);

// Pauses (true) or resumes (false) the stream. Paused, the device plays nothing; its position
// stands where the pause found it (so the blocks after it are kept, not refilled) and on resume
// it plays on from there.
void device_set_paused(AudioDevice& device, bool paused);
// The pause last asked for with device_set_paused (false after the start).
bool device_paused(const AudioDevice& device);

// The volume in dB at which the device plays the ring: 0 plays the ring's frames as they are.
// Heard within the device's own buffer (about 200 ms on ALSA, at once on waveOut), where a change
// of the mix itself would wait for the whole ring. A volume above device_max_volume_db plays at
// that level.
void device_set_volume(AudioDevice& device, double decibels);
// The volume last set with device_set_volume, in dB as it was given (0 after the open).
double device_volume_db(const AudioDevice& device);

// The loudest volume device_set_volume gives, in dB: ALSA's writer scales the samples itself and
// has no limit (HUGE_VAL); waveOut plays at most at the device's full level (0).
double device_max_volume_db();

// An output device as the system lists it: the name --device takes and its description.
struct DeviceDescription {
    std::string name;
    std::string description;  // may hold several lines
};
// The devices that can play (ALSA's PCM devices as aplay -L lists them; the waveOut devices by
// number and product name); a system that lists none gives an empty list.
std::vector<DeviceDescription> list_output_devices();
// For messages and the help: the system that lists them ("ALSA", "waveOut"), the device an empty
// name opens ("default", "wave mapper") and a --device value for the second sound card ("hw:1",
// "1").
const char* device_system_name();
const char* device_default_name();
const char* device_example_name();

// Stops playing at once and drops what the system still holds.
void device_reset(AudioDevice& device);

// Resets and closes the device and releases it; null is ignored.
void device_close(AudioDevice* device);

// How the device's position moves: 0 when it moves on with the clock between the system's
// reports (ALSA: the writer extrapolates it), so that a look can be timed to when frames are due;
// otherwise the interval in ms at which a position that moves in steps is worth asking for
// (waveOut).
int device_position_poll_ms();
