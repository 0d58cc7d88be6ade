// SPDX-License-Identifier: MIT
// Module sources on Windows: standard input switched to binary mode (the C library's text mode
// would take bytes for line ends and stop at the first Ctrl-Z), other paths opened in binary mode.
// There are no FIFOs to wait for.
#include "app/module_source.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "app/output_file.h"

int open_module_source(const std::string& path) {
    if (path == STANDARD_STREAM) {
        const int fd = _fileno(stdin);
        return _setmode(fd, _O_BINARY) == -1 ? -1 : fd;
    }
    return _open(path.c_str(), _O_RDONLY | _O_BINARY);
}

void close_module_source(int fd) {
    if (fd != _fileno(stdin)) _close(fd);
}
