// The loader's sample hook for the demo: hands each song instrument its sample from the bank
// slot that the start-up render filled for it.
#pragma once

#include <cstdint>

// The song instrument (0-based) whose sample comes from a bank slot, or -1 when it has none.
int bank_slot_for_instrument(int instrument_index);
// The same as a table (-1 for none), for zoramel_module_load_memory_with_bank.
const int* demo_slot_table();
int demo_slot_table_size();

// Writes the sample from the instrument's bank slot in its stored width (lib/slot_fill.h: v
// clamped to [-1, 1], times 32765, truncated, for the song's 16-bit samples). Positions past the
// slot's end stay zero. `context` is the SampleBank.
void fill_sample_from_bank(void* context, uint8_t* destination, int32_t byte_count, int bits,
                           int instrument_index, int sample_index);
