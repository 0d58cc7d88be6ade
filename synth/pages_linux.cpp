// SPDX-License-Identifier: MIT
#include "synth/pages.h"

#include <sys/mman.h>
#include <unistd.h>

void* allocate_zero_pages(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void release_pages(void* pages, size_t bytes) { munmap(pages, bytes); }

// Private anonymous pages read as zero after MADV_DONTNEED.
void drop_pages(void* start, size_t bytes) { madvise(start, bytes, MADV_DONTNEED); }

size_t page_bytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
