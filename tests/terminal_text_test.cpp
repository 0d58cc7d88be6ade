// SPDX-License-Identifier: MIT
// Outside text shown on a terminal: every byte a terminal would act on is shown escaped, the rest
// as it is (the file names of --info and of messages: tests/cli_info_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/terminal_text.h"

namespace {

TEST(TerminalText, ControlsAndMalformedBytesAreShownEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"song.xm", "song.xm"},
        {"", ""},
        {"a b~", "a b~"},
        {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},  // retitles the terminal
        {"\x1b[2J", "\\x1B[2J"},                     // clears it
        {"tab\there\nline\r", "tab\\x09here\\x0Aline\\x0D"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5"},
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"},  // U+009B, the C1 CSI, as UTF-8
        {"\x9b"
         "2J",
         "\\x9B2J"},                                   // CSI as a lone byte
        {"caf\xe9", "caf\\xE9"},                       // Latin-1, not UTF-8
        {"\xc0\xaf", "\\xC0\\xAF"},                    // an overlong form
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xe2\x99", "\\xE2\\x99"},                    // cut short
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(terminal_text(text), shown) << shown;
}

}  // namespace
