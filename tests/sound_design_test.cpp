// The built-in sounds that the song plays are clean: finite, centred, loud enough without
// clipping, and free of clicks where they start and end.
#include <gtest/gtest.h>

#include <cmath>

#include "app/render_schedule.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

struct RenderedBank : ::testing::Test {
    static SampleBank* bank;
    static void SetUpTestSuite() {
        bank = new SampleBank;
        EngineState engine;
        render_schedule(*bank, engine, false);
    }
    static void TearDownTestSuite() {
        delete bank;
        bank = nullptr;
    }
};
SampleBank* RenderedBank::bank = nullptr;

constexpr int SONG_SLOTS[] = {1, 4, 8, 9, 11, 14, 15, 16, 17, 18};
constexpr int TEN_MS = 441;

TEST_F(RenderedBank, EverySongSlotIsClean) {
    for (int slot : SONG_SLOTS) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const std::vector<double>& s = bank->slots[slot];
        ASSERT_GT(s.size(), static_cast<size_t>(2 * TEN_MS));
        double peak = 0, sum = 0, tail = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            ASSERT_TRUE(std::isfinite(s[i])) << "sample " << i;
            peak = std::fmax(peak, std::fabs(s[i]));
            sum += s[i];
            if (i >= s.size() - TEN_MS) tail += s[i] * s[i];
        }
        EXPECT_GE(peak, 0.3);
        EXPECT_LE(peak, 1.0);  // the conversion to 16 bits clips above 1
        EXPECT_LT(std::fabs(sum / s.size()), 0.01) << "DC offset";
        EXPECT_LT(std::fabs(s[0]), 0.05) << "click at the start";
        EXPECT_LT(std::sqrt(tail / TEN_MS), 0.01) << "stops short instead of decaying";
    }
}

}  // namespace
