// SPDX-License-Identifier: MIT
// Waiting on a counter that another thread raises: the comb reverb's helper threads and the
// thread that takes their blocks wait on each other's block counts. The raising thread stores
// with release order and then notifies (notify_one or notify_all). Implemented by
// synth/counter_wait_linux.cpp (the atomic's own wait) and synth/counter_wait_windows.cpp.
#pragma once

#include <atomic>
#include <cstdint>

// Returns once `counter` holds `target` or more (read with acquire order).
void wait_for_count(const std::atomic<int32_t>& counter, int32_t target);
