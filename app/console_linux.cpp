// The console on Linux: termios for keys one at a time, signals for Ctrl-C and the like.
#include "app/console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

struct termios saved_settings;
volatile sig_atomic_t terminal_changed = 0;
bool input_ended = false;

void restore_terminal() {
    if (terminal_changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
        terminal_changed = 0;
    }
}

volatile sig_atomic_t interrupt_signal = 0;

// The signals that stop a run the way Ctrl-C does.
constexpr int STOPPING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The first interrupt restores the terminal and is left for the loops to act on; a second one
// (the program did not stop in time) does what the signal would have done. A closed pipe raises
// SIGPIPE at every write, so that one never ends the program by itself.
void on_interrupt(int signal_number) {
    restore_terminal();
    if (interrupt_signal != 0) {
        if (signal_number == SIGPIPE) return;
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
        return;
    }
    interrupt_signal = signal_number;
}

}  // namespace

int console_columns(int fd) {
    struct winsize size = {};
    if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void console_open() {
    if (terminal_changed || !isatty(STDIN_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
    struct termios raw = saved_settings;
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
    for (const int signal_number : STOPPING_SIGNALS) sigaction(signal_number, &action, nullptr);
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
