// SPDX-License-Identifier: MIT
// Text from outside the program (file names, module texts, messages that quote them) as it may be
// shown on a terminal: a name holding ESC ] 0 ; could retitle the terminal, ESC [ 2 J clear it.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte that a terminal would act on shown escaped as \xNN: the C0 controls
// (tab and newline included), DEL, the C1 controls (U+0080..U+009F, which some terminals take as
// ESC sequences) and every byte that is not part of well-formed UTF-8. Printable ASCII and
// well-formed UTF-8 characters stay as they are.
std::string terminal_text(std::string_view text);

// Prints "zoramel: MESSAGE" and a newline to standard error, the message through terminal_text.
void print_error(const std::string& message);
