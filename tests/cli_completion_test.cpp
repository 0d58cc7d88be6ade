// SPDX-License-Identifier: MIT
// The bash completion script (app/zoramel.bash-completion), sourced into bash and asked for the
// completions of a few words as bash asks it: COMP_WORDS and COMP_CWORD, then its function.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "terminal_support.h"

namespace {

using namespace cli_test;

// The options --help lists, as one line.
std::string help_options_line(const ScratchDir& dir) {
    std::string joined;
    for (const std::string& option : help_options(dir)) {
        joined += (joined.empty() ? "" : " ") + option;
    }
    return joined;
}

TEST(CliCompletion, CompletesOptionsValuesDevicesAndFiles) {
    if (!test_support::program_exists("bash")) GTEST_SKIP() << "bash is not installed";
    ScratchDir dir;
    const std::string files = dir.file("files");
    std::filesystem::create_directories(files + "/sub");
    for (const char* name : {"a.xm", "B.MOD", "c.s3m", "notes.txt", "out.wav", "x.flac"}) {
        write_file(files + "/" + name, "");
    }
    // Two devices with descriptions, as --list-devices shows them.
    const std::string devices =
        alsa_config(dir, "devices.conf",
                    "pcm.card2 { type null hint { show on description \"Second\" } }\n"
                    "pcm.card3 { type null hint { show on description \"Third\" } }\n");
    struct Case {
        std::string words;  // after "zoramel", the last one being completed
        std::string completions;
    };
    const std::vector<Case> cases = {
        {"--pl", "--play --playlist"},
        {"--sh", "--shuffle"},
        {"--", help_options_line(dir)},
        {"--rules ''", "demo ft2 own pt st3"},
        {"--rules = s", "st3"},
        {"--rules =", "demo ft2 own pt st3"},
        {"--interpolation c", "cubic"},
        {"--format ''", "f32 s16 s24"},
        {"--wav out.wav --format s2", "s24"},
        {"--limiter o", "off on"},
        {"--device ''", "card2 card3"},
        {"--device c", "card2 card3"},
        {"--play ''", "B.MOD a.xm c.s3m sub/"},
        {"--play a.xm ''", "B.MOD a.xm c.s3m sub/"},
        {"--info b", ""},
        {"--info B", "B.MOD"},
        {"--export-xm ''", "a.xm sub/"},
        {"--export-xm out.xm ''", "B.MOD a.xm c.s3m sub/"},
        {"--wav ''", "out.wav sub/ x.flac"},
        {"--export-samples ''", "sub/"},
        {"--playlist n", "notes.txt"},
        {"--seconds ''", ""},
        {"--seconds 3 ''", ""},
        {"--seek ''", ""},
    };
    std::string script =
        "source " + test_support::shell_quote(ZORAMEL_SOURCE_DIR "/app/zoramel.bash-completion") +
        "\ncd " + test_support::shell_quote(files) +
        "\nask() {\n"
        "    COMP_WORDS=(zoramel \"$@\")\n"
        "    COMP_CWORD=$#\n"
        "    _zoramel\n"
        "    printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | paste -sd ' '\n"
        "}\n";
    for (const Case& c : cases) script += "ask " + c.words + "\n";
    script += "complete -p zoramel\n";
    write_file(dir.file("ask.sh"), script);
    test_support::ChildOptions options;
    options.env = {{"PATH", std::filesystem::path(ZORAMEL_BINARY).parent_path().string() + ":" +
                                std::getenv("PATH")},
                   {"ALSA_CONFIG_PATH", devices}};
    options.stdout_path = dir.log("completions.txt");
    options.stderr_path = dir.log("completions.err");
    ASSERT_EQ(test_support::run_to_end({"bash", "--norc", dir.file("ask.sh")}, options, 60.0), 0)
        << read_file(dir.log("completions.err"));
    const std::vector<std::string> got = lines_of(read_file(dir.log("completions.txt")));
    ASSERT_EQ(got.size(), cases.size() + 1)
        << read_file(dir.log("completions.txt")) << read_file(dir.log("completions.err"));
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(got[k], cases[k].completions) << "zoramel " << cases[k].words;
    }
    EXPECT_EQ(got.back(), "complete -F _zoramel zoramel");
    EXPECT_EQ(read_file(dir.log("completions.err")), "");
}

}  // namespace
