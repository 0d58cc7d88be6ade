// SPDX-License-Identifier: MIT
#include "song/xm_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char XM_IDENTIFICATION[] = "Extended Module: ";
constexpr uint16_t XM_VERSION = 0x0104;
constexpr uint32_t XM_HEADER_SIZE = 276;  // counted from offset 60
constexpr uint32_t XM_PATTERN_HEADER_SIZE = 9;
constexpr uint32_t XM_INSTRUMENT_HEADER_SIZE = 263;
constexpr uint32_t XM_SAMPLE_HEADER_SIZE = 40;
constexpr int XM_NAME_LENGTH = 20;
constexpr int XM_ITEM_NAME_LENGTH = 22;
constexpr int XM_ORDERS = 256;
constexpr int XM_MAX_CHANNELS = 32;
constexpr int XM_MAX_INSTRUMENTS = 128;
constexpr int XM_MAX_SAMPLES = 16;
constexpr int XM_ENVELOPE_POINTS = 12;
constexpr uint8_t XM_KEY_OFF_NOTE = 97;
constexpr uint32_t XM_MAX_PACKED = 0xFFFF;

struct Out {
    std::vector<uint8_t>& bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // A fixed-width text field, padded with zero bytes.
    void text(const char* s, int width) {
        const size_t n = s ? strnlen(s, static_cast<size_t>(width)) : 0;
        bytes.insert(bytes.end(), s, s + n);
        bytes.insert(bytes.end(), static_cast<size_t>(width) - n, 0);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

// FastTracker 2's packing: a cell with all five fields is stored plainly (its note byte is below
// 0x80); any other is a mask byte with bit 7 set, followed by the fields it names.
void pack_cell(const NoteCell& cell, std::vector<uint8_t>& packed) {
    const uint8_t note = cell.note == KEY_OFF ? XM_KEY_OFF_NOTE : cell.note;
    const uint8_t fields[5] = {note, cell.instrument, cell.volume, cell.effect, cell.parameter};
    uint8_t mask = 0;
    for (int f = 0; f < 5; ++f) {
        if (fields[f] != 0) mask |= static_cast<uint8_t>(1 << f);
    }
    if (mask == 0x1F && note < 0x80) {
        packed.insert(packed.end(), fields, fields + 5);
        return;
    }
    packed.push_back(static_cast<uint8_t>(0x80 | mask));
    for (int f = 0; f < 5; ++f) {
        if (mask & (1 << f)) packed.push_back(fields[f]);
    }
}

bool write_pattern(const Song& song, const Pattern& pattern, int index, Out& out,
                   std::string* error) {
    const size_t cells =
        static_cast<size_t>(pattern.row_count) * static_cast<size_t>(song.channel_count);
    if (pattern.row_count < 1 || pattern.row_count > 0xFFFF || pattern.cells.size() != cells) {
        return fail(error, "pattern " + std::to_string(index) + " has " +
                               std::to_string(pattern.cells.size()) + " cells for " +
                               std::to_string(pattern.row_count) + " rows");
    }
    std::vector<uint8_t> packed;
    bool empty = true;
    for (const NoteCell& cell : pattern.cells) {
        pack_cell(cell, packed);
        if (cell.note || cell.instrument || cell.volume || cell.effect || cell.parameter)
            empty = false;
    }
    if (empty) packed.clear();  // an all-empty pattern is stored without data
    if (packed.size() > XM_MAX_PACKED) {
        return fail(error, "pattern " + std::to_string(index) + " packs to " +
                               std::to_string(packed.size()) + " bytes (at most 65535)");
    }
    out.u32(XM_PATTERN_HEADER_SIZE);
    out.u8(0);
    out.u16(static_cast<uint16_t>(pattern.row_count));
    out.u16(static_cast<uint16_t>(packed.size()));
    out.bytes.insert(out.bytes.end(), packed.begin(), packed.end());
    return true;
}

void write_envelope(const EnvelopePoint* points, Out& out) {
    for (int k = 0; k < XM_ENVELOPE_POINTS; ++k) {
        out.u16(points[k].x);
        out.u16(points[k].y);
    }
}

uint8_t sample_type(const Sample& sample) {
    uint8_t type = 0x10;  // 16-bit data
    if (sample.loop_mode == LOOP_FORWARD) type |= 0x01;
    else if (sample.loop_mode == LOOP_PINGPONG) type |= 0x02;
    return type;
}

bool looped(const Sample& sample) {
    return sample.loop_mode == LOOP_FORWARD || sample.loop_mode == LOOP_PINGPONG;
}

void write_sample_header(const Sample& sample, Out& out) {
    out.u32(sample.length * 2);
    out.u32(looped(sample) ? sample.loop_start * 2 : 0);
    out.u32(looped(sample) ? sample.loop_length * 2 : 0);
    out.u8(sample.volume);
    out.u8(static_cast<uint8_t>(sample.finetune));
    out.u8(sample_type(sample));
    out.u8(static_cast<uint8_t>(std::clamp<int32_t>(sample.panning, 0, 255)));
    out.u8(static_cast<uint8_t>(sample.relative_note));
    out.u8(0);
    out.text(sample.name, XM_ITEM_NAME_LENGTH);
}

// 16-bit data as differences from the previous value (modulo 2^16), starting from 0.
void write_sample_data(const Sample& sample, Out& out) {
    uint16_t previous = 0;
    for (uint32_t k = 0; k < sample.length; ++k) {
        const uint16_t value = k < sample.data.size() ? static_cast<uint16_t>(sample.data[k]) : 0;
        out.u16(static_cast<uint16_t>(value - previous));
        previous = value;
    }
}

bool write_instrument(const Instrument& instrument, int index, Out& out, std::string* error) {
    if (instrument.sample_count < 0 || instrument.sample_count > XM_MAX_SAMPLES) {
        return fail(error, "instrument " + std::to_string(index + 1) + " has " +
                               std::to_string(instrument.sample_count) + " samples (at most 16)");
    }
    for (int j = 0; j < instrument.sample_count; ++j) {
        const Sample* s = instrument.samples[j].get();
        if (!s || s->length > UINT32_MAX / 2) {
            return fail(error, "instrument " + std::to_string(index + 1) + " sample " +
                                   std::to_string(j + 1) + " is missing or too long");
        }
    }
    const size_t start = out.bytes.size();
    out.u32(XM_INSTRUMENT_HEADER_SIZE);
    out.text(instrument.name, XM_ITEM_NAME_LENGTH);
    out.u8(0);
    out.u16(static_cast<uint16_t>(instrument.sample_count));
    out.u32(XM_SAMPLE_HEADER_SIZE);
    out.bytes.insert(out.bytes.end(), instrument.sample_map, instrument.sample_map + 96);
    write_envelope(instrument.volume_envelope, out);
    write_envelope(instrument.panning_envelope, out);
    for (uint8_t b :
         {instrument.volume_point_count, instrument.panning_point_count,
          instrument.volume_sustain_point, instrument.volume_loop_start, instrument.volume_loop_end,
          instrument.panning_sustain_point, instrument.panning_loop_start,
          instrument.panning_loop_end, instrument.volume_envelope_type,
          instrument.panning_envelope_type, instrument.vibrato_type, instrument.vibrato_sweep,
          instrument.vibrato_depth, instrument.vibrato_rate}) {
        out.u8(b);
    }
    out.u16(static_cast<uint16_t>(instrument.fadeout >> 1));  // the reader doubles it
    out.zeros(start + XM_INSTRUMENT_HEADER_SIZE - out.bytes.size());
    for (int j = 0; j < instrument.sample_count; ++j)
        write_sample_header(*instrument.samples[j], out);
    for (int j = 0; j < instrument.sample_count; ++j)
        write_sample_data(*instrument.samples[j], out);
    return true;
}

}  // namespace

bool write_xm(const Song& song, std::vector<uint8_t>& bytes, std::string* error) {
    if (song.channel_count < 1 || song.channel_count > XM_MAX_CHANNELS) {
        return fail(error,
                    "the song has " + std::to_string(song.channel_count) + " channels (1 to 32)");
    }
    if (song.song_length < 0 || song.song_length > XM_ORDERS) {
        return fail(error, "song length " + std::to_string(song.song_length) + " (at most 256)");
    }
    if (song.instrument_count < 0 || song.instrument_count > XM_MAX_INSTRUMENTS ||
        static_cast<size_t>(song.instrument_count) > song.instruments.size()) {
        return fail(error, "the song has " + std::to_string(song.instrument_count) +
                               " instruments (at most 128)");
    }
    const size_t pattern_total = song.patterns.size();
    if (pattern_total > 0xFFFF) return fail(error, "the song has more than 65535 patterns");

    Out out{bytes};
    out.text(XM_IDENTIFICATION, 17);
    out.text(song.name, XM_NAME_LENGTH);
    out.u8(0x1A);
    out.text(XM_TRACKER_NAME, XM_NAME_LENGTH);
    out.u16(XM_VERSION);
    out.u32(XM_HEADER_SIZE);
    out.u16(static_cast<uint16_t>(song.song_length));
    out.u16(static_cast<uint16_t>(song.restart_position));
    out.u16(static_cast<uint16_t>(song.channel_count));
    out.u16(static_cast<uint16_t>(pattern_total));
    out.u16(static_cast<uint16_t>(song.instrument_count));
    out.u16(song.flags);
    out.u16(static_cast<uint16_t>(song.default_speed));
    out.u16(static_cast<uint16_t>(song.default_bpm));
    out.bytes.insert(out.bytes.end(), song.orders, song.orders + XM_ORDERS);

    for (size_t i = 0; i < pattern_total; ++i) {
        if (!write_pattern(song, song.patterns[i], static_cast<int>(i), out, error)) return false;
    }
    for (int i = 0; i < song.instrument_count; ++i) {
        if (!write_instrument(song.instruments[static_cast<size_t>(i)], i, out, error))
            return false;
    }
    return true;
}

bool write_xm_file(const Song& song, const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    std::string what;
    if (!write_xm(song, bytes, &what)) return fail(error, path + ": " + what);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(error, path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        return fail(error, path + ": " + std::strerror(written ? errno : write_errno));
    }
    return true;
}
