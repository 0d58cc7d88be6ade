// SPDX-License-Identifier: MIT
// Printing to the console on both platforms: the C library's standard output, or standard error
// while standard output carries a WAV stream.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/console.h"

namespace {

// Keeps the program's console text on one chosen stream, text_out, which starts as standard
// output. console_text_to_stderr switches it and has to run before the first text, since what was
// printed earlier has already gone to standard output. The size and descriptor queries follow
// text_out too.
FILE* text_out = stdout;

}  // namespace

void console_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(text_out, format, args);
    va_end(args);
    std::fflush(text_out);
}

void console_text_to_stderr() { text_out = stderr; }

bool console_is_terminal() { return isatty(fileno(text_out)) != 0; }

bool console_output_is_terminal() { return isatty(fileno(stdout)) != 0; }

int console_text_columns() { return console_columns(fileno(text_out)); }

int console_text_rows() { return console_rows(fileno(text_out)); }

int console_text_fd() { return fileno(text_out); }

void console_write(const char* text, size_t size) {
    // write goes past stdio's buffer, so text still held there must go out first to keep its
    // order.
    std::fflush(text_out);
    const int fd = fileno(text_out);
    while (size > 0) {
        const auto written = write(fd, text, static_cast<unsigned>(size));
        if (written <= 0) {
            // A signal before any byte was written means trying again; other errors drop the rest
            // silently.
            if (written < 0 && errno == EINTR) continue;
            return;
        }
        text += written;
        size -= static_cast<size_t>(written);
    }
}

bool console_error_is_terminal() { return isatty(fileno(stderr)) != 0; }

int console_error_columns() { return console_columns(fileno(stderr)); }
