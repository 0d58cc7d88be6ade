// SPDX-License-Identifier: MIT
// The program driver: banner and progress text, the render schedule's result, the status line.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/startup_render.h"
#include "app/status_loop.h"
#include "child_process.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

// The program's standard output until it ends, standard input closed.
std::string run_and_capture(const std::map<std::string, std::string>& env) {
    test_support::ChildOptions options;
    options.env = env;
    options.capture_stdout = true;
    test_support::ChildProcess program({ZORAMEL_BINARY}, options);
    const std::string out = program.read_output(60.0);
    program.wait(10.0);
    return out;
}

const char* const EXPECTED_START =
    "=========================================================================\n\n"
    "            HELIODRA\n"
    "             and Vorle demogroup\n"
    "               proudly presents\n"
    "         new samplegeneration engine\n"
    "             Vorle ZORAMEL 1.0\n\n"
    "        Rendering samples... Please wait.\n\n"
    "=========================================================================\n\n"
    "(....10) Greetings and hi's to:\n"
    "(....20)      Quadrant Fusion, Nightfall Collective\n"
    "(....30)      the Saffron Array, Kobold Sound Works\n"
    "(....40)      Mirrorwave, Lantern & Tide,\n"
    "              Oscillatrix and the Tin Choir\n"
    "(....50)      Parsec Rangers, Velvet Division\n"
    "(....60)      Glasshouse Cartel, Byteforge\n"
    "(....70)      Halcyon Loopers, Orbital Weavers,\n"
    "              Cinder Crew, Polychrome Tigers,\n"
    "              Dustmoth, the Mainframe Mystics\n"
    "              and the Ninth Harbour Demo Club\n"
    "(....80)      \n"
    "(....100)     and everyone still coding at four in the morning!\n";

TEST(Driver, PrintsBannerAndProgressLinesWithStandardInputClosed) {
    // No audio device is reachable here: the program must still print its start and end by itself.
    const std::string out = run_and_capture({{"ALSA_CONFIG_PATH", "/nonexistent"}});
    ASSERT_GE(out.size(), std::string(EXPECTED_START).size());
    EXPECT_EQ(out.substr(0, std::string(EXPECTED_START).size()), EXPECTED_START);
}

TEST(Driver, ProgressTextStartsInColumnFifteen) {
    std::string text = EXPECTED_START;
    text = text.substr(text.find("(....20)"));
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        ASSERT_GE(line.size(), 14u) << line;
        EXPECT_EQ(line[13], ' ') << line;
        if (line.size() > 14) {
            EXPECT_NE(line[14], ' ') << line;
        }
        start = end + 1;
    }
}

TEST(Driver, ScheduleLeavesThePhrasesInFifteenToEighteenAndSlotSevenEmpty) {
    SampleBank bank;
    EngineState engine;
    startup_render(bank, engine, false);
    struct Slot {
        int slot;
        int32_t length;
    } slots[] = {{0, 0},      {1, 22050},  {4, 22050},   {7, 0},       {8, 110250},  {9, 88200},
                 {11, 22050}, {14, 57329}, {15, 196000}, {16, 379750}, {17, 196000}, {18, 428750}};
    for (const Slot& s : slots) EXPECT_EQ(slot_length(bank, s.slot), s.length) << "slot " << s.slot;
    EXPECT_GT(slot_length(bank, 2), 0);
    EXPECT_GT(slot_length(bank, 6), 0);
}

TEST(StatusLine, FormatsOrderRowSecondsAndTheTickFlag) {
    EXPECT_EQ(status_line(3, 16, 12.345f), "ord  3 row 16 seconds 12.35 TICK      \r");
    EXPECT_EQ(status_line(12, 7, 0.0f), "ord 12 row  7 seconds  0.00           \r");
    EXPECT_EQ(status_line(0, 0, 76.5f), "ord  0 row  0 seconds 76.50 TICK      \r");
    // Every row keeps the line's width.
    EXPECT_EQ(status_line(1, 1, 1.0f).size(), status_line(1, 8, 1.0f).size());
}

}  // namespace
