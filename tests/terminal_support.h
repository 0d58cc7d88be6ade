// SPDX-License-Identifier: MIT
// Test support: terminals for programs under test. A PseudoTerminal gives a child a terminal whose
// raw output the test reads and to which it sends key presses byte by byte; a TmuxScreen runs a
// command in a tmux pane of a given size, sends keys by name and reads the screen as a user would
// see it (wrapped lines, lines drawn over with "\r").
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"

namespace test_support {

class PseudoTerminal {
public:
    explicit PseudoTerminal(int columns = 80, int rows = 24) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_name_ = ptsname(master_);
        // The test keeps the slave side open too, so that the terminal outlives the child and
        // its settings can be read after the child has gone.
        slave_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        resize(columns, rows);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& slave() const { return slave_name_; }

    // A new size: the foreground process of the terminal gets SIGWINCH.
    void resize(int columns, int rows) {
        struct winsize size = {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    // Bytes as the keyboard sends them.
    void send(const std::string& bytes) {
        if (write(master_, bytes.data(), bytes.size()) < 0) return;
    }

    // Reads what has arrived within `timeout_ms` into the transcript; the transcript so far.
    const std::string& read(int timeout_ms = 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            struct pollfd fd = {master_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) break;
            char buffer[4096];
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) break;
            transcript_.append(buffer, static_cast<size_t>(got));
        }
        return transcript_;
    }

    // Reads until `done(transcript)` holds or `seconds` have passed; whether it held.
    template <typename Predicate>
    bool read_until(double seconds, Predicate done) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done(transcript_) && std::chrono::steady_clock::now() < until) read(20);
        return done(transcript_);
    }

    const std::string& transcript() const { return transcript_; }
    void forget() { transcript_.clear(); }

    // The terminal's settings as the child left them.
    struct termios settings() const {
        struct termios current = {};
        tcgetattr(slave_, &current);
        return current;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    std::string transcript_;
};

// A word for the shell, quoted.
inline std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A command in a pane of a private tmux server (its own socket and configuration: no status bar,
// the pane kept after the command ends so that its last screen and its status can be read).
class TmuxScreen {
public:
    TmuxScreen(const ScratchDir& dir, int columns, int rows, const std::string& shell_command)
        : dir_(dir), socket_(dir.log("tmux.socket")) {
        write_file(dir.log("tmux.conf"),
                   "set -g status off\nset -g remain-on-exit on\n"
                   "set -g history-limit 0\n");
        started_ = tmux({"-f", dir.log("tmux.conf"), "new-session", "-d", "-s", "test", "-x",
                         std::to_string(columns), "-y", std::to_string(rows), shell_command}) == 0;
    }
    TmuxScreen(const TmuxScreen&) = delete;
    TmuxScreen& operator=(const TmuxScreen&) = delete;
    ~TmuxScreen() { tmux({"kill-server"}); }

    bool started() const { return started_; }

    // The screen's rows as shown, trailing blanks cut.
    std::vector<std::string> rows() {
        std::vector<std::string> lines;
        std::istringstream in(query({"capture-pane", "-p", "-t", "test"}));
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    std::string screen() {
        std::string text;
        for (const std::string& row : rows()) text += row + "\n";
        return text;
    }

    // Keys by tmux's names ("Left", "Escape", "Space", "q").
    void send_keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"send-keys", "-t", "test"};
        args.insert(args.end(), keys.begin(), keys.end());
        tmux(args);
    }
    void resize(int columns, int rows) {
        tmux({"resize-window", "-t", "test", "-x", std::to_string(columns), "-y",
              std::to_string(rows)});
    }
    // A tmux format of the pane ("#{alternate_on}", "#{cursor_flag}"), its trailing newline cut.
    std::string pane_format(const std::string& format) {
        std::string value = query({"display-message", "-p", "-t", "test", format});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    // The pane's command has ended; its exit status then (-1 before).
    bool ended() { return query({"display-message", "-p", "-t", "test", "#{pane_dead}"}) == "1\n"; }
    int exit_status() {
        if (!ended()) return -1;
        return std::atoi(
            query({"display-message", "-p", "-t", "test", "#{pane_dead_status}"}).c_str());
    }

    template <typename Predicate>
    bool wait_for_screen(double seconds, Predicate done) {
        return wait_for(seconds, [&] { return done(screen()); });
    }

private:
    int tmux(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"tmux", "-S", socket_};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_to_end(argv, {}, 20.0);
    }
    std::string query(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"tmux", "-S", socket_};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildOptions options;
        options.stdout_path = dir_.log("tmux.out");
        run_to_end(argv, options, 20.0);
        return read_file(dir_.log("tmux.out"));
    }

    const ScratchDir& dir_;
    std::string socket_;
    bool started_ = false;
};

}  // namespace test_support
