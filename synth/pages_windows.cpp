// SPDX-License-Identifier: MIT
#include "synth/pages.h"

#include <windows.h>

#include <cstdlib>

void* allocate_zero_pages(size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_pages(void* pages, size_t /*bytes*/) { VirtualFree(pages, 0, MEM_RELEASE); }

// Decommitted pages go back to the system; committed again, they read as zero.
void drop_pages(void* start, size_t bytes) {
    VirtualFree(start, bytes, MEM_DECOMMIT);
    // Out of memory: the engine cannot go on.
    if (VirtualAlloc(start, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) std::abort();
}

size_t page_bytes() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}
