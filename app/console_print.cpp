// SPDX-License-Identifier: MIT
// Printing to the console on both platforms: the C library's standard output, or standard error
// while standard output carries a WAV stream.
#include <unistd.h>

#include <cstdio>

#include "app/console.h"

namespace {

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

bool console_error_is_terminal() { return isatty(fileno(stderr)) != 0; }

int console_error_columns() { return console_columns(fileno(stderr)); }
