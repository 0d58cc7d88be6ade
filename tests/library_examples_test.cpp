// SPDX-License-Identifier: MIT
// The library's other examples run as their users run them: the visualiser prints every row
// with its cells and meters; the SDL2 player plays through SDL's audio callback (the disk driver,
// no sound card) and answers its keys.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "song_test_support.h"

namespace {

using namespace cli_test;

TEST(LibraryExamples, TheVisualiserPrintsEachRowWithItsCellsAndMeters) {
    ScratchDir dir;
    ModulePlan plan;
    plan.pattern_rows = {8, 4};
    plan.orders = {0, 1};
    const std::string module = dir.file("song.xm");
    test_support::write_file(module, build_module(plan));
    ChildOptions options;
    options.stdout_path = dir.log("out");
    options.stderr_path = dir.log("err");
    ASSERT_EQ(test_support::run_to_end({ZORAMEL_VISUALISER, module}, options), 0)
        << read_file(dir.log("err"));
    std::istringstream lines(read_file(dir.log("out")));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 1u + 8 + 4) << read_file(dir.log("out"));
    EXPECT_EQ(rows[0], module + ": 2 channels, 2 orders");
    // Row 0 of each order starts the tone on channel 0: a square of +-8000 (0.24 of full scale)
    // centred by FastTracker 2's square-root law (a gain of 0.35 a side): 0.086, 21 dB below full
    // scale, four characters of 6 dB.
    EXPECT_EQ(
        rows[1].rfind("  0:00 00:00.00 | C-4 01 .. ... ####.... | ... .. .. ... ........ |", 0), 0u)
        << rows[1];
    EXPECT_EQ(rows[9].rfind("  1:00 ", 0), 0u) << rows[9];
    EXPECT_NE(rows[9].find("| C-4 01 .. ... ####...."), std::string::npos) << rows[9];
    EXPECT_NE(rows[2].find("| ... .. .. ... ####.... |"), std::string::npos) << rows[2];
}

TEST(LibraryExamples, TheSdlPlayerPlaysThroughTheCallbackAndAnswersItsKeys) {
    if (std::string(ZORAMEL_SDL_PLAYER).empty()) GTEST_SKIP() << "SDL2 is not installed";
    ScratchDir dir;
    ModulePlan plan;
    plan.pattern_rows = {8, 8};
    plan.orders = {0, 1};
    const std::string module = dir.file("song.xm");
    test_support::write_file(module, build_module(plan));
    const std::string audio = dir.file("audio.raw");
    ChildOptions options;
    options.env = {
        {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio}};
    options.stdout_path = dir.log("out");
    options.stderr_path = dir.log("err");
    ASSERT_EQ(test_support::run_to_end(
                  {ZORAMEL_SDL_PLAYER, module, "--seconds", "2.5", "--keys", "1 1 space s right"},
                  options, 60.0),
              0)
        << read_file(dir.log("err"));
    const std::string out = read_file(dir.log("out"));
    for (const char* said :
         {"2 channels at 48000 Hz through SDL's disk driver",
          "channel 1 muted\nchannel 1 on\neffect: instrument 1, note 49 on channel 29\n",
          "solo channel 1\n", "at "}) {
        EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
    }
    // The callback's frames: 16-bit stereo, more than a second of them, and not silent.
    const std::string raw = read_file(audio);
    EXPECT_GT(raw.size(), 4u * 48000);
    bool sounds = false;
    for (size_t i = 0; i + 1 < raw.size() && !sounds; i += 2) {
        sounds = raw[i] != 0 || raw[i + 1] != 0;
    }
    EXPECT_TRUE(sounds);
}

}  // namespace
