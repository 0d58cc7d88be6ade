// The sample bank: numbered slots of synthesised mono sound at 44100 Hz, written by the synthesis
// engine and the driver, read once by the song loader through fill_sample_from_bank.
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

// The song instrument (0-based) whose sample comes from a bank slot, or -1 when it has none.
int bank_slot_for_instrument(int instrument_index);

// Writes byte_count / 2 little-endian 16-bit values converted from the instrument's bank slot
// (v clamped to [-1, 1], times 32765, truncated). Positions past the slot's end stay zero. Bits and
// sample index are ignored: the bank always delivers 16-bit data. `context` is the SampleBank.
void fill_sample_from_bank(void* context, uint8_t* destination, int32_t byte_count, int bits,
                           int instrument_index, int sample_index);
