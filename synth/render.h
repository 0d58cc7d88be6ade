// SPDX-License-Identifier: MIT
// The render core: runs the ops of one patch set in order into the sample bank.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "synth/patch_set.h"
#include "synth/sample_bank.h"

struct EngineState;
struct OpData;
struct OpWork;

// Told after each op with the ops done so far (1..op_count); false stops the render there.
using OpsDone = bool (*)(int ops_done, void* context);

// Renders every op of `set` into its target slot. Uses (and allocates the delay lines of) the
// given engine state; independent renders may run side by side on separate states and banks.
// False when `after_op` stopped it (the slots of the ops done keep their results).
bool render_patch_set(const PatchSet& set, SampleBank& bank, EngineState& engine,
                      OpsDone after_op = nullptr, void* context = nullptr);

// 440 * 2^((n - 57) / 12) Hz.
double note_frequency(double n);
// 0 before t = 0, a linear attack over A samples, a linear decay to S over D samples, then a fall
// by the factor R every 10000 samples.
double attack_decay_envelope(double t, double attack, double decay, double sustain, double fall);
// Slot `slot` read at fractional position p with linear interpolation; 0 outside [0, L - 1] (and
// for a NaN position). Inside, p >= 0, so truncation is floor.
inline double slot_read_linear(const SampleBank& bank, int slot, double p) {
    const std::vector<double>& b = bank.slots[slot];
    const auto length = static_cast<int32_t>(b.size());
    if (length == 0 || !(p >= 0 && p <= length - 1)) return 0;
    if (p == length - 1) return b[length - 1];
    const auto k = static_cast<int32_t>(p);
    return (p - k) * b[k + 1] + (k + (1 - p)) * b[k];
}

// --- The render core's steps, for schedulers that run ops of several calls side by side ------

enum class OpCommit {
    copy,  // as render_patch_set: the scratch slot keeps the op's samples after the commit
    move,  // the scratch slot is left empty; only for ops that read no scratch samples
};

// One op exactly as render_patch_set runs it: reset, length, set-up, per-sample loop, commit.
// The engine's delay lines must be allocated.
void render_op(const OpData& op, SampleBank& bank, EngineState& engine, OpWork& work,
               OpCommit commit);
