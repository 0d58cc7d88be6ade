// SPDX-License-Identifier: MIT
// Test support: child processes. One runner for every test that starts a program (zoramel
// itself, the PipeWire helper, pw-record, wpctl, a shell): an environment on top of this
// process's, each standard stream from or to a file, a pipe or a terminal, and waits that never
// hang a test. A child still running when its ChildProcess goes is killed and reaped.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

struct ChildOptions {
    // Set on top of this process's environment; an empty value removes the variable.
    std::map<std::string, std::string> env;
    std::string stdin_path = "/dev/null";
    std::string stdout_path = "/dev/null";  // ignored with capture_stdout
    std::string stderr_path = "/dev/null";
    bool capture_stdout = false;  // standard output into a pipe read through output_fd()
    bool append_stderr = false;   // add to stderr_path instead of truncating it
    // A terminal (a pty's slave side) for all three streams instead: the child runs in a session
    // of its own with that terminal as its controlling terminal, as a shell would start it.
    std::string terminal;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {}) {
        start(argv, options);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (output_ >= 0) close(output_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts argv[0] (looked up in PATH). False when it could not be started.
    bool start(const std::vector<std::string>& argv, const ChildOptions& options = {}) {
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [key, value] : options.env) {
            if (value.empty()) {
                merged.erase(key);
            } else {
                merged[key] = value;
            }
        }
        std::vector<std::string> env_strings;
        for (const auto& [key, value] : merged) env_strings.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (std::string& s : args) argp.push_back(s.data());
        argp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The child starts with every signal at its default and none blocked, whatever this
        // process (the test runner) has set.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        int pipe_fds[2] = {-1, -1};
        if (!options.terminal.empty()) {
            // A new session first, then the terminal opened without O_NOCTTY: it becomes the
            // session's controlling terminal (resizes send SIGWINCH, Ctrl-C works).
            flags |= POSIX_SPAWN_SETSID;
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.terminal.c_str(),
                                             O_RDWR, 0);
            posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdin_path.c_str(),
                                             O_RDONLY, 0);
            if (options.capture_stdout) {
                if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
                posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
            } else {
                posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                                 options.stdout_path.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0600);
            }
            const int stderr_mode = options.append_stderr ? O_APPEND : O_TRUNC;
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderr_path.c_str(),
                                             O_WRONLY | O_CREAT | stderr_mode, 0600);
        }
        posix_spawnattr_setflags(&attributes, flags);
        const int result =
            posix_spawnp(&pid_, argp[0], &actions, &attributes, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (pipe_fds[1] >= 0) close(pipe_fds[1]);
        output_ = pipe_fds[0];
        if (result != 0) {
            pid_ = -1;
            if (output_ >= 0) close(output_);
            output_ = -1;
        }
        return pid_ > 0;
    }

    pid_t pid() const { return pid_; }
    // Read end of the captured standard output; -1 without one.
    int output_fd() const { return output_; }
    // The exit status once ended: the code it exited with, or 128 + the signal that ended it.
    int status() const { return status_; }
    // The signal that ended it, or 0 when it exited by itself.
    int signal() const { return signal_; }

    // True once the child has ended (it is reaped then); also true when it never started.
    bool ended() {
        if (pid_ <= 0) return true;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
        pid_ = -1;
        signal_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + signal_;
        return true;
    }
    bool running() { return !ended(); }

    // Waits up to `seconds` for the child to end by itself: its status, or -1 (still running).
    int wait(double seconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!ended()) {
            if (std::chrono::steady_clock::now() > until) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

    // Sends `signal` and waits up to `seconds`, then kills: the status, or -1 when it had to be
    // killed. A captured output is read on meanwhile (into *rest when given), so that the child
    // never blocks on a full pipe or dies of a closed one while it winds down.
    int stop(int signal, std::string* rest = nullptr, double seconds = 5.0) {
        if (pid_ > 0) kill(pid_, signal);
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!ended() && std::chrono::steady_clock::now() < until) {
            if (!drain_output(rest, 10)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            status_ = -1;
            signal_ = SIGKILL;
        }
        while (drain_output(rest, 0)) {}
        return status_;
    }

    // Reads what the captured output holds within `timeout_ms` into *into; false at its end or
    // when nothing came.
    bool drain_output(std::string* into, int timeout_ms) {
        if (output_ < 0) return false;
        struct pollfd fd = {output_, POLLIN, 0};
        if (poll(&fd, 1, timeout_ms) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got <= 0) {
            close(output_);
            output_ = -1;
            return false;
        }
        if (into != nullptr) into->append(buffer, static_cast<size_t>(got));
        return true;
    }

    // Reads the captured output until it ends (the child closed it) or `seconds` have passed.
    std::string read_output(double seconds) {
        std::string out;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (output_ >= 0 && std::chrono::steady_clock::now() < until) drain_output(&out, 100);
        return out;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int status_ = -1;
    int signal_ = 0;
};

// Runs a command to its end (up to `seconds`); its status, or -1 when it had to be killed.
inline int run_to_end(const std::vector<std::string>& argv, const ChildOptions& options = {},
                      double seconds = 60.0) {
    ChildProcess child(argv, options);
    const int status = child.wait(seconds);
    return status >= 0 ? status : child.stop(SIGKILL);
}

inline bool program_exists(const std::string& name) {
    return run_to_end({"sh", "-c", "command -v \"$0\"", name}) == 0;
}

// Polls `done` every 10 ms for up to `seconds`.
template <typename Predicate>
bool wait_for(double seconds, Predicate done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace test_support
