// SPDX-License-Identifier: MIT
// Test support: a private PipeWire server (null sink at 44100 Hz) through tests/private-pipewire,
// the helper the benchmarks use too, and pw-record captures of what the sink is given.
#pragma once

#include <signal.h>

#include <map>
#include <sstream>
#include <string>

#include "child_process.h"
#include "scratch_dir.h"

namespace test_support {

inline constexpr int HELPER_CANNOT_RUN = 77;  // the helper's status when a program is missing

class PrivatePipeWire {
public:
    static constexpr const char* SINK = "ci_sink";

    PrivatePipeWire() = default;
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;
    ~PrivatePipeWire() { helper_.stop(SIGTERM); }

    // Starts the server in `dir` (which must exist) and waits until its sink is ready. False when
    // it did not come up: unavailable() then tells whether it cannot run here at all (a program
    // is missing), and reason() says why.
    bool start(const std::string& dir, const std::string& extra_command_prefix = "") {
        dir_ = dir;
        std::vector<std::string> argv;
        if (!extra_command_prefix.empty()) {
            argv = {"sh", "-c", extra_command_prefix + " \"$@\"", "sh"};
        }
        for (const char* arg : {ZORAMEL_SOURCE_DIR "/tests/private-pipewire", dir.c_str(), "--sink",
                                SINK, "--quantum", "2048"}) {
            argv.push_back(arg);
        }
        ChildOptions options;
        options.stderr_path = dir + "/helper.log";
        if (!helper_.start(argv, options)) {
            return fail("tests/private-pipewire could not be started");
        }
        const bool ready =
            wait_for(40.0, [&] { return file_exists(dir + "/pipewire.env") || helper_.ended(); });
        if (!ready || !file_exists(dir + "/pipewire.env")) {
            const int status = helper_.ended() ? helper_.status() : helper_.stop(SIGTERM);
            unavailable_ = status == HELPER_CANNOT_RUN;
            return fail(read_file(dir + "/helper.log") + logs());
        }
        env_ = read_variables(dir + "/pipewire.env");
        const std::map<std::string, std::string> pids = read_variables(dir + "/pipewire.pids");
        pipewire_pid_ =
            std::atoi(pids.count("PIPEWIRE_PID") ? pids.at("PIPEWIRE_PID").c_str() : "0");
        wireplumber_pid_ =
            std::atoi(pids.count("WIREPLUMBER_PID") ? pids.at("WIREPLUMBER_PID").c_str() : "0");
        return true;
    }

    bool unavailable() const { return unavailable_; }
    const std::string& reason() const { return reason_; }
    // What a client of the server needs in its environment (an empty value: unset).
    const std::map<std::string, std::string>& env() const { return env_; }

    // Takes the server away at once, as a crash would: PipeWire and WirePlumber are killed.
    void kill_server() {
        if (wireplumber_pid_ > 0) kill(wireplumber_pid_, SIGKILL);
        if (pipewire_pid_ > 0) kill(pipewire_pid_, SIGKILL);
    }

    // The server's own logs, for a failure message.
    std::string logs() const {
        std::string text;
        for (const char* name : {"pipewire.log", "wireplumber.log"}) {
            text += std::string("\n--- ") + name + "\n" + read_file(dir_ + "/" + name);
        }
        return text;
    }

    // Starts pw-record on the sink's monitor into `path` (16-bit stereo at 44100 Hz) and waits
    // until its stream is likely in the graph.
    bool start_capture(ChildProcess& capture, const std::string& path) const {
        ChildOptions options;
        options.env = env_;
        options.stderr_path = dir_ + "/pw-record.log";
        if (!capture.start({"nice", "-n", "-15", "pw-record", "--target", SINK, "-P",
                            "{ stream.capture.sink=true }", "--rate", "44100", "--channels", "2",
                            "--format", "s16", path},
                           options)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return capture.running();
    }

private:
    bool fail(const std::string& why) {
        reason_ = why;
        return false;
    }

    static std::map<std::string, std::string> read_variables(const std::string& path) {
        std::map<std::string, std::string> variables;
        std::istringstream lines(read_file(path));
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) variables[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return variables;
    }

    ChildProcess helper_;
    std::string dir_;
    std::map<std::string, std::string> env_;
    pid_t pipewire_pid_ = 0;
    pid_t wireplumber_pid_ = 0;
    bool unavailable_ = false;
    std::string reason_;
};

}  // namespace test_support
