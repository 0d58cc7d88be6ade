// SPDX-License-Identifier: MIT
// The project's scripts as a developer meets them: tools/install-deps as a user who may not
// install tells what root should run; tools/analyse-sound reads FLAC and Ogg Vorbis renders too;
// tools/check-layers refuses includes that the build's targets do not allow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

// install-deps run as root (id says 0) where apt-get fails: apt-get is asked to wait for dpkg's
// lock; a lock still held when the wait ends is named as such, and root is never told to run
// something as root.
TEST(InstallDeps, TellsRootWhyAptFailed) {
    struct Case {
        const char* what;
        const char* apt_says;
        const char* told;
    };
    const Case cases[] = {
        {"lock held", "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 77",
         "another package manager held dpkg's lock for 7 s"},
        {"other failure", "E: Unable to locate package cmake",
         "install-deps: apt-get failed (its message is above)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string bin = dir.file("bin");
        std::filesystem::create_directory(bin);
        write_program(bin + "/id", "echo 0\n");
        write_program(bin + "/dpkg-query", "exit 1\n");
        write_program(bin + "/apt-get", "echo \"$*\" >> '" + dir.log("apt-get") + "'; echo '" +
                                            c.apt_says + "' >&2; exit 100\n");
        ChildOptions options;
        options.env = {{"PATH", bin + ":/usr/bin:/bin"}, {"ZORAMEL_APT_LOCK_WAIT", "7"}};
        options.stderr_path = dir.log("stderr");
        EXPECT_EQ(test_support::run_to_end({ZORAMEL_SOURCE_DIR "/tools/install-deps"}, options), 1);
        const std::string told = read_file(dir.log("stderr"));
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_EQ(told.find("run as root"), std::string::npos) << told;
        EXPECT_NE(read_file(dir.log("apt-get")).find("-o DPkg::Lock::Timeout=7 update"),
                  std::string::npos)
            << read_file(dir.log("apt-get"));
    }
}

// Every program a test or a README command runs comes with install-deps --test: the file utility
// that cpack's DEB generator needs, /usr/bin/time that the benchmarks measure memory with.
TEST(InstallDeps, TestListHoldsWhatTheTestsAndBenchmarksRun) {
    ScratchDir dir;
    const std::string bin = dir.file("bin");
    std::filesystem::create_directory(bin);
    write_program(bin + "/id", "echo 1000\n");
    write_program(bin + "/dpkg-query", "exit 1\n");
    write_program(bin + "/sudo", "exit 1\n");
    ChildOptions options;
    options.env = {{"PATH", bin + ":/usr/bin:/bin"}};
    options.stdout_path = dir.log("stdout");
    options.stderr_path = dir.log("stderr");
    test_support::run_to_end({ZORAMEL_SOURCE_DIR "/tools/install-deps", "--test"}, options);
    std::string told = " " + read_file(dir.log("stdout")) + " ";
    for (char& c : told) {
        if (c == '\n') c = ' ';
    }
    for (const char* package : {" file ", " time ", " lintian ", " tmux ", " sox "}) {
        EXPECT_NE(told.find(package), std::string::npos) << package << " in: " << told;
    }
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

// A copy of the source tree (without build directories and the repository) under `to`.
void copy_tree(const std::string& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(ZORAMEL_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("build", 0) == 0 || name[0] == '.') continue;
        fs::copy(entry.path(), to + "/" + name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

// An include planted as the first line of a file, and the line check-layers reports for it.
struct PlantedInclude {
    const char* file;
    const char* include;
    const char* reported;
};

const PlantedInclude PLANTED[] = {
    // The graph branches: the song layer links neither the synthesiser nor the data.
    {"song/song.cpp", "#include \"synth/render.h\"",
     "song/song.cpp:1: includes synth/render.h of zoramel_synth, which zoramel_song does not link"},
    // A path through "..", and an angled include.
    {"player/rows.cpp", "#include \"../audio/mixer.h\"",
     "player/rows.cpp:1: includes audio/mixer.h of zoramel_audio, which zoramel_player does not "
     "link"},
    {"synth/render.cpp", "#include <data/demo.h>",
     "synth/render.cpp:1: includes data/demo.h of zoramel_data, which zoramel_synth does not link"},
    // Without a directory: beside the file (the device's header from the mixer's library), and
    // through the example's include directory (the library's insides).
    {"audio/mixer.cpp", "#include \"playback.h\"",
     "audio/mixer.cpp:1: includes audio/playback.h of zoramel_device, which zoramel_audio does "
     "not link"},
    {"examples/play_to_wav.c", "#include \"handles.h\"",
     "examples/play_to_wav.c:1: includes lib/handles.h, an inside of zoramel_lib: others use "
     "only lib/zoramel.h"},
    // The program uses the library through its public header only.
    {"app/driver.cpp", "#include \"lib/errors.h\"",
     "app/driver.cpp:1: includes lib/errors.h, an inside of zoramel_lib: others use only "
     "lib/zoramel.h"},
    // A program that links fewer layers, a file of the other platform, and a test's header.
    {"tools/song_compiler.cpp", "#include \"player/player.h\"",
     "tools/song_compiler.cpp:1: includes player/player.h of zoramel_player, which song_compiler "
     "does not link"},
    {"synth/pages_windows.cpp", "#include \"song/song.h\"",
     "synth/pages_windows.cpp:1: includes song/song.h of zoramel_song, which zoramel_synth does "
     "not link"},
    {"data/demo.cpp", "#include \"tests/scratch_dir.h\"",
     "data/demo.cpp:1: includes tests/scratch_dir.h, which belongs to no target of the build"},
};

// check-layers on a copy of the tree: the copy passes as it is, and fails with every include
// planted above named by its file and line.
TEST(CheckLayers, RefusesIncludesThatTheBuildGraphDoesNotAllow) {
    if (!test_support::program_exists("cmake")) GTEST_SKIP() << "cmake is not installed";
    ScratchDir dir;
    const std::string tree = dir.file("tree");
    copy_tree(tree);
    ChildOptions options;
    options.stdout_path = dir.log("clean");
    ASSERT_EQ(test_support::run_to_end({ZORAMEL_SOURCE_DIR "/tools/check-layers", tree}, options),
              0)
        << read_file(dir.log("clean"));

    for (const PlantedInclude& planted : PLANTED) {
        const std::string path = tree + "/" + planted.file;
        write_file(path, std::string(planted.include) + "\n" + read_file(path));
    }
    options.stdout_path = dir.log("planted");
    EXPECT_EQ(test_support::run_to_end({ZORAMEL_SOURCE_DIR "/tools/check-layers", tree}, options),
              1);
    const std::string told = read_file(dir.log("planted"));
    for (const PlantedInclude& planted : PLANTED)
        EXPECT_NE(told.find(std::string(planted.reported) + "\n"), std::string::npos)
            << planted.file << "\n"
            << told;
    EXPECT_NE(told.find("check-layers: 9 include(s) that the build's targets do not allow"),
              std::string::npos)
        << told;
}

}  // namespace
