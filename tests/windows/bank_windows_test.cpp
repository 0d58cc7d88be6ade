// SPDX-License-Identifier: MIT
// The bank of the Windows build against the Linux build's (written by the native bank_dump at
// build time). The engine's arithmetic is the same in both (IEEE double, SSE2, no contraction);
// only the C runtimes' sin, cos, tan, exp, log and pow may round their last bits differently.
// Those differences must stay far below what a 16-bit sample can show, and the samples the song
// is given (the 16-bit conversions of the instrument slots) must be exactly the Linux ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/startup_render.h"
#include "bench/probe/bank_digest.h"
#include "data/demo.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

// Largest difference of a sample from the Linux one, in any slot. Measured: 1.1e-9 (slot 8, the
// cymbals), 5.2e-10 (slot 9), at most 1.2e-10 elsewhere; half a step of the 16-bit conversion is
// 1.5e-5.
constexpr double MAX_SAMPLE_DIFFERENCE = 1e-8;
constexpr int SONG_INSTRUMENTS = 11;

// The bank as bank_dump writes it: per slot a 64-bit length, then the doubles.
bool read_bank(const std::string& path, SampleBank& bank) {
    std::ifstream in(path, std::ios::binary);
    for (std::vector<double>& slot : bank.slots) {
        uint64_t length = 0;
        if (!in.read(reinterpret_cast<char*>(&length), sizeof length)) return false;
        slot.resize(static_cast<size_t>(length));
        if (!in.read(reinterpret_cast<char*>(slot.data()),
                     static_cast<std::streamsize>(length * sizeof(double)))) {
            return false;
        }
    }
    return in.peek() == std::char_traits<char>::eof();
}

std::unique_ptr<SampleBank> render_bank(int threads) {
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    startup_render(*bank, *engine, false, threads);
    return bank;
}

std::vector<uint8_t> song_sample(SampleBank& bank, int instrument) {
    const int slot = demo_slot_for_instrument(instrument);
    std::vector<uint8_t> bytes(2 * bank.slots[static_cast<size_t>(slot)].size());
    fill_demo_sample(&bank, bytes.data(), static_cast<int32_t>(bytes.size()), 16, instrument, 0);
    return bytes;
}

class WindowsBank : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        linux_bank = std::make_unique<SampleBank>();
        loaded = read_bank(ZORAMEL_REFERENCE_BANK, *linux_bank);
        windows_bank = render_bank(1);
    }
    static void TearDownTestSuite() {
        linux_bank.reset();
        windows_bank.reset();
    }
    static std::unique_ptr<SampleBank> linux_bank;
    static std::unique_ptr<SampleBank> windows_bank;
    static bool loaded;
};

std::unique_ptr<SampleBank> WindowsBank::linux_bank;
std::unique_ptr<SampleBank> WindowsBank::windows_bank;
bool WindowsBank::loaded = false;

TEST_F(WindowsBank, EverySlotIsWithinTheBoundOfTheLinuxBank) {
    ASSERT_TRUE(loaded) << "cannot read " << ZORAMEL_REFERENCE_BANK;
    for (int slot = 0; slot < BANK_SLOTS; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        const std::vector<double>& expected = linux_bank->slots[static_cast<size_t>(slot)];
        const std::vector<double>& actual = windows_bank->slots[static_cast<size_t>(slot)];
        ASSERT_EQ(actual.size(), expected.size());
        double largest = 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            ASSERT_TRUE(std::isfinite(actual[i])) << "sample " << i;
            largest = std::max(largest, std::fabs(actual[i] - expected[i]));
        }
        EXPECT_LE(largest, MAX_SAMPLE_DIFFERENCE);
    }
}

TEST_F(WindowsBank, TheSongGetsExactlyTheLinuxSamples) {
    ASSERT_TRUE(loaded) << "cannot read " << ZORAMEL_REFERENCE_BANK;
    for (int instrument = 0; instrument < SONG_INSTRUMENTS; ++instrument) {
        if (demo_slot_for_instrument(instrument) < 0) continue;
        SCOPED_TRACE(testing::Message() << "instrument " << instrument);
        EXPECT_EQ(song_sample(*windows_bank, instrument), song_sample(*linux_bank, instrument));
    }
}

TEST_F(WindowsBank, AnyNumberOfThreadsGivesTheSameBank) {
    const uint64_t sequential = bank_digest(*windows_bank);
    for (int threads : {2, 3, 7, 0}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        EXPECT_EQ(bank_digest(*render_bank(threads)), sequential);
    }
}

}  // namespace
