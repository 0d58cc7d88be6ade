// SPDX-License-Identifier: MIT
// Several modules given to --play play one after another; one that cannot be loaded is reported
// and skipped (status 1 at the end), and with --wav exactly one module is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_test;

TEST(CliPlaylist, ModulesPlayOneAfterAnother) {
    ScratchDir dir;
    write_file(dir.file("a.xm"), named(build_module({{4}, {0}}), "first tune"));
    write_file(dir.file("b.xm"), named(build_module({{8}, {0}}), "second tune"));
    const Launch null = Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}});
    const Result r = run(dir, {"--play", dir.file("a.xm"), dir.file("b.xm")}, null);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Standard output is a file: a line when each module starts (unless the device took it all
    // before the first look) and its end.
    const auto ends = [](const std::string& out) {
        std::vector<std::string> last;
        for (const std::string& line : lines_of(out)) {
            const std::string name = line.substr(line.rfind("  ") + 2);
            if (!last.empty() && last.back().substr(last.back().rfind("  ") + 2) == name) {
                last.pop_back();
            }
            last.push_back(line);
        }
        return last;
    };
    const std::vector<std::string> expected = {
        "ord   0/1   row  3  0:00.48 / 0:00.48  first tune",
        "ord   0/1   row  7  0:00.96 / 0:00.96  second tune"};
    EXPECT_EQ(ends(r.out), expected) << r.out;
    EXPECT_LE(lines_of(r.out).size(), 4u) << r.out;

    // A module that cannot be loaded is said so, and the others play.
    const Result skipped =
        run(dir, {"--play", dir.file("a.xm"), dir.file("none.xm"), dir.file("b.xm")}, null);
    EXPECT_EQ(skipped.status, 1);
    expect_one_error_line(skipped,
                          dir.file("none.xm") + ": cannot open: No such file or directory");
    EXPECT_EQ(ends(skipped.out), expected) << skipped.out;
}

TEST(CliPlaylist, ARenderTakesOneModule) {
    ScratchDir dir;
    write_file(dir.file("a.xm"), build_module({{4}, {0}}));
    expect_usage_error(
        run(dir, {"--play", dir.file("a.xm"), dir.file("a.xm"), "--wav", dir.file("x.wav")}),
        "--wav renders one module (2 given)");
}

}  // namespace
