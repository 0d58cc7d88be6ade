// SPDX-License-Identifier: MIT
// Counts the operator new calls that the calling thread makes between start() and stop(), by
// replacing the global operator new (tests/allocation_counter.cpp). The sanitizer builds keep
// their own operator new, and there stop() gives 0.
#pragma once

#include <cstdint>

namespace allocation_count {

void start();
int64_t stop();

}  // namespace allocation_count
