// SPDX-License-Identifier: MIT
// The console layer: formatted printing to standard output and a keyboard that can be polled.
// On a terminal the keyboard is read without echo or line buffering, and the terminal's own
// settings come back on every way out (normal end, error exit, and the signals that stop a run).
// The keyboard and the signals are the platform's (app/console_linux.cpp: termios and POSIX signals;
// app/console_windows.cpp: conio and a console control handler); the printing is shared
// (app/console_print.cpp).
#pragma once

#include <cstdarg>
#include <cstddef>

#include "app/key_decoder.h"

// Prints and flushes at once, so the status line shows up as it is written. With
// console_text_to_stderr the text goes to standard error instead.
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends console_print's text to standard error: standard output carries a WAV stream then.
void console_text_to_stderr();
// True when console_print's text goes to a terminal.
bool console_is_terminal();
// True when standard output is a terminal (which cannot take a binary stream).
bool console_output_is_terminal();
// Columns of the terminal on `fd` (its current size, so a resize is followed); 0 when `fd` is
// not a terminal or tells no size.
int console_columns(int fd);
// console_columns of where console_print's text goes.
int console_text_columns();
// Rows of the terminal on `fd`; 0 when `fd` is not a terminal or tells no size.
int console_rows(int fd);
// console_rows of where console_print's text goes.
int console_text_rows();
// The file descriptor console_print writes to.
int console_text_fd();
// Writes `size` bytes where console_print writes, after what it has printed, in one write where
// the system takes it whole (a frame of the live view arrives at once, never half drawn).
void console_write(const char* text, size_t size);

// The terminal's alternate screen, for a view that fills the screen: entered with the cursor
// hidden; true when it is in use (false when console_print's text goes to no terminal, or the
// platform's console has none: Windows, which keeps the status line). Left again, with the
// screen before it and the cursor back, by console_leave_screen and by every way out that
// restores the terminal (the end of the program, Ctrl-Z, the signals that
// console_catch_interrupts catches).
bool console_enter_screen();
void console_leave_screen();
// True while the alternate screen is in use (Ctrl-Z or a signal may have left it).
bool console_screen_entered();
// True when standard error is a terminal (a render's progress bar is drawn there only then).
bool console_error_is_terminal();
// console_columns of standard error.
int console_error_columns();

// Puts a terminal on standard input into key-at-a-time, no-echo mode. Does nothing when standard
// input is not a terminal. A program in the background of its terminal leaves the terminal alone
// (and reads no keys) until it is brought to the foreground; Ctrl-Z gives the terminal its own
// settings back before the program stops.
void console_open();
// Restores the terminal's settings; safe to call more than once.
void console_close();

// Catches SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE: the first one restores the terminal and
// is recorded for the loops to end cleanly (device closed, files finished or removed, status 128
// + the signal); a second one (SIGPIPE aside, which every further write to a closed pipe raises)
// ends the program at once. Every other signal whose default action ends the program (SIGUSR1,
// SIGALRM, SIGSEGV, SIGABRT, the real-time signals, ...) restores the terminal and removes the
// temporary files, then ends it as it would have. A signal that was ignored when the program
// started stays ignored. SIGXFSZ is ignored, so that a write past the file-size limit fails with
// EFBIG and is reported as the write error it is.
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
// The waiting key (Key: a character's code, KEY_ESCAPE, a cursor key, KEY_OTHER), read whole,
// or KEY_NONE when none could be read. A lone Escape takes ESCAPE_WAIT_MS to be told apart from
// the start of a sequence.
int console_read_key();
