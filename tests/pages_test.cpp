// SPDX-License-Identifier: MIT
// Pages for the engine's delay lines: zero when taken, and zero again after they are dropped,
// with the pages around a dropped range untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "synth/pages.h"

namespace {

TEST(Pages, TakenZeroAndDroppedPagesReadAsZeroAgain) {
    const size_t page = page_bytes();
    ASSERT_GE(page, 4096u);
    ASSERT_EQ(page & (page - 1), 0u);
    const size_t bytes = 4 * page;
    auto* memory = static_cast<uint8_t*>(allocate_zero_pages(bytes));
    ASSERT_NE(memory, nullptr);
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(memory[i], 0) << i;

    std::memset(memory, 0x5A, bytes);
    drop_pages(memory + page, 2 * page);
    for (size_t i = 0; i < bytes; ++i) {
        const bool dropped = i >= page && i < 3 * page;
        ASSERT_EQ(memory[i], dropped ? 0 : 0x5A) << i;
    }
    memory[page] = 1;  // dropped pages stay writable
    EXPECT_EQ(memory[page], 1);
    release_pages(memory, bytes);
}

}  // namespace
