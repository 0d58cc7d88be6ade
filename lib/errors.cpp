// SPDX-License-Identifier: MIT
#include "lib/errors.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t MESSAGE_ROOM = 4096;

// The calling thread's last message: a plain array, so that keeping a message never allocates
// (and cannot fail when memory has run out).
thread_local char last_message[MESSAGE_ROOM] = "";

}  // namespace

zoramel_status fail(zoramel_status status, const char* message) noexcept {
    std::snprintf(last_message, sizeof last_message, "%s", message);
    return status;
}

zoramel_status fail(zoramel_status status, const std::string& message) noexcept {
    return fail(status, message.c_str());
}

zoramel_status fail_null(const char* call, const char* name) noexcept {
    std::snprintf(last_message, sizeof last_message, "%s: %s is NULL", call, name);
    return ZORAMEL_ERROR_ARGUMENT;
}

extern "C" {

const char* zoramel_last_error(void) { return last_message; }

const char* zoramel_version(void) { return ZORAMEL_VERSION; }

}  // extern "C"
