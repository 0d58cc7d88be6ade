// SPDX-License-Identifier: MIT
// The platform's part of app/module_file: opening a module source that is read whole (standard
// input, or a path that is not a regular file or a directory) as a file descriptor for read().
#pragma once

#include <string>

// Standard input for "-" (in binary mode where the C library knows a text mode), else `path`
// opened for reading; a FIFO's open waits for a writer, and a signal interrupts the wait. -1 with
// errno set on failure.
int open_module_source(const std::string& path);
// Closes a descriptor of open_module_source; standard input is left open.
void close_module_source(int fd);
