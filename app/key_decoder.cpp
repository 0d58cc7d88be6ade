// SPDX-License-Identifier: MIT
#include "app/key_decoder.h"

namespace {

constexpr unsigned char ESCAPE_BYTE = 27;
constexpr unsigned char CONTROL_SEQUENCE_INTRODUCER = '[';  // ESC [ parameters final
constexpr unsigned char SINGLE_SHIFT_THREE = 'O';           // ESC O final (keypad, F1-F4)
// ECMA-48: parameter and intermediate bytes 0x20-0x3F, then one final byte 0x40-0x7E.
constexpr unsigned char FIRST_PARAMETER_BYTE = 0x20;
constexpr unsigned char LAST_PARAMETER_BYTE = 0x3F;
constexpr unsigned char FIRST_FINAL_BYTE = 0x40;
constexpr unsigned char LAST_FINAL_BYTE = 0x7E;
// A control sequence with more parameter bytes is no key: it is read to its end and dropped.
constexpr int LONGEST_SEQUENCE = 16;

// The final byte of a cursor key, in normal (ESC [ A) and application (ESC O A) mode alike.
int cursor_key(unsigned char final_byte) {
    switch (final_byte) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    default: return KEY_OTHER;
    }
}

int finish(KeyDecoder& decoder, int key) {
    decoder.state = KeyDecoder::State::Ground;
    decoder.sequence_bytes = 0;
    return key;
}

}  // namespace

int key_decoder_feed(KeyDecoder& decoder, unsigned char byte) {
    switch (decoder.state) {
    case KeyDecoder::State::Ground:
        if (byte != ESCAPE_BYTE) return byte;
        decoder.state = KeyDecoder::State::Escape;
        return KEY_NONE;
    case KeyDecoder::State::Escape:
        if (byte == CONTROL_SEQUENCE_INTRODUCER) {
            decoder.state = KeyDecoder::State::ControlSequence;
            return KEY_NONE;
        }
        if (byte == SINGLE_SHIFT_THREE) {
            decoder.state = KeyDecoder::State::SingleShift;
            return KEY_NONE;
        }
        // Escape pressed twice is Escape; Escape with another key is Alt with that key.
        return finish(decoder, byte == ESCAPE_BYTE ? KEY_ESCAPE : KEY_OTHER);
    case KeyDecoder::State::ControlSequence:
        if (byte >= FIRST_FINAL_BYTE && byte <= LAST_FINAL_BYTE) {
            // Modified cursor keys (ESC [ 1 ; 5 C) count as the plain ones.
            return finish(decoder,
                          decoder.sequence_bytes > LONGEST_SEQUENCE ? KEY_OTHER : cursor_key(byte));
        }
        if (byte >= FIRST_PARAMETER_BYTE && byte <= LAST_PARAMETER_BYTE) {
            ++decoder.sequence_bytes;
            return KEY_NONE;
        }
        return finish(decoder, KEY_OTHER);
    case KeyDecoder::State::SingleShift: return finish(decoder, cursor_key(byte));
    }
    return finish(decoder, KEY_OTHER);
}

int key_decoder_timeout(KeyDecoder& decoder) {
    switch (decoder.state) {
    case KeyDecoder::State::Ground: return KEY_NONE;
    case KeyDecoder::State::Escape: return finish(decoder, KEY_ESCAPE);
    case KeyDecoder::State::ControlSequence:
    case KeyDecoder::State::SingleShift: break;
    }
    return finish(decoder, KEY_OTHER);
}

bool key_decoder_pending(const KeyDecoder& decoder) {
    return decoder.state != KeyDecoder::State::Ground;
}
