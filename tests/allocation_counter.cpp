// SPDX-License-Identifier: MIT
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local int64_t counted = 0;

void* allocate(size_t size) noexcept {
    if (counting) ++counted;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace allocation_count {

void start() {
    counted = 0;
    counting = true;
}

int64_t stop() {
    counting = false;
    return counted;
}

}  // namespace allocation_count

// The sanitizers bring an operator new of their own, which pairs every form with its delete.
#if ZORAMEL_SANITIZED == 0
void* operator new(size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif
