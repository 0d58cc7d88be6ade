// The loader's sample hook for the demo: hands each song instrument its sample from the bank
// slot that the start-up render filled for it.
#pragma once

#include <cstdint>

// The song instrument (0-based) whose sample comes from a bank slot, or -1 when it has none.
int bank_slot_for_instrument(int instrument_index);

// Writes byte_count / 2 little-endian 16-bit values converted from the instrument's bank slot
// (v clamped to [-1, 1], times 32765, truncated). Positions past the slot's end stay zero. Bits and
// sample index are ignored: the bank always delivers 16-bit data. `context` is the SampleBank.
void fill_sample_from_bank(void* context, uint8_t* destination, int32_t byte_count, int bits,
                           int instrument_index, int sample_index);
