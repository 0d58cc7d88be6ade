// SPDX-License-Identifier: MIT
// README's walk-through "Make your own": its commands, run as they stand (zoramel found on the
// PATH, the audio device ALSA's null one) in a copy of examples/make-your-own, each succeeding;
// the patch file it shows is the example's; the demo it makes renders what --play renders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_test;

constexpr const char* EXAMPLE = ZORAMEL_SOURCE_DIR "/examples/make-your-own";

std::string walk_through() {
    const std::string readme = read_file(ZORAMEL_SOURCE_DIR "/README.md");
    const size_t start = readme.find("\n## Make your own\n");
    if (start == std::string::npos) return "";
    const size_t end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? end : end - start);
}

TEST(WalkThrough, ShowsTheExamplesPatchFile) {
    const std::string text = walk_through();
    ASSERT_FALSE(text.empty());
    const std::string patches = read_file(std::string(EXAMPLE) + "/kick-and-bass.zpt");
    ASSERT_FALSE(patches.empty());
    EXPECT_NE(text.find("```\n" + patches + "```\n"), std::string::npos);
}

TEST(WalkThrough, CommandsRunAsWrittenAndTheDemoRendersAsPlay) {
    const std::string text = walk_through();
    std::vector<std::string> commands;
    for (const std::string& line : lines_of(text.substr(0, text.find("**The made program.**")))) {
        if (line.rfind("$ ", 0) == 0) commands.push_back(line.substr(2));
    }
    ASSERT_GE(commands.size(), 5u) << text;
    ScratchDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLE)) {
        std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
    }
    // zoramel on the PATH as an installed program is.
    const std::string bin = dir.log("bin");
    std::filesystem::create_directory(bin);
    std::filesystem::create_symlink(ZORAMEL_BINARY, bin + "/zoramel");
    const std::string path = bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    const Launch launch = Launch::with_env(
        {{"ALSA_CONFIG_PATH", null_device(dir)}, {"PATH", path}, {"WALK_DIR", dir.file("")}});
    for (const std::string& command : commands) {
        Launch step = launch;
        step.through_shell = "cd \"$WALK_DIR\" && " + command;
        const Result r = run(dir, {}, step);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    }
    // The demo's render is --play's.
    const Result play =
        run(dir, {"--play", dir.file("song.xm"), "--patches", dir.file("kick-and-bass.zpt"),
                  "--wav", dir.file("play.wav"), "--quiet"});
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_EQ(read_file(dir.file("mydemo.wav")), read_file(dir.file("play.wav")));
    EXPECT_GT(read_file(dir.file("kick.wav")).size(), 44100u);
}

}  // namespace
