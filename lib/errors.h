// SPDX-License-Identifier: MIT
// How the library's calls fail: a status with a one-line message kept per thread for
// zoramel_last_error, and the guard that turns any exception inside a call into a status, so that
// none crosses the C interface.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "lib/zoramel.h"

// Keeps `message` as the calling thread's last error (cut at 4095 bytes) and returns `status`.
zoramel_status fail(zoramel_status status, const std::string& message) noexcept;
zoramel_status fail(zoramel_status status, const char* message) noexcept;

// "CALL: NAME is NULL" as ZORAMEL_ERROR_ARGUMENT.
zoramel_status fail_null(const char* call, const char* name) noexcept;

// Runs a call's body, which returns its status; an exception becomes ZORAMEL_ERROR_MEMORY (out of
// memory) or ZORAMEL_ERROR_INTERNAL with what it says.
template <class Body>
zoramel_status guarded(const char* call, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail(ZORAMEL_ERROR_MEMORY, std::string(call) + ": out of memory");
    } catch (const std::exception& e) {
        return fail(ZORAMEL_ERROR_INTERNAL, std::string(call) + ": internal error: " + e.what());
    } catch (...) {
        return fail(ZORAMEL_ERROR_INTERNAL, std::string(call) + ": internal error");
    }
}
