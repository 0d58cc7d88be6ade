// SPDX-License-Identifier: MIT
// The sample bank: numbered slots of synthesised mono sound at 44100 Hz, written by the synthesis
// engine and the driver, read once by the song loader through the driver's sample hook.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int BANK_SLOTS = 20;
inline constexpr int SCRATCH_SLOT = 0;

// Slot s holds slots[s].size() samples; an empty vector is an empty slot. Values are nominally
// within [-1, 1] but nothing here enforces that.
struct SampleBank {
    std::array<std::vector<double>, BANK_SLOTS> slots;
};

// Empties all twenty slots.
void bank_setup(SampleBank& bank);

inline int32_t slot_length(const SampleBank& bank, int slot) {
    return static_cast<int32_t>(bank.slots[slot].size());
}

// Slot `to` takes over the buffer of slot `from` without copying; `from` becomes empty.
void move_slot(SampleBank& bank, int from, int to);
