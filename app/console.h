// The console layer: formatted printing to standard output and a keyboard that can be polled.
// On a terminal the keyboard is read without echo or line buffering, and the terminal's own
// settings come back on every way out (normal end, error exit, SIGINT, SIGTERM).
#pragma once

#include <cstdarg>

inline constexpr int KEY_ESCAPE = 27;

// Prints and flushes at once, so the status line shows up as it is written.
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Puts a terminal on standard input into key-at-a-time, no-echo mode. Does nothing when standard
// input is not a terminal.
void console_open();
// Restores the terminal's settings; safe to call more than once.
void console_close();

// Catches SIGINT and SIGTERM: the first one restores the terminal and is recorded for the loops to
// end cleanly (device closed, files finished or removed); a second one ends the program at once.
void console_catch_interrupts();
// The signal that asked the program to stop, or 0.
int console_interrupt_signal();
// The exit status for an interrupted run: 128 + the signal (130 for Ctrl-C).
int console_interrupt_status();

// True when a key is waiting. Never true when standard input is not a terminal or has ended.
bool console_key_waiting();
// Waits up to `milliseconds` for a key; returns at once when a key comes or a signal arrives.
// Without a terminal on standard input it just sleeps.
void console_wait_for_key(int milliseconds);
// The waiting key's code (Escape is 27), or 0 when none could be read.
int console_read_key();
