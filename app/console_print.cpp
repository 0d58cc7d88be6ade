// Printing to the console: the C library's standard output on both platforms.
#include <cstdio>

#include "app/console.h"

void console_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
