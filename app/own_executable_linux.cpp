// SPDX-License-Identifier: MIT
// The own executable on Linux: /proc/self/exe, the file the kernel started, even when it has been
// renamed or its path reached through a symbolic link.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/own_executable.h"

namespace {
constexpr const char* SELF = "/proc/self/exe";
}

std::string own_executable_path() {
    std::vector<char> path(4096);
    const ssize_t length = readlink(SELF, path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return std::string();
    return std::string(path.data(), static_cast<size_t>(length));
}

FILE* open_own_executable(std::string* error) {
    FILE* file = std::fopen(SELF, "rb");
    if (file == nullptr && error) {
        *error = std::string("cannot read ") + SELF + ": " + std::strerror(errno);
    }
    return file;
}
