// The project's scripts as a developer meets them: tools/install-deps as a user who may not
// install tells what root should run; tools/analyse-sound reads FLAC and Ogg Vorbis renders too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"

namespace {

using test_support::ChildOptions;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

void write_program(const std::string& path, const std::string& script) {
    write_file(path, "#!/bin/sh\n" + script);
    chmod(path.c_str(), 0755);
}

// install-deps run by an ordinary user (id says 1000) on a machine where nothing is installed
// (dpkg-query finds nothing) and sudo refuses: it names the packages and the command for root,
// and installs nothing.
TEST(InstallDeps, TellsAUserWhoMayNotInstallWhatToRunAsRoot) {
    ScratchDir dir;
    const std::string bin = dir.file("bin");
    std::filesystem::create_directory(bin);
    write_program(bin + "/id", "echo 1000\n");
    write_program(bin + "/dpkg-query", "exit 1\n");
    write_program(bin + "/sudo", "echo 'sudo: you are not allowed to' >&2; exit 1\n");
    write_program(bin + "/apt-get", "echo called >> '" + dir.log("apt-get") + "'; exit 0\n");
    ChildOptions options;
    options.env = {{"PATH", bin + ":/usr/bin:/bin"}};
    options.stderr_path = dir.log("stderr");
    const int status =
        test_support::run_to_end({ZORAMEL_SOURCE_DIR "/tools/install-deps"}, options);
    EXPECT_EQ(status, 1);
    const std::string told = read_file(dir.log("stderr"));
    EXPECT_NE(told.find("install-deps: run as root:"), std::string::npos) << told;
    EXPECT_NE(
        told.find(
            "apt-get update && apt-get install -y --no-install-recommends cmake ninja-build g++"),
        std::string::npos)
        << told;
    EXPECT_FALSE(test_support::file_exists(dir.log("apt-get"))) << "apt-get ran without root";
}

TEST(AnalyseSound, ReadsWavFlacAndOggAlike) {
    for (const char* program : {"python3", "sox"}) {
        if (!test_support::program_exists(program)) GTEST_SKIP() << program << " is not installed";
    }
    ScratchDir dir;
    std::vector<std::string> files;
    for (const char* name : {"demo.wav", "demo.flac", "demo.ogg"}) {
        files.push_back(dir.file(name));
        ASSERT_EQ(test_support::run_to_end(
                      {ZORAMEL_BINARY, "--wav", files.back(), "--seconds", "1.5", "--quiet"}),
                  0);
    }
    std::vector<std::string> argv = {ZORAMEL_SOURCE_DIR "/tools/analyse-sound"};
    argv.insert(argv.end(), files.begin(), files.end());
    ChildOptions options;
    options.stdout_path = dir.log("figures");
    options.stderr_path = dir.log("stderr");
    ASSERT_EQ(test_support::run_to_end(argv, options), 0) << read_file(dir.log("stderr"));
    const std::string figures = read_file(dir.log("figures"));
    for (const std::string& file : files) {
        EXPECT_NE(figures.find(file + ": 1.500 s, 2 ch, 44100 Hz, peak "), std::string::npos)
            << figures;
    }
    EXPECT_TRUE(test_support::file_exists(dir.file("demo.png")));
    EXPECT_TRUE(test_support::file_exists(dir.file("demo.flac.png")));
    EXPECT_TRUE(test_support::file_exists(dir.file("demo.ogg.png")));
}

}  // namespace
