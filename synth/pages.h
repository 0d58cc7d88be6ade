// SPDX-License-Identifier: MIT
// Memory taken from the system in whole pages, which read as zero until written: the engine's
// delay lines. Implemented by synth/pages_linux.cpp (Linux: mmap) and synth/pages_windows.cpp
// (VirtualAlloc).
#pragma once

#include <cstddef>

// `bytes` of zero-filled, writable pages; null when the system has none to give.
void* allocate_zero_pages(size_t bytes);
// Gives back what allocate_zero_pages returned (the same size).
void release_pages(void* pages, size_t bytes);
// Hands whole pages (`start` and `bytes` multiples of page_bytes()) back to the system while
// keeping their addresses: they read as zero again, without the cost of writing zeros.
void drop_pages(void* start, size_t bytes);
size_t page_bytes();
