// SPDX-License-Identifier: MIT
#include "app/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

void escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 0x0F];
}

// The length (2..4) of the well-formed UTF-8 sequence at `at` (its lead byte at least 0xC2), or
// 0: no overlong forms, no surrogates, nothing past U+10FFFF.
size_t utf8_length(std::string_view text, size_t at, uint32_t& code_point) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    size_t length;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (byte(k) & 0x3Fu);
    }
    constexpr uint32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < SHORTEST[length] || code_point > 0x10FFFF) return 0;
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
    return length;
}

}  // namespace

std::string terminal_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += static_cast<char>(byte);
            ++at;
            continue;
        }
        uint32_t code_point = 0;
        const size_t length = byte >= 0x80 ? utf8_length(text, at, code_point) : 0;
        if (length > 0 && code_point >= 0xA0) {
            shown.append(text.substr(at, length));
            at += length;
            continue;
        }
        // A control, or a C1 control's bytes, or a byte outside well-formed UTF-8.
        const size_t count = length > 0 ? length : 1;
        for (size_t k = 0; k < count; ++k) escape(shown, static_cast<unsigned char>(text[at + k]));
        at += count;
    }
    return shown;
}

void print_error(const std::string& message) {
    std::fprintf(stderr, "zoramel: %s\n", terminal_text(message).c_str());
}
