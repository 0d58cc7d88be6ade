// SPDX-License-Identifier: MIT
// The start-up schedule, rendered by the engine as it is now, must give exactly the samples of the
// straightforward engine: every optimisation of the render keeps each sample bit for bit. The check
// is a digest over the whole bank after the schedule, compared with a stored constant.
//
// The constant comes from the straightforward engine, never from the optimised one. When the
// built-in sounds (data/builtin_patch_sets.cpp) are changed on purpose, regenerate it with
//     bench/run --digest
// which builds the baseline revision recorded in bench/run with the working tree's
// data/builtin_patch_sets.cpp in place, renders the schedule there and prints the digest; paste
// that value below. If this test fails while the data is unchanged, an optimisation changed a
// sample: fix the optimisation, not the constant.
//
// The engine calls the C library's sin, cos, tan, exp, log and pow; the constant holds for the
// x86-64 glibc of Debian 12 that the baseline was measured with.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/startup_render.h"
#include "bench/probe/bank_digest.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

constexpr uint64_t SCHEDULE_DIGEST = 0x8cb1d1ecd7d258edull;

std::string hex(uint64_t v) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

TEST(RenderDigest, DigestSeesEveryByteAndEveryLength) {
    // The digest itself: a changed last bit, a moved sample and an extra zero all show.
    SampleBank a;
    a.slots[3] = {0.25, -0.5};
    SampleBank bit_flipped = a;
    bit_flipped.slots[3][1] = std::nextafter(-0.5, 0.0);
    SampleBank moved;
    moved.slots[4] = {0.25, -0.5};
    SampleBank longer = a;
    longer.slots[3].push_back(0.0);
    const uint64_t d = bank_digest(a);
    EXPECT_NE(d, bank_digest(bit_flipped));
    EXPECT_NE(d, bank_digest(moved));
    EXPECT_NE(d, bank_digest(longer));
    EXPECT_NE(d, bank_digest(SampleBank{}));
}

TEST(RenderDigest, ScheduleMatchesTheStraightforwardEngineOnAnyNumberOfThreads) {
    // 1 is the calls one after another; the others split the ops over worker threads (more
    // threads than ready ops included). 0 is what the program uses: one per CPU.
    const int thread_counts[] = {1, 2, 3, 4, 7, 16, 0};
    for (int threads : thread_counts) {
        SCOPED_TRACE(threads);
        auto bank = std::make_unique<SampleBank>();
        auto engine = std::make_unique<EngineState>();
        startup_render(*bank, *engine, false, threads);
        EXPECT_EQ(hex(bank_digest(*bank)), hex(SCHEDULE_DIGEST));
    }
}

TEST(RenderDigest, ParallelRenderLeavesTheWritePositionOfTheSequentialOne) {
    // A later render call on the same engine starts where the sequential one would.
    auto bank = std::make_unique<SampleBank>();
    auto sequential = std::make_unique<EngineState>();
    auto parallel = std::make_unique<EngineState>();
    sequential->delay_write_pos = parallel->delay_write_pos = 12345;
    startup_render(*bank, *sequential, false, 1);
    startup_render(*bank, *parallel, false, 4);
    EXPECT_EQ(parallel->delay_write_pos, sequential->delay_write_pos);
}

}  // namespace
