// The render core: runs the ops of one patch set in order into the sample bank.
#pragma once

#include <cstdint>

#include "synth/patch_set.h"

struct SampleBank;
struct EngineState;

// Renders every op of `set` into its target slot. Uses (and allocates the delay lines of) the
// given engine state; independent renders may run side by side on separate states and banks.
void render_patch_set(const PatchSet& set, SampleBank& bank, EngineState& engine);

// 440 * 2^((n - 57) / 12) Hz.
double note_frequency(double n);
// 0 before t = 0, a linear attack over A samples, a linear decay to S over D samples, then a fall
// by the factor R every 10000 samples.
double attack_decay_envelope(double t, double attack, double decay, double sustain, double fall);
// Slot `slot` read at fractional position p with linear interpolation; 0 outside [0, L - 1].
double slot_read_linear(const SampleBank& bank, int slot, double p);
