// SPDX-License-Identifier: MIT
// How each tracker remembers an effect's parameter, so that a parameter of 0 goes on with the last
// one. FastTracker 2 keeps a memory per effect; ProTracker keeps one only for the tone
// portamento, the vibrato, the tremolo and the sample offset (a slide of 0 does nothing); Scream
// Tracker 3 keeps one for the tone portamento, one for the vibratos and the sample offset each, and
// one that the volume slides, the portamentos, tremor, arpeggio, retrigger and tremolo share and
// that every effect's nonzero parameter writes.
#pragma once

#include <cstdint>

enum class EffectMemory : uint8_t { own, none, shared };

// The kinds of memory an effect number has, as the player's table lists them.
enum class ParameterMemory : uint8_t {
    own,     // the effect's own memory under every rule set
    slide,   // own under ft2, none under pt, shared under st3
    shared,  // own under ft2 and pt, shared under st3
};
