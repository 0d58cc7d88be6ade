// SPDX-License-Identifier: MIT
// Module sources on Linux: standard input as it is, other paths through open(2).
#include "app/module_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/console.h"
#include "app/output_file.h"

int open_module_source(const std::string& path) {
    if (path == STANDARD_STREAM) return STDIN_FILENO;
    int fd = -1;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && console_interrupt_signal() == 0);
    return fd;
}

void close_module_source(int fd) {
    if (fd != STDIN_FILENO) close(fd);
}
