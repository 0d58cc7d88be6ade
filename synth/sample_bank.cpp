// SPDX-License-Identifier: MIT
#include "synth/sample_bank.h"

#include <utility>

void bank_setup(SampleBank& bank) {
    for (auto& slot : bank.slots) {
        slot.clear();
        slot.shrink_to_fit();
    }
}

void move_slot(SampleBank& bank, int from, int to) {
    bank.slots[to] = std::move(bank.slots[from]);
    bank.slots[from] = std::vector<double>();
}
