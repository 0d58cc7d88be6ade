// SPDX-License-Identifier: MIT
// The whole start-up schedule: every built-in set through every op kind, into the slots the song
// plays.
#include <gtest/gtest.h>

#include <cmath>

#include "app/startup_render.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"
#include "tests/synth_op_test_util.h"

namespace {

constexpr int SONG_SLOTS[] = {1, 4, 8, 9, 11, 14, 15, 16, 17, 18};

TEST(RenderScheduleTest, FillsEverySongSlotWithFiniteSound) {
    SampleBank bank;
    EngineState engine;
    startup_render(bank, engine, false);
    for (int s = 0; s < BANK_SLOTS; ++s)
        for (size_t n = 0; n < bank.slots[s].size(); ++n)
            ASSERT_TRUE(std::isfinite(bank.slots[s][n])) << "slot " << s << ", sample " << n;
    for (int s : SONG_SLOTS) {
        ASSERT_GT(slot_length(bank, s), 0) << "slot " << s;
        EXPECT_GT(op_test::peak(bank.slots[s]), 1e-3) << "slot " << s << " is silent";
    }
    EXPECT_EQ(slot_length(bank, SCRATCH_SLOT), 0);
}

}  // namespace
