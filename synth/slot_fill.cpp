// SPDX-License-Identifier: MIT
#include "synth/slot_fill.h"

#include <algorithm>
#include <vector>

#include "synth/sample_bank.h"

namespace {

constexpr double FULL_SCALE_16 = 32765;  // 16-bit full scale of the bank's samples, not 32767
constexpr double FULL_SCALE_8 = 127;

double clamped(double v) {
    if (v > 1) return 1;
    if (v < -1) return -1;
    return v;
}

int valid_slot(int slot) { return slot >= 0 && slot < BANK_SLOTS ? slot : -1; }

}  // namespace

int slot_for_instrument(const SlotFill& fill, int instrument_index) {
    if (instrument_index < 0 || instrument_index >= fill.instruments) return -1;
    return valid_slot(fill.slot_of_instrument[instrument_index]);
}

int slot_for_sample(const SlotFill& fill, int instrument_index, int sample_index) {
    const InstrumentSlot* whole = nullptr;
    for (const InstrumentSlot& entry : fill.samples) {
        if (entry.instrument != instrument_index) continue;
        if (entry.sample == sample_index) return valid_slot(entry.slot);
        if (entry.sample < 0 && whole == nullptr) whole = &entry;
    }
    if (whole != nullptr) return valid_slot(whole->slot);
    return slot_for_instrument(fill, instrument_index);
}

void fill_sample_from_slots(void* context, uint8_t* destination, int32_t byte_count, int bits,
                            int instrument_index, int sample_index) {
    const auto& fill = *static_cast<const SlotFill*>(context);
    const int slot = slot_for_sample(fill, instrument_index, sample_index);
    if (slot < 0 || byte_count <= 0) return;
    const std::vector<double>& buffer = fill.bank->slots[slot];
    const int bytes_per_value = bits == 8 ? 1 : 2;
    const int32_t count = byte_count / bytes_per_value;
    // A song sample longer than its slot keeps the loader's zeros past the slot's end.
    const int32_t available = std::min(count, static_cast<int32_t>(buffer.size()));
    for (int32_t i = 0; i < available; ++i) {
        const double v = clamped(buffer[i]);
        if (bytes_per_value == 1) {
            destination[i] = static_cast<uint8_t>(static_cast<int8_t>(v * FULL_SCALE_8));
            continue;
        }
        const auto value = static_cast<int16_t>(v * FULL_SCALE_16);  // truncates toward zero
        const auto bits16 = static_cast<uint16_t>(value);
        destination[2 * i] = static_cast<uint8_t>(bits16 & 0xFF);
        destination[2 * i + 1] = static_cast<uint8_t>(bits16 >> 8);
    }
}
