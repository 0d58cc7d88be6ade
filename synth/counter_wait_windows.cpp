// SPDX-License-Identifier: MIT
#include "synth/counter_wait.h"

#include <thread>

// The Windows build's C++ runtime (libstdc++ 12 without a futex) can miss the notify of an atomic
// wait and sleep for ever (GCC bug 106183), so the waiting thread yields until the counter moves
// instead. Each wait lasts about one block of the other thread's work.
void wait_for_count(const std::atomic<int32_t>& counter, int32_t target) {
    while (counter.load(std::memory_order_acquire) < target) std::this_thread::yield();
}
