// SPDX-License-Identifier: MIT
// zoramel --patches FILE --audition SLOT [--note C-4] [--watch]: one slot of a patch text heard
// as the song would play it. The slot becomes the one sample of a one-instrument song built in
// memory, which plays its note, rests a short gap, and starts again, on the device through the
// same streaming path as --play (or once into a file with --wav). With --watch every save of the
// patch file, or of a file it includes, renders the set again and plays the new sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/voice.h"
#include "song/song.h"
#include "synth/sample_bank.h"

// Notes as the song numbers them (C-0 is 1): C-4 plays the slot as rendered (bank_slot_sample's
// tuning, app/patched_song.h); F-7 is the highest that stays within the player's notes with its
// relative note (29) added (119).
inline constexpr int AUDITION_NOTE = 49;
inline constexpr int AUDITION_LOWEST_NOTE = 1;
inline constexpr int AUDITION_HIGHEST_NOTE = 90;
// A voice at full volume in the centre is mixed at 0.247 of its sample's level (12 dB down, the
// room a song's channels share): the audition lifts it back by 12 dB, so that C-4 is heard at
// about the slot's own level (a full-scale slot just below full scale).
inline constexpr float AUDITION_LIFT = 4.0f;
// The rest between two plays of the note on the device.
inline constexpr double AUDITION_GAP_SECONDS = 0.5;
// The song's tempo: 125 BPM at speed 1 gives ticks of 2.5 / 125 s = 20 ms (882 frames at the mix
// rate), as the sequencer times them.
inline constexpr int AUDITION_BPM = 125;
inline constexpr int AUDITION_TICK_FRAMES = MIX_RATE * 5 / (2 * AUDITION_BPM);
static_assert(MIX_RATE * 5 % (2 * AUDITION_BPM) == 0, "a whole number of frames a tick");

// The one-instrument song that plays slot `slot` of `bank` at `note` once, followed by `gap`
// frames of rest (rounded up to whole ticks): one pattern pass. The slot is the sample as
// bank_slot_sample makes it. Null for an empty slot.
std::unique_ptr<Song> audition_song(const SampleBank& bank, int slot, int note, int64_t gap,
                                    const std::string& name);

// The frames that one pass of audition_song takes: the note's sound and the gap, in whole ticks.
int64_t audition_pass_frames(const Song& song);
