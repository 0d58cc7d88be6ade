// SPDX-License-Identifier: MIT
// The loader's sample hook that takes a module's samples from bank slots: each instrument's
// samples from the slot a table names for it.
#pragma once

#include <cstdint>

struct SampleBank;

// The hook's context: the bank and the slot of each instrument (negative: none).
struct SlotFill {
    const SampleBank* bank;
    const int* slot_of_instrument;
    int instruments;  // entries of the table; instruments from here on have no slot
};

// The slot that instrument `instrument_index` (0-based) takes its samples from, or -1.
int slot_for_instrument(const SlotFill& fill, int instrument_index);

// Writes the sample's byte_count bytes in its stored width from the instrument's slot: a value v
// clamped to [-1, 1] becomes trunc(v * 32765) as a little-endian 16-bit value (bits 16) or
// trunc(v * 127) as a signed byte (bits 8). Positions past the slot's end, and every sample of an
// instrument without a slot, keep the loader's zeros. `context` is a SlotFill.
void fill_sample_from_slots(void* context, uint8_t* destination, int32_t byte_count, int bits,
                            int instrument_index, int sample_index);
