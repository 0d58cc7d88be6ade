// SPDX-License-Identifier: MIT
// The README's usage section and the man page agree with the program: every option --help lists is
// in both, and the exit statuses they give are the program's.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_test;

std::set<std::string> help_options() {
    ScratchDir dir;
    return cli_test::help_options(dir);
}

std::string section(const std::string& text, const std::string& heading) {
    const size_t start = text.find(heading);
    if (start == std::string::npos) return "";
    const size_t end = text.find("\n## ", start + heading.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(CliDocs, ReadmeUsageNamesEveryOption) {
    const std::string usage = section(read_file(ZORAMEL_SOURCE_DIR "/README.md"), "## Usage");
    ASSERT_FALSE(usage.empty());
    const std::set<std::string> options = help_options();
    ASSERT_GE(options.size(), 10u);
    for (const std::string& option : options) {
        if (option == "--help" || option == "--version") continue;
        EXPECT_NE(usage.find(option), std::string::npos)
            << option << " is missing from the README's usage";
    }
    // The statuses it gives are the program's (a usage error is 2, a missing file 1).
    EXPECT_NE(usage.find("1 for a file or device that cannot be\nused, 2 for a usage error"),
              std::string::npos);
    ScratchDir dir;
    EXPECT_EQ(run(dir, {"--seconds", "abc"}).status, 2);
    EXPECT_EQ(run(dir, {"--play", dir.file("none.xm"), "--wav", dir.file("x.wav")}).status, 1);
}

// Every "--word" in `text` (the man page's "\-\-word" read as one).
std::multiset<std::string> options_named(std::string text) {
    for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
    std::multiset<std::string> named;
    for (size_t at = 0; (at = text.find("--", at)) != std::string::npos;) {
        size_t end = at + 2;
        while (end < text.size() &&
               (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
            ++end;
        }
        if (end > at + 2 && text[at + 2] != '-') named.insert(text.substr(at, end - at));
        at = end;
    }
    return named;
}

// The man page describes each option --help lists once, as an item of its OPTIONS section; its
// synopsis and the README's usage name no option the program lacks.
TEST(CliDocs, ManPageAndReadmeNameEachOptionOfHelpOnce) {
    const std::set<std::string> options = help_options();
    const std::string man = read_file(ZORAMEL_SOURCE_DIR "/man/zoramel.1");
    const auto man_section = [&](const std::string& heading) {
        const std::string text = section(man, heading);
        return text.substr(0, text.find("\n.SH ", 1));
    };
    const std::string items = man_section(".SH OPTIONS");
    std::multiset<std::string> described;
    std::istringstream lines(items);
    bool item = false;
    for (std::string line; std::getline(lines, line);) {
        if (item) {
            const std::multiset<std::string> named = options_named(line);
            if (!named.empty()) described.insert(*named.begin());
        }
        item = line == ".TP";
    }
    for (const std::string& option : options) {
        EXPECT_EQ(described.count(option), 1u) << option << " in the man page's OPTIONS";
    }
    // The synopsis and the README's usage name only options the program has.
    const std::string usage = section(read_file(ZORAMEL_SOURCE_DIR "/README.md"), "## Usage");
    const std::string usage_block = usage.substr(0, usage.find("```", usage.find("```") + 3));
    for (const std::string& option : options_named(usage_block + man_section(".SH SYNOPSIS"))) {
        EXPECT_EQ(options.count(option), 1u) << option << " is not an option of --help";
    }
}

TEST(CliDocs, ManPageGivesTheExitStatusesAndTheKeys) {
    const std::string man = read_file(ZORAMEL_SOURCE_DIR "/man/zoramel.1");
    const std::string statuses = section(man, ".SH EXIT STATUS");
    EXPECT_NE(statuses.find(".B 1\nA file or the audio device cannot be used"), std::string::npos)
        << statuses;
    EXPECT_NE(statuses.find(".B 2\nA usage error"), std::string::npos) << statuses;
    const std::string keys = man.substr(man.find(".SH KEYS"));
    for (const char* key : {"Escape", "Space", "Left", "Right", ".BR < \", \" >", ".BR , \", \" .",
                            ".BR 1 \" to \" 9 \", \" 0"}) {
        EXPECT_NE(keys.find(key), std::string::npos) << key;
    }
    // --help names the same keys.
    ScratchDir dir;
    const std::string help = run(dir, {"--help"}).out;
    for (const char* key :
         {"q or Escape quit", "Space pause", "+ and - volume", "Left and Right", "n and p",
          ", and . one second back or on", "< and > ten seconds", "1 to 9 and 0 mute or unmute"}) {
        EXPECT_NE(help.find(key), std::string::npos) << key;
    }
}

}  // namespace
