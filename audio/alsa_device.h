// The output device on ALSA, shaped like a sound card that plays one looping buffer: a writer
// thread streams the ring of 16-bit stereo frames to the PCM, over and over, blocking until a
// 50 ms period of room is free, and publishes the play position (frames written minus the PCM's
// delay, with the time it was taken) for the streaming thread to poll without calling into ALSA
// itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioDevice;

// Opens `name` (empty: "default") for MIX_RATE Hz, S16_LE, 2 channels. Returns null on failure,
// with a message naming the device, ALSA's reason and the offline alternative in *error.
AudioDevice* device_open(const std::string& name, std::string* error);

// Starts playing `ring` (`ring_frames` interleaved stereo frames) from frame 0, looping. The
// device never plays past `playable_frames` frames since the start (counted over all laps): the
// filler raises that limit with device_set_playable as it refills the ring, so that a device
// faster than real time (ALSA's null and file plugins) never plays a block before it is refilled.
void device_start(AudioDevice& device, const int16_t* ring, int32_t ring_frames,
                  uint64_t playable_frames);

// Raises the play limit. Called by the filler after each refill; no lock, no system call.
void device_set_playable(AudioDevice& device, uint64_t playable_frames);

// Bytes (4 per frame) played since device_start; 0 before the stream runs. Between the writer's
// looks at the stream (about every 50 ms) a running stream's position moves on with the clock,
// up to what it has been given; it never goes back.
uint64_t device_position_bytes(const AudioDevice& device);

// True once the device has stopped for good (it took no audio for 1.5 s while audio was waiting:
// a server that has gone away, errors that recovery does not clear); the writer has ended then.
// *reason (when given) says why, in ALSA's words where it gave some.
bool device_failed(const AudioDevice& device, std::string* reason);

// The ALSA name the device was opened with ("default" for an empty name).
const std::string& device_name(const AudioDevice& device);

// Pauses (true) or resumes (false) the stream. Paused, the device drops at once what ALSA still
// holds and plays nothing; its position stands where the pause found it (so the blocks after it
// are kept, not refilled) and on resume it plays on from there.
void device_set_paused(AudioDevice& device, bool paused);

// The volume in dB at which the writer hands the ring to ALSA: 0 gives the ring's frames as they
// are; otherwise each sample is scaled and rounded, clipped to 16 bits. Heard within ALSA's
// buffer (about 200 ms), where a change of the mix itself would wait for the whole ring.
void device_set_volume(AudioDevice& device, double decibels);

// An output device as ALSA lists it (aplay -L): the name --device takes and its description.
struct DeviceDescription {
    std::string name;
    std::string description;  // may hold several lines
};
// The PCM devices that can play; an ALSA that lists none gives an empty list.
std::vector<DeviceDescription> list_output_devices();

// Stops playing at once and drops what ALSA still holds.
void device_reset(AudioDevice& device);

// Closes the PCM and releases the device; null is ignored.
void device_close(AudioDevice* device);

// Raises the calling thread to the top of the normal (not real-time) priority range, nice -20, as
// a time-critical thread has in a normal process; false when not permitted (callers go on).
bool raise_thread_priority();
