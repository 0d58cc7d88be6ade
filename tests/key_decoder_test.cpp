// SPDX-License-Identifier: MIT
// The bytes a terminal sends for key presses, turned into keys: cursor and function keys are read
// whole (none of their bytes counts as Escape or as a character), and Escape is a lone 27 with
// nothing after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/key_decoder.h"

namespace {

// A burst of bytes as one write brings them, then the quiet of ESCAPE_WAIT_MS: the keys decoded.
std::vector<int> keys_of(const std::vector<std::string>& bursts) {
    KeyDecoder decoder;
    std::vector<int> keys;
    for (const std::string& burst : bursts) {
        for (const char c : burst) {
            const int key = key_decoder_feed(decoder, static_cast<unsigned char>(c));
            if (key != KEY_NONE) keys.push_back(key);
        }
        const int key = key_decoder_timeout(decoder);
        if (key != KEY_NONE) keys.push_back(key);
    }
    EXPECT_FALSE(key_decoder_pending(decoder));
    return keys;
}

struct KeyCase {
    const char* what;
    std::vector<std::string> bursts;
    std::vector<int> keys;
};

TEST(KeyDecoder, SequencesAreReadWholeAndEscapeIsALoneEscape) {
    const std::vector<KeyCase> cases = {
        {"a character", {"q"}, {'q'}},
        {"characters in one burst", {"+- "}, {'+', '-', ' '}},
        {"Escape alone", {"\x1b"}, {KEY_ESCAPE}},
        {"Escape pressed twice quickly", {"\x1b\x1b"}, {KEY_ESCAPE}},
        {"Escape, then a key later", {"\x1b", "q"}, {KEY_ESCAPE, 'q'}},
        {"cursor up", {"\x1b[A"}, {KEY_UP}},
        {"cursor down", {"\x1b[B"}, {KEY_DOWN}},
        {"cursor right", {"\x1b[C"}, {KEY_RIGHT}},
        {"cursor left", {"\x1b[D"}, {KEY_LEFT}},
        {"cursor keys in application mode", {"\x1bOC\x1bOD"}, {KEY_RIGHT, KEY_LEFT}},
        {"Ctrl with Right", {"\x1b[1;5C"}, {KEY_RIGHT}},
        {"F1", {"\x1bOP"}, {KEY_OTHER}},
        {"F5", {"\x1b[15~"}, {KEY_OTHER}},
        {"Page Down", {"\x1b[6~"}, {KEY_OTHER}},
        {"Alt with x", {"\x1bx"}, {KEY_OTHER}},
        {"a sequence then a key in one burst", {"\x1b[Aq"}, {KEY_UP, 'q'}},
        {"a sequence cut off", {"\x1b["}, {KEY_OTHER}},
        {"an overlong sequence", {"\x1b[" + std::string(40, '1') + "A"}, {KEY_OTHER}},
        {"a control character inside a sequence", {"\x1b[\x03"}, {KEY_OTHER}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keys_of(c.bursts), c.keys);
    }
}

TEST(KeyDecoder, NothingIsPendingBetweenKeys) {
    KeyDecoder decoder;
    EXPECT_EQ(key_decoder_timeout(decoder), KEY_NONE);
    EXPECT_EQ(key_decoder_feed(decoder, 0x1b), KEY_NONE);
    EXPECT_TRUE(key_decoder_pending(decoder));
    EXPECT_EQ(key_decoder_feed(decoder, '['), KEY_NONE);
    EXPECT_EQ(key_decoder_feed(decoder, 'D'), KEY_LEFT);
    EXPECT_FALSE(key_decoder_pending(decoder));
}

}  // namespace
