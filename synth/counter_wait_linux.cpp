// SPDX-License-Identifier: MIT
#include "synth/counter_wait.h"

// Sleeps in the atomic's wait (a futex) until a notify follows a change of the counter.
void wait_for_count(const std::atomic<int32_t>& counter, int32_t target) {
    int32_t seen;
    while ((seen = counter.load(std::memory_order_acquire)) < target)
        counter.wait(seen, std::memory_order_acquire);
}
