// SPDX-License-Identifier: MIT
// The check of a patch set from outside the program before it is rendered. The built-in sets are
// taken as they are; a set that a library caller hands over must keep to the format's limits,
// because the engine reads it without checks: every slot inside the bank, every stream long
// enough for what its ops read, and lengths and values the engine can compute with.
#pragma once

#include <cstdint>
#include <string>

#include "synth/op_kinds.h"
#include "synth/patch_set.h"

// The longest result one op may render: ten minutes at 44100 Hz (a slot of 212 MB).
inline constexpr int32_t MAX_OP_SAMPLES = 600 * 44100;
// The most ops one set may hold.
inline constexpr int32_t MAX_SET_OPS = 65536;
// The most samples the ops of one set may render together (twenty minutes at 44100 Hz: a few
// seconds of rendering), and the most the bank's slots may hold together after any of its ops
// (thirty minutes: three slots of the longest op, 8 bytes a sample, 635 MB).
inline constexpr int64_t MAX_SET_SAMPLES = int64_t{20} * 60 * 44100;
inline constexpr int64_t MAX_BANK_SAMPLES = int64_t{30} * 60 * 44100;
// Note events one sequence may hold, the empty row after its last included (8000-byte store).
inline constexpr int MAX_SEQUENCE_EVENTS = 1600;
// A float parameter's magnitude beyond which the engine's arithmetic may overflow its integers.
inline constexpr double MAX_PARAMETER_MAGNITUDE = 1e6;

// True when rendering `set` into a bank whose slots have `lengths` now stays within the
// format's limits; otherwise false with "op N (code 0xCC): what is wrong" in *error:
// - the op count lies within 0..MAX_SET_OPS;
// - every op code's table index (code & 0x3F) lies within the 32 entries of the per-kind tables;
// - every target slot is 1..19, every source slot (copy, mix, cross-modulation) 1..19 (a mix
//   source may be 0: none);
// - the streams hold every value the ops read;
// - every float an op reads is finite and at most MAX_PARAMETER_MAGNITUDE in magnitude;
// - every breakpoint table has at least one point;
// - a sequence has 1..16 channels, at most MAX_SEQUENCE_EVENTS events with its empty last row,
//   and a positive tempo;
// - no op renders more than MAX_OP_SAMPLES samples (a duration of at most 600 s, a crop range,
//   a sequence's rows), given the lengths the ops before it leave in the slots;
// - the ops render at most MAX_SET_SAMPLES samples together, and after each op the slots hold
//   at most MAX_BANK_SAMPLES together (those of the bank before the set included).
bool check_patch_set(const PatchSet& set, const SlotLengths& lengths, std::string* error);
