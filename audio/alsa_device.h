// SPDX-License-Identifier: MIT
// The output device on ALSA, shaped like a sound card that plays one looping buffer: a writer
// thread streams the ring of 16-bit stereo frames to the PCM, over and over, blocking until a
// 50 ms period of room is free, and publishes the play position (frames written minus the PCM's
// delay, with the time it was taken) for the streaming thread to poll without calling into ALSA
// itself. The interface is audio/output_device.h.
#pragma once

#include "audio/output_device.h"

// Raises the calling thread to the top of the normal (not real-time) priority range, nice -20, as
// a time-critical thread has in a normal process; false when not permitted (callers go on).
bool raise_thread_priority();
