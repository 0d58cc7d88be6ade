// SPDX-License-Identifier: MIT
// The sample bank, its slot moves and the conversion to 16-bit song samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/demo.h"
#include "synth/sample_bank.h"

namespace {

int16_t value_at(const std::vector<uint8_t>& bytes, int i) {
    return static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

TEST(SampleBank, ConvertsClampedAndTruncatedToPlusMinus32765) {
    SampleBank bank;
    bank.slots[1] = {1.5, -2.0, 0.5, -0.5, 1.0, 0.0, 0.00002};
    std::vector<uint8_t> out(14, 0xEE);
    fill_demo_sample(&bank, out.data(), 14, 16, 5, 0);  // instrument 5 is slot 1
    const int16_t expected[] = {32765, -32765, 16382, -16382, 32765, 0, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(value_at(out, i), expected[i]) << i;
}

TEST(SampleBank, OddByteCountWritesWholeValuesOnly) {
    SampleBank bank;
    bank.slots[4] = {0.5, 0.5, 0.5};
    std::vector<uint8_t> out(6, 0);
    fill_demo_sample(&bank, out.data(), 5, 16, 6, 0);
    EXPECT_EQ(value_at(out, 1), 16382);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 0);
}

TEST(SampleBank, InstrumentsWithoutSlotLeaveTheBufferAlone) {
    SampleBank bank;
    for (auto& slot : bank.slots) slot = std::vector<double>(200, 1.0);
    for (int instrument : {2, 11, 40, -1}) {
        std::vector<uint8_t> out(228, 0);
        fill_demo_sample(&bank, out.data(), 228, 16, instrument, 0);
        for (uint8_t b : out) ASSERT_EQ(b, 0) << instrument;
    }
}

TEST(SampleBank, SampleLongerThanItsSlotGetsZerosPastTheEnd) {
    SampleBank bank;
    bank.slots[14] = {1.0, 1.0};
    std::vector<uint8_t> out(10, 0);
    fill_demo_sample(&bank, out.data(), 10, 16, 10, 0);
    EXPECT_EQ(value_at(out, 1), 32765);
    EXPECT_EQ(value_at(out, 2), 0);
    EXPECT_EQ(value_at(out, 4), 0);
}

TEST(SampleBank, InstrumentToSlotTable) {
    const int expected[] = {15, 16, -1, 17, 18, 1, 4, 9, 8, 11, 14};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(demo_slot_for_instrument(i), expected[i]) << i;
    EXPECT_EQ(demo_slot_for_instrument(11), -1);
}

TEST(SampleBank, MoveSlotHandsOverTheBufferWithoutCopying) {
    SampleBank bank;
    bank.slots[7] = std::vector<double>(1000, 0.25);
    const double* buffer = bank.slots[7].data();
    move_slot(bank, 7, 15);
    EXPECT_EQ(slot_length(bank, 7), 0);
    EXPECT_EQ(slot_length(bank, 15), 1000);
    EXPECT_EQ(bank.slots[15].data(), buffer);
    bank_setup(bank);
    for (int s = 0; s < BANK_SLOTS; ++s) EXPECT_EQ(slot_length(bank, s), 0);
}

}  // namespace
