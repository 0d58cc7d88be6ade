#include "app/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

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

// Restores the terminal, then lets the signal do what it would have done.
void on_fatal_signal(int signal_number) {
    restore_terminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void console_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void console_open() {
    if (terminal_changed || !isatty(STDIN_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
    struct termios raw = saved_settings;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    static bool handlers_installed = false;
    if (!handlers_installed) {
        std::atexit(restore_terminal);
        std::signal(SIGINT, on_fatal_signal);
        std::signal(SIGTERM, on_fatal_signal);
        handlers_installed = true;
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminal_changed = 1;
}

void console_close() { restore_terminal(); }

bool console_key_waiting() {
    if (input_ended || !isatty(STDIN_FILENO)) return false;
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return false;
    if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        input_ended = true;
        return false;
    }
    return (fd.revents & POLLIN) != 0;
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
