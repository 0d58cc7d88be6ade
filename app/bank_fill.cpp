#include "app/bank_fill.h"

#include <vector>

#include "synth/sample_bank.h"

int bank_slot_for_instrument(int instrument_index) {
    // Instrument index -> bank slot. Instrument 2 deliberately has none: its sample stays silent.
    static constexpr int SLOT_OF_INSTRUMENT[] = {15, 16, -1, 17, 18, 1, 4, 9, 8, 11, 14};
    constexpr int count = sizeof SLOT_OF_INSTRUMENT / sizeof SLOT_OF_INSTRUMENT[0];
    if (instrument_index < 0 || instrument_index >= count) return -1;
    return SLOT_OF_INSTRUMENT[instrument_index];
}

void fill_sample_from_bank(void* context, uint8_t* destination, int32_t byte_count, int /*bits*/,
                           int instrument_index, int /*sample_index*/) {
    const auto& bank = *static_cast<const SampleBank*>(context);
    const int slot = bank_slot_for_instrument(instrument_index);
    if (slot < 0) return;
    const std::vector<double>& buffer = bank.slots[slot];
    const int32_t count = byte_count / 2;
    // A song sample longer than its slot keeps the loader's zeros past the slot's end.
    const int32_t available = count < static_cast<int32_t>(buffer.size())
                                  ? count : static_cast<int32_t>(buffer.size());
    for (int32_t i = 0; i < available; ++i) {
        double v = buffer[i];
        if (v > 1) v = 1;
        else if (v < -1) v = -1;
        const auto value = static_cast<int16_t>(v * 32765);  // truncates toward zero
        const auto bits16 = static_cast<uint16_t>(value);
        destination[2 * i] = static_cast<uint8_t>(bits16 & 0xFF);
        destination[2 * i + 1] = static_cast<uint8_t>(bits16 >> 8);
    }
}
