// SPDX-License-Identifier: MIT
// The S3M reader: Scream Tracker 3's header, its channel settings (left and right sample channels;
// unused, disabled and Adlib channels are left out), the order list without its marker entries,
// sample instruments with their C2SPD, and packed patterns of 64 rows. Adlib instruments are
// kept as silent instruments: their notes play nothing, the module's sampled parts play on.
// Every field is bounded as in the XM reader: parapointers past the end read as zeros, a sample
// the file ends inside is cut to the bytes it holds, loops are cut at the sample end, volumes
// limited to 64.
#include "song/s3m_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int S3M_NAME_LENGTH = 28;
constexpr int S3M_HEADER_BYTES = 96;
constexpr int S3M_CHANNEL_SETTINGS_OFFSET = 64;
constexpr int S3M_FILE_CHANNELS = 32;
constexpr int S3M_MAX_ORDERS = 256;
constexpr int S3M_MAX_INSTRUMENTS = 99;  // Scream Tracker 3's instrument numbers 1..99
constexpr int S3M_MAX_PATTERNS = 256;
constexpr int S3M_INSTRUMENT_BYTES = 80;
constexpr int S3M_SAMPLE_NAME_OFFSET = 48;
constexpr int S3M_PARAGRAPH = 16;          // parapointers count in 16-byte paragraphs
constexpr uint8_t S3M_ORDER_MARKER = 254;  // skipped by the player
constexpr uint8_t S3M_ORDER_END = 255;
constexpr uint8_t S3M_CHANNEL_UNUSED = 255;
constexpr uint8_t S3M_CHANNEL_DISABLED = 0x80;
constexpr uint8_t S3M_FIRST_ADLIB_CHANNEL = 16;
constexpr uint8_t S3M_FIRST_RIGHT_CHANNEL = 8;
constexpr uint8_t S3M_DEFAULT_PAN_TABLE = 252;
constexpr uint8_t S3M_PAN_GIVEN = 0x20;
constexpr uint8_t S3M_STEREO = 0x80;  // in the master volume byte
constexpr uint16_t S3M_FLAG_AMIGA_LIMITS = 0x10;
constexpr uint16_t S3M_FLAG_FAST_SLIDES = 0x40;
constexpr uint16_t S3M_VERSION_FAST_SLIDES = 0x1300;  // Scream Tracker 3.00 slides fast always
constexpr uint16_t S3M_SIGNED_SAMPLES = 1;
constexpr uint8_t S3M_NOTE_CUT = 254;
constexpr uint8_t S3M_NO_NOTE = 255;
constexpr uint8_t S3M_NO_VOLUME = 255;
constexpr uint8_t S3M_MAX_VOLUME = 64;
constexpr uint8_t S3M_SAMPLE_TYPE = 1;
constexpr uint8_t S3M_SAMPLE_LOOP = 0x01;
constexpr uint8_t S3M_SAMPLE_16BIT = 0x04;
// Scream Tracker 3's default pans of its left and right channels, 3 and 12 of 0..15.
constexpr uint8_t S3M_PAN_LEFT = 3 * 17;
constexpr uint8_t S3M_PAN_RIGHT = 12 * 17;
constexpr uint8_t S3M_PAN_CENTRE = 128;
constexpr int S3M_DEFAULT_SPEED = 6;
constexpr int S3M_DEFAULT_TEMPO = 125;
constexpr int S3M_LOWEST_TEMPO = 33;
constexpr double REFERENCE_RATE =
    8363.0;  // the C2SPD that plays C-4 (the model's note 49) at 8363 Hz

// The model's note (1-based) of octave o, note n: C-4 of Scream Tracker 3 is the model's C-4.
uint8_t s3m_note(uint8_t value) {
    if (value == S3M_NO_NOTE) return 0;
    if (value == S3M_NOTE_CUT) return KEY_OFF;
    const int octave = value >> 4;
    const int note = value & 0x0F;
    if (note > 11) return 0;
    const int n = octave * 12 + note + 1;
    return n >= 1 && n <= 96 ? static_cast<uint8_t>(n) : 0;
}

// The letter's effect in the cell's numbering (A = 1). The S commands become XM's E commands where
// they mean the same; the ones without a player action (filter, stereo control, funk repeat)
// become nothing.
void set_effect(NoteCell& cell, uint8_t letter, uint8_t parameter) {
    cell.parameter = parameter;
    const uint8_t x = parameter >> 4;
    const uint8_t y = parameter & 0x0F;
    auto extended = [&](uint8_t sub) {
        cell.effect = 0x0E;
        cell.parameter = static_cast<uint8_t>((sub << 4) | y);
    };
    switch (letter) {
    case 1: cell.effect = CELL_EFFECT_SET_SPEED; break;          // A
    case 2: cell.effect = 0x0B; break;                           // B
    case 3: cell.effect = 0x0D; break;                           // C
    case 4: cell.effect = CELL_EFFECT_VOLUME_SLIDE_FINE; break;  // D
    case 5: cell.effect = CELL_EFFECT_PORTA_DOWN_FINE; break;    // E
    case 6: cell.effect = CELL_EFFECT_PORTA_UP_FINE; break;      // F
    case 7: cell.effect = 0x03; break;                           // G
    case 8: cell.effect = 0x04; break;                           // H
    case 9: cell.effect = 0x1D; break;                           // I: tremor
    case 10: cell.effect = 0x00; break;                          // J: arpeggio
    case 11: cell.effect = 0x06; break;                          // K
    case 12: cell.effect = 0x05; break;                          // L
    case 15: cell.effect = 0x09; break;                          // O
    case 17: cell.effect = 0x1B; break;                          // Q: retrigger
    case 18: cell.effect = 0x07; break;                          // R: tremolo
    case 19:                                                     // S
        switch (x) {
        case 0x1: extended(0x3); break;  // glissando
        case 0x2: extended(0x5); break;  // finetune
        case 0x3: extended(0x4); break;  // vibrato waveform
        case 0x4: extended(0x7); break;  // tremolo waveform
        case 0x8: extended(0x8); break;  // pan
        case 0xB: extended(0x6); break;  // pattern loop
        case 0xC: extended(0xC); break;  // note cut
        case 0xD: extended(0xD); break;  // note delay
        case 0xE: extended(0xE); break;  // pattern delay
        default:
            cell.effect = 0;
            cell.parameter = 0;
            break;
        }
        break;
    case 20: cell.effect = CELL_EFFECT_SET_TEMPO; break;  // T
    case 21:  // U: fine vibrato, a quarter of H's depth (at least 1 where it has one)
        cell.effect = 0x04;
        cell.parameter = static_cast<uint8_t>((x << 4) | (y == 0 ? 0 : std::max(1, (y + 2) / 4)));
        break;
    case 22: cell.effect = 0x10; break;  // V: global volume
    case 24:                             // X: pan 0..0x80 (0xA4 surround: centre)
        cell.effect = 0x08;
        cell.parameter =
            parameter <= 0x80 ? static_cast<uint8_t>(std::min(parameter * 2, 255)) : S3M_PAN_CENTRE;
        break;
    default:
        cell.effect = 0;
        cell.parameter = 0;
        break;  // M, N, P, W, Y, Z and beyond
    }
    // An arpeggio of 00 would be no effect in the cell's numbering; J00 takes the memory's.
    if (cell.effect == 0x00 && letter == 10 && parameter == 0) {
        cell.effect = CELL_EFFECT_ARPEGGIO_RECALL;
    }
}

int64_t paragraph(uint32_t pointer) { return int64_t{pointer} * S3M_PARAGRAPH; }

bool read_pattern(ModuleReader& in, Pattern& pattern, int64_t where, const int* channel_of,
                  int channels) {
    pattern.row_count = S3M_ROWS;
    pattern.cells.assign(static_cast<size_t>(S3M_ROWS) * channels, NoteCell{});
    if (where == 0) return true;  // an empty pattern
    in.seek_to(where);
    uint8_t size_bytes[2];
    in.read(size_bytes, 2);
    const uint16_t packed = read_u16(size_bytes);
    std::vector<uint8_t> data(packed);
    in.read(data.data(), packed);
    size_t pos = 0;
    auto next = [&]() -> uint8_t { return pos < data.size() ? data[pos++] : 0; };
    for (int row = 0; row < S3M_ROWS && pos < data.size();) {
        const uint8_t what = next();
        if (what == 0) {
            ++row;
            continue;
        }
        NoteCell cell{};
        bool has_volume = false;
        uint8_t note = S3M_NO_NOTE;
        uint8_t volume = S3M_NO_VOLUME;
        if (what & 0x20) {
            note = next();
            cell.instrument = next();
        }
        if (what & 0x40) {
            volume = next();
            has_volume = true;
        }
        uint8_t letter = 0;
        uint8_t parameter = 0;
        if (what & 0x80) {
            letter = next();
            parameter = next();
        }
        const int c = channel_of[what & 0x1F];
        if (c < 0) continue;  // a channel left out
        cell.note = s3m_note(note);
        if (cell.instrument > S3M_MAX_INSTRUMENTS) cell.instrument = 0;
        if (has_volume && volume <= S3M_MAX_VOLUME)
            cell.volume = static_cast<uint8_t>(0x10 + volume);
        set_effect(cell, letter, parameter);
        pattern.cells[static_cast<size_t>(row) * channels + c] = cell;
    }
    return true;
}

// C2SPD as the model's relative note and finetune (128ths of a semitone).
void set_tuning(Sample& sample, uint32_t c2spd) {
    if (c2spd == 0) c2spd = static_cast<uint32_t>(REFERENCE_RATE);
    const double semitones = 12.0 * std::log2(c2spd / REFERENCE_RATE);
    const long fine = std::lround(std::clamp(semitones, -96.0, 96.0) * 128.0);
    long note = fine / 128;
    long finetune = fine - note * 128;
    if (finetune > 127) finetune -= 128, note += 1;
    if (finetune < -128) finetune += 128, note -= 1;
    sample.relative_note = static_cast<int8_t>(note);
    sample.finetune = static_cast<int8_t>(finetune);
}

bool read_instrument(ModuleReader& in, Song& song, int i, int64_t where, bool signed_samples) {
    Instrument& instrument = song.instruments[static_cast<size_t>(i)];
    if (where == 0) return true;
    uint8_t h[S3M_INSTRUMENT_BYTES];
    in.seek_to(where);
    in.read(h, sizeof h);
    std::memcpy(instrument.name, h + S3M_SAMPLE_NAME_OFFSET, 22);
    instrument.name[22] = '\0';
    if (h[0] != S3M_SAMPLE_TYPE) return true;  // empty or Adlib: silent
    auto sample_owner = std::make_unique<Sample>();
    Sample& sample = *sample_owner;
    std::memcpy(sample.name, instrument.name, sizeof sample.name);
    const uint8_t flags = h[31];
    const int64_t data_at = paragraph((uint32_t{h[13]} << 16) | read_u16(h + 14));
    sample.length = read_u32(h + 16);
    const uint32_t loop_begin = read_u32(h + 20);
    const uint32_t loop_end = read_u32(h + 24);
    sample.volume = std::min(h[28], S3M_MAX_VOLUME);
    sample.panning = NO_SAMPLE_PAN;
    sample.bits = (flags & S3M_SAMPLE_16BIT) ? 16 : 8;
    sample.file_bits = sample.bits;
    set_tuning(sample, read_u32(h + 32));
    if ((flags & S3M_SAMPLE_LOOP) && loop_end > loop_begin) {
        sample.loop_mode = LOOP_FORWARD;
        sample.loop_start = loop_begin;
        sample.loop_length = loop_end - loop_begin;
    } else {
        sample.loop_mode = LOOP_NONE;
        sample.loop_start = 0;
        sample.loop_length = sample.length;
    }
    if (h[30] != 0) sample.length = 0;  // packed data (never written by the tracker): silent
    // A sample the file ends inside keeps the entries it holds.
    in.seek_to(data_at);
    const int64_t entry_bytes = sample.bits / 8;
    const int64_t available = std::max<int64_t>(in.remaining(), 0) / entry_bytes;
    if (sample.length > available) sample.length = static_cast<uint32_t>(available);
    if (sample.loop_mode == LOOP_NONE) sample.loop_length = sample.length;
    limit_loop(sample);
    const int64_t bytes = sample.length == 0 ? 0 : (int64_t{sample.length} + SAMPLE_PADDING) * 2;
    if (!in.reserve(bytes, "instrument " + std::to_string(i + 1))) return false;
    // A stereo sample stores its left channel first: that one is played.
    read_plain_sample(in, sample, int64_t{sample.length} * entry_bytes,
                      SampleCoding{!signed_samples, false}, i);
    instrument.sample_count = 1;
    instrument.samples[0] = std::move(sample_owner);
    return true;
}

}  // namespace

bool load_s3m(Song& song, const SongStream& stream, SampleFill fill, std::string* error) {
    ModuleReader in{stream, fill, error};
    in.measure();
    in.seek_to(0);
    uint8_t h[S3M_HEADER_BYTES];
    in.read(h, sizeof h);
    if (std::memcmp(h + S3M_SIGNATURE_OFFSET, "SCRM", 4) != 0) {
        return in.fail("not an S3M module (no \"SCRM\" at 44)");
    }
    const uint16_t order_count = read_u16(h + 32);
    const uint16_t instrument_count = read_u16(h + 34);
    const uint16_t pattern_count = read_u16(h + 36);
    const uint16_t flags = read_u16(h + 38);
    const uint16_t version = read_u16(h + 40);
    const uint16_t sample_format = read_u16(h + 42);
    if (order_count > S3M_MAX_ORDERS) {
        return in.fail("the module has " + std::to_string(order_count) + " orders (at most " +
                       std::to_string(S3M_MAX_ORDERS) + ")");
    }
    if (instrument_count > S3M_MAX_INSTRUMENTS) {
        return in.fail("the module has " + std::to_string(instrument_count) +
                       " instruments (at most " + std::to_string(S3M_MAX_INSTRUMENTS) + ")");
    }
    if (pattern_count > S3M_MAX_PATTERNS) {
        return in.fail("the module has " + std::to_string(pattern_count) + " patterns (at most " +
                       std::to_string(S3M_MAX_PATTERNS) + ")");
    }

    // The sample channels, in the file's order; the others are left out.
    int channel_of[S3M_FILE_CHANNELS];
    int file_channel[S3M_FILE_CHANNELS];
    int channels = 0;
    for (int k = 0; k < S3M_FILE_CHANNELS; ++k) {
        const uint8_t setting = h[S3M_CHANNEL_SETTINGS_OFFSET + k];
        const bool sampled = setting != S3M_CHANNEL_UNUSED && !(setting & S3M_CHANNEL_DISABLED) &&
                             setting < S3M_FIRST_ADLIB_CHANNEL;
        channel_of[k] = sampled ? channels : -1;
        if (sampled) file_channel[channels++] = k;
    }
    if (channels == 0) return in.fail("the module has no sample channels");

    song.format = ModuleFormat::s3m;
    std::memcpy(song.name, h, 20);
    song.name[20] = '\0';
    std::snprintf(song.tracker, sizeof song.tracker, "Scream Tracker %d.%02x",
                  (version >> 8) & 0x0F, version & 0xFF);
    song.channel_count = static_cast<int16_t>(channels);
    song.instrument_count = static_cast<int16_t>(instrument_count);
    song.flags = 0;  // Amiga periods
    song.initial_global_volume = std::min<uint8_t>(h[48], 64);
    song.default_speed =
        static_cast<int16_t>(h[49] == 0 || h[49] == 255 ? S3M_DEFAULT_SPEED : h[49]);
    song.default_bpm = static_cast<int16_t>(h[50] < S3M_LOWEST_TEMPO ? S3M_DEFAULT_TEMPO : h[50]);
    song.amiga_period_limits = (flags & S3M_FLAG_AMIGA_LIMITS) != 0;
    song.fast_volume_slides = (flags & S3M_FLAG_FAST_SLIDES) || version == S3M_VERSION_FAST_SLIDES;
    const bool stereo = (h[51] & S3M_STEREO) != 0;

    // Orders, without the markers, up to the end mark.
    std::vector<uint8_t> orders(order_count);
    in.read(orders.data(), order_count);
    int length = 0;
    for (uint8_t order : orders) {
        if (order == S3M_ORDER_END) break;
        if (order == S3M_ORDER_MARKER) continue;
        song.orders[length++] = order;
    }
    if (length == 0) return in.fail("the order list plays no pattern");
    song.song_length = static_cast<int16_t>(length);
    song.restart_position = 0;

    std::vector<uint8_t> pointers(2 * (size_t{instrument_count} + pattern_count));
    in.read(pointers.data(), static_cast<int64_t>(pointers.size()));
    uint8_t pans[S3M_FILE_CHANNELS];
    in.read(pans, sizeof pans);
    const bool pan_table = h[53] == S3M_DEFAULT_PAN_TABLE;
    for (int c = 0; c < channels; ++c) {
        const int k = file_channel[c];
        const uint8_t setting = h[S3M_CHANNEL_SETTINGS_OFFSET + k];
        uint8_t pan = setting < S3M_FIRST_RIGHT_CHANNEL ? S3M_PAN_LEFT : S3M_PAN_RIGHT;
        if (pan_table && (pans[k] & S3M_PAN_GIVEN))
            pan = static_cast<uint8_t>((pans[k] & 0x0F) * 17);
        song.channel_pan[c] = stereo ? pan : S3M_PAN_CENTRE;
    }

    int used = 0;
    for (int k = 0; k < length; ++k) used = std::max(used, song.orders[k] + 1);
    song.used_pattern_count = used;
    song.pattern_count = std::max<int32_t>(pattern_count, used);
    song.patterns.resize(static_cast<size_t>(song.pattern_count));
    for (int p = 0; p < song.pattern_count; ++p) {
        const int64_t cells = int64_t{S3M_ROWS} * channels;
        if (!in.reserve(cells * static_cast<int64_t>(sizeof(NoteCell)),
                        "pattern " + std::to_string(p))) {
            return false;
        }
        const int64_t where =
            p < pattern_count
                ? paragraph(read_u16(pointers.data() + 2 * (size_t{instrument_count} + p)))
                : 0;
        read_pattern(in, song.patterns[static_cast<size_t>(p)], where, channel_of, channels);
    }

    song.instruments.resize(instrument_count);
    const bool signed_samples = sample_format == S3M_SIGNED_SAMPLES;
    for (int i = 0; i < instrument_count; ++i) {
        const int64_t where = paragraph(read_u16(pointers.data() + 2 * static_cast<size_t>(i)));
        if (!read_instrument(in, song, i, where, signed_samples)) return false;
    }
    return true;
}
