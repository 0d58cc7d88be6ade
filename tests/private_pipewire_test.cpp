// SPDX-License-Identifier: MIT
// The private PipeWire server that the device tests and the benchmarks start
// (tests/private-pipewire) comes up on a machine without systemd's /run/systemd directories too,
// where a stock WirePlumber quits at once, and takes everything it started with it when it ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "child_process.h"
#include "private_pipewire.h"
#include "scratch_dir.h"

namespace {

using test_support::ChildProcess;
using test_support::PrivatePipeWire;
using test_support::ScratchDir;

// Hides /run/systemd behind an empty directory in a mount namespace of the helper's own. Needs
// the right to make one (root, or a kernel that allows user namespaces).
const char* const WITHOUT_SYSTEMD =
    "exec unshare -m sh -c 'mount -t tmpfs none /run/systemd && exec \"$0\" \"$@\"'";

bool can_hide_systemd() {
    struct stat info;
    if (stat("/run/systemd", &info) != 0) return true;  // nothing to hide: the machine has none
    return test_support::run_to_end(
               {"unshare", "-m", "sh", "-c", "mount -t tmpfs none /run/systemd"}) == 0;
}

bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

TEST(PrivatePipeWire, StartsWithoutSystemdRuntimeDirectories) {
    if (!test_support::program_exists("unshare")) GTEST_SKIP() << "unshare is not installed";
    if (!can_hide_systemd()) GTEST_SKIP() << "no mount namespace may be made here";
    ScratchDir dir;
    PrivatePipeWire server;
    struct stat info;
    const bool hide = stat("/run/systemd", &info) == 0;
    if (!server.start(dir.path(), hide ? WITHOUT_SYSTEMD : "")) {
        if (server.unavailable()) GTEST_SKIP() << server.reason();
        FAIL() << server.reason();
    }
    // A client reaches the sink: wpctl names it as the default.
    test_support::ChildOptions options;
    options.env = server.env();
    options.stdout_path = dir.log("wpctl.txt");
    EXPECT_EQ(test_support::run_to_end({"wpctl", "inspect", "@DEFAULT_AUDIO_SINK@"}, options), 0);
    EXPECT_NE(test_support::read_file(dir.log("wpctl.txt")).find(PrivatePipeWire::SINK),
              std::string::npos);
}

TEST(PrivatePipeWire, EndingTheHelperEndsTheServer) {
    ScratchDir dir;
    ChildProcess helper({ZORAMEL_SOURCE_DIR "/tests/private-pipewire", dir.path()});
    ASSERT_TRUE(test_support::wait_for(40.0, [&] {
        return test_support::file_exists(dir.file("pipewire.pids")) || helper.ended();
    }));
    if (helper.ended()) {
        if (helper.status() == test_support::HELPER_CANNOT_RUN)
            GTEST_SKIP() << "PipeWire is not installed";
        FAIL() << "the helper ended with status " << helper.status();
    }
    ASSERT_TRUE(test_support::wait_for(
        20.0, [&] { return test_support::file_exists(dir.file("pipewire.env")); }));
    const std::string pids = test_support::read_file(dir.file("pipewire.pids"));
    const pid_t pipewire = std::atoi(pids.c_str() + pids.find('=') + 1);
    ASSERT_TRUE(alive(pipewire));
    EXPECT_EQ(helper.stop(SIGTERM), 0);
    EXPECT_TRUE(test_support::wait_for(5.0, [&] { return !alive(pipewire); }))
        << "PipeWire outlived its helper";
}

}  // namespace
