// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends for a key press into keys. The cursor and function keys send
// sequences that begin with Escape (ESC [ A, ESC O P, ESC [ 1 5 ~); they are taken whole, so that
// none of their bytes counts as a key of its own. Escape itself is a lone 27: it stands for the
// Escape key only once nothing has followed it for ESCAPE_WAIT_MS, as terminal programs do.
#pragma once

inline constexpr int ESCAPE_WAIT_MS = 50;

// Key codes: an ordinary character is its byte; the rest lie above the byte range.
enum Key : int {
    KEY_NONE = 0,
    KEY_ESCAPE = 27,
    KEY_UP = 0x100,
    KEY_DOWN,
    KEY_RIGHT,
    KEY_LEFT,
    KEY_OTHER,  // a sequence without a meaning here (function keys, Alt with a key): ignored
};

struct KeyDecoder {
    enum class State { Ground, Escape, ControlSequence, SingleShift } state = State::Ground;
    int sequence_bytes = 0;  // parameter bytes of an open control sequence
};

// Takes the next byte: the key it completes, or KEY_NONE while a sequence is still open.
int key_decoder_feed(KeyDecoder& decoder, unsigned char byte);
// Nothing followed within ESCAPE_WAIT_MS: Escape for a lone ESC, KEY_OTHER for a sequence cut
// off, KEY_NONE when none was open. The decoder is back at the ground state.
int key_decoder_timeout(KeyDecoder& decoder);
// True while a sequence is open, i.e. more bytes are awaited.
bool key_decoder_pending(const KeyDecoder& decoder);
