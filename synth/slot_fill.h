// SPDX-License-Identifier: MIT
// The loader's sample hook that takes a module's samples from bank slots: each instrument's
// samples (or one sample of an instrument) from the slot a table names for it.
#pragma once

#include <cstdint>
#include <span>

struct SampleBank;

// One entry of an instrument table: the sample `sample` (0-based) of song instrument `instrument`
// (0-based), or every sample of it when `sample` is negative, takes bank slot `slot` (1..19).
struct InstrumentSlot {
    int instrument = 0;
    int sample = -1;
    int slot = 0;
    bool operator==(const InstrumentSlot&) const = default;
};

// The hook's context: the bank, the slot of each instrument (negative: none) and the entries
// that name a slot for one sample or one instrument, which come first.
struct SlotFill {
    const SampleBank* bank;
    const int* slot_of_instrument;
    int instruments;  // entries of the table; instruments from here on have no slot
    std::span<const InstrumentSlot> samples = {};
};

// The slot that instrument `instrument_index` (0-based) takes its samples from, or -1.
int slot_for_instrument(const SlotFill& fill, int instrument_index);

// The slot of sample `sample_index` of instrument `instrument_index` (both 0-based), or -1: the
// first entry of `samples` for that very sample, else the first for the whole instrument, else
// the instrument's slot in slot_of_instrument.
int slot_for_sample(const SlotFill& fill, int instrument_index, int sample_index);

// Writes the sample's byte_count bytes in its stored width from its slot (slot_for_sample): a value v
// clamped to [-1, 1] becomes trunc(v * 32765) as a little-endian 16-bit value (bits 16) or
// trunc(v * 127) as a signed byte (bits 8). Positions past the slot's end, and every sample of an
// sample without a slot, keep the loader's zeros. `context` is a SlotFill.
void fill_sample_from_slots(void* context, uint8_t* destination, int32_t byte_count, int bits,
                            int instrument_index, int sample_index);
