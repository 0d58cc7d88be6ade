// SPDX-License-Identifier: MIT
// Structs that grow: the caller's `size` field says how many bytes of the struct it knows. The
// library checks it against the struct's first version and writes no more than that.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "lib/errors.h"

// ZORAMEL_OK when *out's size covers the struct's first version (`first_size` bytes); otherwise
// ZORAMEL_ERROR_ARGUMENT saying so.
template <class Struct>
zoramel_status check_size(const char* call, const char* name, const Struct* out,
                          size_t first_size) noexcept {
    if (out == nullptr) return fail_null(call, name);
    if (out->size < first_size) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": " + name + "->size is " +
                                                std::to_string(out->size) + " (at least " +
                                                std::to_string(first_size) + ")");
    }
    return ZORAMEL_OK;
}

// Copies `value` into *out up to the caller's size, keeping that size.
template <class Struct>
void write_sized(Struct* out, const Struct& value) noexcept {
    const size_t size = out->size;
    std::memcpy(static_cast<void*>(out), &value, std::min(size, sizeof(Struct)));
    out->size = size;
}
