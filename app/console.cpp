/*
 * Switches a terminal on standard input to unbuffered, unechoed keys and puts its settings back on
 * close, at exit or on SIGINT or SIGTERM. The signal handler restores the terminal and records the
 * signal, which callers poll for. Key reads share one end-of-input flag that, once set, turns
 * waits into plain sleeps.
 */
#include "app/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

struct termios saved_settings;
volatile sig_atomic_t terminal_changed = 0;
bool input_ended = false;

void restore_terminal() {
    if (terminal_changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
        // Cleared after the restore, so a signal landing in between merely applies the same
        // settings again.
        terminal_changed = 0;
    }
}

volatile sig_atomic_t interrupt_signal = 0;

// The first interrupt restores the terminal and is left for the loops to act on; a second one
// (the program did not stop in time) does what the signal would have done.
void on_interrupt(int signal_number) {
    restore_terminal();
    if (interrupt_signal != 0) {
        std::signal(signal_number, SIG_DFL);
        // The signal is blocked while its handler runs, so this one takes effect when the handler
        // returns.
        std::raise(signal_number);
        return;
    }
    interrupt_signal = signal_number;
}

}  // namespace

void console_open() {
    // A second open would save the raw settings as the ones to restore.
    if (terminal_changed || !isatty(STDIN_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
    struct termios raw = saved_settings;
    // ISIG stays set, so Ctrl-C still raises SIGINT.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    static bool exit_hook_installed = false;
    if (!exit_hook_installed) {
        std::atexit(restore_terminal);
        exit_hook_installed = true;
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminal_changed = 1;
}

void console_close() { restore_terminal(); }

void console_catch_interrupts() {
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int console_interrupt_signal() { return interrupt_signal; }

// SIGINT (2) gives 130.
int console_interrupt_status() { return 128 + interrupt_signal; }

namespace {

// Polls standard input for up to timeout_ms (0: a look without waiting).
bool key_within(int timeout_ms) {
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    // A signal makes poll return -1, which ends the wait early as no key.
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // Never reset: poll would return at once on a hung-up input, and waiting loops would spin.
        input_ended = true;
        return false;
    }
    return (fd.revents & POLLIN) != 0;
}

}  // namespace

bool console_key_waiting() {
    if (input_ended || !isatty(STDIN_FILENO)) return false;
    return key_within(0);
}

void console_wait_for_key(int milliseconds) {
    if (input_ended || !isatty(STDIN_FILENO)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    key_within(milliseconds);
}

int console_read_key() {
    unsigned char key = 0;
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got <= 0) {
        input_ended = true;
        return 0;
    }
    return key;
}
