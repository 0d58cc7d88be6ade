#include "app/bank_fill.h"

#include <iterator>

#include "lib/slot_fill.h"

namespace {

// Instrument index -> bank slot. Instrument 2 deliberately has none: its sample stays silent.
constexpr int SLOT_OF_INSTRUMENT[] = {15, 16, -1, 17, 18, 1, 4, 9, 8, 11, 14};

}  // namespace

const int* demo_slot_table() { return SLOT_OF_INSTRUMENT; }

int demo_slot_table_size() { return static_cast<int>(std::size(SLOT_OF_INSTRUMENT)); }

int bank_slot_for_instrument(int instrument_index) {
    if (instrument_index < 0 || instrument_index >= demo_slot_table_size()) return -1;
    return SLOT_OF_INSTRUMENT[instrument_index];
}

void fill_sample_from_bank(void* context, uint8_t* destination, int32_t byte_count, int bits,
                           int instrument_index, int sample_index) {
    SlotFill fill{static_cast<const SampleBank*>(context), SLOT_OF_INSTRUMENT,
                  demo_slot_table_size()};
    fill_sample_from_slots(&fill, destination, byte_count, bits, instrument_index, sample_index);
}
