// SPDX-License-Identifier: MIT
// The console on Linux: termios for keys one at a time, signals for Ctrl-C and the like.
#include "app/console.h"

#include "app/output_file.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The terminal is taken (key-at-a-time, no echo) only while the program is in the foreground of
// its terminal: setting a terminal from the background would stop the program (SIGTTOU) and
// change the terminal under the shell that owns it.
struct termios saved_settings;
volatile sig_atomic_t terminal_wanted = 0;   // between console_open and console_close
volatile sig_atomic_t terminal_changed = 0;  // our settings are in force
volatile sig_atomic_t terminal_saved = 0;    // saved_settings holds the terminal's own
bool input_ended = false;

bool in_foreground() {
    const pid_t group = tcgetpgrp(STDIN_FILENO);
    return group >= 0 && group == getpgrp();
}

// The alternate screen in use: the descriptor it was entered on, -1 when none. Enter: the screen
// saved and switched (xterm's 1049, which tmux, screen and the Linux console know), the cursor
// hidden; leave: the cursor shown and the screen before it back.
volatile sig_atomic_t screen_fd = -1;
constexpr char ENTER_SCREEN[] = "\033[?1049h\033[?25l";
constexpr char LEAVE_SCREEN[] = "\033[?25h\033[?1049l";

// Async-signal-safe (write).
void write_text(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, text, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        size -= static_cast<size_t>(written);
    }
}

// Async-signal-safe; once only, however many ways out call it.
void leave_screen() {
    const int fd = screen_fd;
    if (fd < 0) return;
    screen_fd = -1;
    write_text(fd, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
}

// Async-signal-safe (tcgetpgrp, getpgrp, tcsetattr, write). In the background the terminal is
// the shell's: it has set its own settings, and ours are no longer there to undo.
void restore_terminal() {
    leave_screen();
    if (terminal_changed) {
        if (in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
        terminal_changed = 0;
    }
}

// Takes the terminal when it is wanted, not taken yet and the program is in the foreground: at
// console_open, and again after the program was stopped and brought back.
void take_terminal() {
    if (!terminal_wanted || terminal_changed || !in_foreground()) return;
    if (!terminal_saved) {
        if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
        terminal_saved = 1;
    }
    struct termios raw = saved_settings;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminal_changed = 1;
}

volatile sig_atomic_t interrupt_signal = 0;

// The signals that stop a run the way Ctrl-C does.
constexpr int STOPPING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// The other signals whose default action ends the process (the real-time ones besides): their
// handler puts the terminal back and removes the temporary files, then lets the signal end the
// program as it would have.
constexpr int FATAL_SIGNALS[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGSEGV,
                                 SIGABRT, SIGBUS,  SIGFPE,  SIGILL,    SIGTRAP, SIGSYS,
                                 SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};

// Async-signal-safe: the signal's default action is restored and the signal raised again, to be
// delivered (it is blocked while its handler runs) as soon as the handler returns. A fault
// (SIGSEGV and the like) happens again at once on the return and ends the program the same way.
void end_by(int signal_number) {
    restore_terminal();
    remove_remembered_temporary_files();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

// The first interrupt restores the terminal and is left for the loops to act on; a second one
// (the program did not stop in time) does what the signal would have done. A closed pipe raises
// SIGPIPE at every write, so that one never ends the program by itself.
void on_interrupt(int signal_number) {
    const int saved_errno = errno;
    restore_terminal();
    if (interrupt_signal != 0) {
        if (signal_number != SIGPIPE) end_by(signal_number);
    } else {
        interrupt_signal = signal_number;
    }
    errno = saved_errno;
}

void on_fatal_signal(int signal_number) { end_by(signal_number); }

void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Ctrl-Z: the shell's settings back before the program stops; it takes the terminal again once
// it runs in the foreground (the next look for a key). Async-signal-safe.
void on_stop(int signal_number) {
    const int saved_errno = errno;
    restore_terminal();
    set_handler(signal_number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(signal_number);  // stops here until SIGCONT
    set_handler(signal_number, on_stop);
    errno = saved_errno;
}

// Brought back after a stop that the program could not see (SIGSTOP, or SIGTTIN and the like):
// the shell may have set its own settings meanwhile, so ours are set again.
void on_continue(int) { terminal_changed = 0; }

// Installs `handler` unless the signal was ignored when the program started (as nohup and a
// shell's background jobs leave SIGHUP, SIGINT or SIGQUIT): those stay ignored.
void catch_signal(int signal_number, void (*handler)(int)) {
    struct sigaction previous = {};
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
        return;
    }
    set_handler(signal_number, handler);
}

}  // namespace

int console_columns(int fd) {
    struct winsize size = {};
    if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

int console_rows(int fd) {
    struct winsize size = {};
    if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

namespace {

void install_exit_hook() {
    static bool exit_hook_installed = false;
    if (!exit_hook_installed) {
        std::atexit(restore_terminal);
        exit_hook_installed = true;
    }
}

}  // namespace

bool console_enter_screen() {
    if (screen_fd >= 0) return true;
    const int fd = console_text_fd();
    if (!isatty(fd)) return false;
    install_exit_hook();
    std::fflush(nullptr);
    write_text(fd, ENTER_SCREEN, sizeof ENTER_SCREEN - 1);
    screen_fd = fd;
    return true;
}

void console_leave_screen() {
    std::fflush(nullptr);
    leave_screen();
}

bool console_screen_entered() { return screen_fd >= 0; }

void console_open() {
    if (terminal_wanted || !isatty(STDIN_FILENO)) return;
    install_exit_hook();
    terminal_wanted = 1;
    take_terminal();
}

void console_close() {
    terminal_wanted = 0;
    restore_terminal();
}

void console_catch_interrupts() {
    for (const int signal_number : STOPPING_SIGNALS) catch_signal(signal_number, on_interrupt);
    for (const int signal_number : FATAL_SIGNALS) catch_signal(signal_number, on_fatal_signal);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        catch_signal(signal_number, on_fatal_signal);
    }
    catch_signal(SIGTSTP, on_stop);
    catch_signal(SIGCONT, on_continue);
    std::signal(SIGXFSZ, SIG_IGN);
}

int console_interrupt_signal() { return interrupt_signal; }

int console_interrupt_status() { return 128 + interrupt_signal; }

namespace {

// Polls standard input for up to timeout_ms (0: a look without waiting).
bool key_within(int timeout_ms) {
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        input_ended = true;
        return false;
    }
    return (fd.revents & POLLIN) != 0;
}

// One byte of standard input, or -1 when it has ended.
int read_byte() {
    unsigned char byte = 0;
    if (read(STDIN_FILENO, &byte, 1) <= 0) {
        input_ended = true;
        return -1;
    }
    return byte;
}

}  // namespace

// Keys are read only in the foreground (a read from the background would stop the program with
// SIGTTIN); each look takes the terminal first if the program has come back to the foreground.
bool keys_readable() {
    if (input_ended || !isatty(STDIN_FILENO)) return false;
    take_terminal();
    return in_foreground();
}

bool console_key_waiting() { return keys_readable() && key_within(0); }

void console_wait_for_key(int milliseconds) {
    if (!keys_readable()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    key_within(milliseconds);
}

int console_read_key() {
    if (!keys_readable()) return KEY_NONE;
    KeyDecoder decoder;
    int byte = read_byte();
    while (byte >= 0) {
        const int key = key_decoder_feed(decoder, static_cast<unsigned char>(byte));
        if (!key_decoder_pending(decoder)) return key;
        // The rest of a sequence comes in the same write; a lone Escape has nothing after it.
        if (!key_within(ESCAPE_WAIT_MS)) return key_decoder_timeout(decoder);
        byte = read_byte();
    }
    return key_decoder_pending(decoder) ? key_decoder_timeout(decoder) : KEY_NONE;
}
