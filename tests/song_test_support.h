// SPDX-License-Identifier: MIT
// Helpers for the song tests: a raw XM byte builder (every field settable, including broken
// ones), loading from memory through the song stream, and a song comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"

namespace song_test {

using SongPtr = std::unique_ptr<Song>;

inline void put_u16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    put_u16(b, static_cast<uint16_t>(v & 0xFFFF));
    put_u16(b, static_cast<uint16_t>(v >> 16));
}
inline void set_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void set_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    set_u16(b, at, static_cast<uint16_t>(v & 0xFFFF));
    set_u16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

struct XmSample {
    uint32_t length_bytes = 0;  // as stored in the header
    uint32_t loop_start = 0;    // bytes
    uint32_t loop_length = 0;   // bytes
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t type = 0;  // bit 0 forward, bit 1 ping-pong, bit 4 16-bit
    uint8_t panning = 128;
    int8_t relative_note = 0;
    std::vector<uint8_t> data;  // the stored bytes (deltas); written as given
};

struct XmInstrument {
    uint32_t header_size = 263;
    int sample_count = -1;  // the stored count; -1: samples.size()
    uint8_t map_value = 0;
    std::vector<std::pair<uint16_t, uint16_t>> volume_points;
    std::vector<std::pair<uint16_t, uint16_t>> panning_points;
    uint8_t bytes[14] = {};  // point counts ... vibrato rate; counts default to the points given
    bool explicit_counts = false;
    uint16_t fadeout = 0;
    std::vector<XmSample> samples;
    std::vector<uint8_t> extra_header;  // bytes after the standard 263 (when header_size > 263)
};

struct XmPattern {
    uint16_t rows = 64;
    std::vector<uint8_t> packed;
    int packed_size = -1;  // -1: packed.size()
};

struct XmModule {
    std::string id = "Extended Module: ";
    uint32_t header_size = 276;
    uint16_t song_length = 1;
    uint16_t restart = 0;
    uint16_t channels = 2;
    int pattern_count = -1;     // -1: patterns.size()
    int instrument_count = -1;  // -1: instruments.size()
    uint16_t flags = 1;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    uint8_t orders[256] = {};
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

inline std::vector<uint8_t> build_instrument(const XmInstrument& in) {
    std::vector<uint8_t> h;
    put_u32(h, in.header_size);
    const char name[22] = "test instrument";
    h.insert(h.end(), name, name + 22);
    h.push_back(0);
    const int count = in.sample_count >= 0 ? in.sample_count : static_cast<int>(in.samples.size());
    put_u16(h, static_cast<uint16_t>(count));
    put_u32(h, 40);
    h.insert(h.end(), 96, in.map_value);
    for (const auto* points : {&in.volume_points, &in.panning_points}) {
        for (int k = 0; k < 12; ++k) {
            const auto p = k < static_cast<int>(points->size())
                               ? (*points)[k]
                               : std::pair<uint16_t, uint16_t>{0, 0};
            put_u16(h, p.first);
            put_u16(h, p.second);
        }
    }
    uint8_t bytes[14];
    std::memcpy(bytes, in.bytes, sizeof bytes);
    if (!in.explicit_counts) {
        bytes[0] = static_cast<uint8_t>(in.volume_points.size());
        bytes[1] = static_cast<uint8_t>(in.panning_points.size());
    }
    h.insert(h.end(), bytes, bytes + 14);
    put_u16(h, in.fadeout);
    h.resize(263, 0);
    h.insert(h.end(), in.extra_header.begin(), in.extra_header.end());
    // The stored header size may claim fewer bytes than the standard header: keep only those, as a
    // writer of such a file would have.
    if (in.header_size < h.size()) h.resize(std::max<uint32_t>(in.header_size, 29));
    std::vector<uint8_t> out = h;
    for (const XmSample& s : in.samples) {
        put_u32(out, s.length_bytes);
        put_u32(out, s.loop_start);
        put_u32(out, s.loop_length);
        out.push_back(s.volume);
        out.push_back(static_cast<uint8_t>(s.finetune));
        out.push_back(s.type);
        out.push_back(s.panning);
        out.push_back(static_cast<uint8_t>(s.relative_note));
        out.push_back(0);
        const char sname[22] = "test sample";
        out.insert(out.end(), sname, sname + 22);
    }
    for (const XmSample& s : in.samples) out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

inline std::vector<uint8_t> build_xm(const XmModule& m) {
    std::vector<uint8_t> b(m.id.begin(), m.id.end());
    b.resize(60, 0);
    std::memcpy(&b[17], "test module", 11);
    b[37] = 0x1A;
    set_u16(b, 58, 0x0104);
    put_u32(b, m.header_size);
    put_u16(b, m.song_length);
    put_u16(b, m.restart);
    put_u16(b, m.channels);
    put_u16(b, static_cast<uint16_t>(m.pattern_count >= 0 ? m.pattern_count
                                                          : static_cast<int>(m.patterns.size())));
    put_u16(
        b, static_cast<uint16_t>(m.instrument_count >= 0 ? m.instrument_count
                                                         : static_cast<int>(m.instruments.size())));
    put_u16(b, m.flags);
    put_u16(b, m.speed);
    put_u16(b, m.bpm);
    b.insert(b.end(), m.orders, m.orders + 256);
    b.resize(60 + m.header_size, 0);
    for (const XmPattern& p : m.patterns) {
        put_u32(b, 9);
        b.push_back(0);
        put_u16(b, p.rows);
        put_u16(b, static_cast<uint16_t>(p.packed_size >= 0 ? p.packed_size
                                                            : static_cast<int>(p.packed.size())));
        b.insert(b.end(), p.packed.begin(), p.packed.end());
    }
    for (const XmInstrument& in : m.instruments) {
        const std::vector<uint8_t> bytes = build_instrument(in);
        b.insert(b.end(), bytes.begin(), bytes.end());
    }
    return b;
}

// A plain 16-bit sample of `values` (delta-coded here), optionally looped.
inline XmSample sample16(const std::vector<int16_t>& values, uint8_t loop_type = 0,
                         uint32_t loop_start = 0, uint32_t loop_length = 0) {
    XmSample s;
    s.type = static_cast<uint8_t>(0x10 | loop_type);
    s.length_bytes = static_cast<uint32_t>(values.size() * 2);
    s.loop_start = loop_start * 2;
    s.loop_length = loop_length * 2;
    int16_t previous = 0;
    for (int16_t v : values) {
        const auto d =
            static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous));
        put_u16(s.data, d);
        previous = v;
    }
    return s;
}

// One pattern of `rows` rows whose cells are all empty (packed as 0x80 each).
inline XmPattern empty_pattern(uint16_t rows, int channels) {
    XmPattern p;
    p.rows = rows;
    p.packed.assign(static_cast<size_t>(rows) * static_cast<size_t>(channels), 0x80);
    return p;
}

// Loads bytes through the memory stream.
inline SongPtr load_bytes(const std::vector<uint8_t>& bytes, std::string* error = nullptr,
                          SampleFillCallback fill = nullptr, void* context = nullptr) {
    return load_song_memory(bytes.data(), static_cast<int32_t>(bytes.size()),
                            SampleFill{fill, context}, "test.xm", error);
}

// A small well-formed module: 2 channels, one 4-row pattern, one instrument with one looped
// 16-bit sample.
inline XmModule small_module() {
    XmModule m;
    m.patterns.push_back(empty_pattern(4, 2));
    XmInstrument in;
    in.volume_points = {{0, 64}, {10, 32}, {20, 0}};
    in.panning_points = {{0, 32}, {5, 48}};
    in.fadeout = 300;
    in.samples.push_back(sample16({100, 200, 300, 400, 500, 600}, 0x01, 1, 3));
    m.instruments.push_back(in);
    return m;
}

// Where the shared corpus lies, or an empty path when it is absent.
inline std::filesystem::path corpus_dir() {
    const std::filesystem::path dir =
        std::filesystem::path(ZORAMEL_SOURCE_DIR) / ".." / "shared" / "corpus";
    return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

inline std::vector<std::filesystem::path> corpus_modules(const char* sub) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = corpus_dir();
    if (dir.empty() || !std::filesystem::is_directory(dir / sub)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir / sub)) {
        if (entry.path().extension() == ".xm") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The structural promises every loaded song keeps, whatever its file held.
inline void expect_song_is_safe(const Song& song, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_GE(song.channel_count, 0);  // a module without channels plays as silence
    EXPECT_LE(song.channel_count, 32);
    EXPECT_LE(song.song_length, 256);
    EXPECT_TRUE(song.restart_position == 0 || song.restart_position < song.song_length);
    ASSERT_EQ(song.patterns.size(), static_cast<size_t>(song.pattern_count));
    for (int k = 0; k < song.song_length; ++k) EXPECT_LT(song.orders[k], song.pattern_count);
    for (const Pattern& p : song.patterns) {
        EXPECT_GE(p.row_count, 1);
        ASSERT_EQ(p.cells.size(),
                  static_cast<size_t>(p.row_count) * static_cast<size_t>(song.channel_count));
        for (const NoteCell& c : p.cells) {
            EXPECT_TRUE(c.note <= 96 || c.note == KEY_OFF);
            EXPECT_LE(c.instrument, 128);
        }
    }
    ASSERT_EQ(song.instruments.size(), static_cast<size_t>(song.instrument_count));
    for (const Instrument& in : song.instruments) {
        EXPECT_LE(in.sample_count, 16);
        EXPECT_LE(in.volume_point_count, 12);
        EXPECT_LE(in.panning_point_count, 12);
        // The loop start is the one point index the envelope reads a point at (sustain and loop
        // end are only compared with the point reached).
        EXPECT_LT(in.volume_loop_start, 12);
        EXPECT_LT(in.panning_loop_start, 12);
        for (int k = 0; k < ENVELOPE_POINTS; ++k) {
            EXPECT_LE(in.volume_envelope[k].y, 64) << "volume envelope point " << k;
            EXPECT_LE(in.panning_envelope[k].y, 64) << "panning envelope point " << k;
        }
        for (int j = 0; j < 16; ++j) {
            if (j >= in.sample_count) {
                EXPECT_EQ(in.samples[j], nullptr);
                continue;
            }
            ASSERT_NE(in.samples[j], nullptr);
            const Sample& s = *in.samples[j];
            EXPECT_EQ(s.bits, 16);
            EXPECT_LE(s.volume, 64);
            if (s.length == 0) {
                EXPECT_TRUE(s.data.empty());
                continue;
            }
            ASSERT_EQ(s.data.size(), static_cast<size_t>(s.length) + 8);
            // The first padding entry holds the guard of a loop that runs to the end.
            const bool guard_at_end =
                (s.loop_mode == LOOP_FORWARD || s.loop_mode == LOOP_PINGPONG) &&
                uint64_t{s.loop_start} + s.loop_length == s.length;
            for (int k = guard_at_end ? 1 : 0; k < 8; ++k) {
                EXPECT_EQ(s.data[s.length + k], 0) << "padding entry " << k;
            }
            EXPECT_GT(s.loop_length, 0u);
            EXPECT_LE(uint64_t{s.loop_start} + s.loop_length, s.length);
        }
    }
}

// Every field the loader sets, and the sample data.
inline void expect_same_song(const Song& a, const Song& b) {
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.song_length, b.song_length);
    EXPECT_EQ(a.restart_position, b.restart_position);
    EXPECT_EQ(a.channel_count, b.channel_count);
    EXPECT_EQ(a.used_pattern_count, b.used_pattern_count);
    EXPECT_EQ(a.pattern_count, b.pattern_count);
    EXPECT_EQ(a.instrument_count, b.instrument_count);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.default_speed, b.default_speed);
    EXPECT_EQ(a.default_bpm, b.default_bpm);
    EXPECT_EQ(0, std::memcmp(a.orders, b.orders, sizeof a.orders));
    ASSERT_EQ(a.patterns.size(), b.patterns.size());
    for (size_t i = 0; i < a.patterns.size(); ++i) {
        SCOPED_TRACE("pattern " + std::to_string(i));
        EXPECT_EQ(a.patterns[i].row_count, b.patterns[i].row_count);
        ASSERT_EQ(a.patterns[i].cells.size(), b.patterns[i].cells.size());
        EXPECT_EQ(0, std::memcmp(a.patterns[i].cells.data(), b.patterns[i].cells.data(),
                                 a.patterns[i].cells.size() * sizeof(NoteCell)));
    }
    ASSERT_EQ(a.instruments.size(), b.instruments.size());
    for (size_t i = 0; i < a.instruments.size(); ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i + 1));
        const Instrument& x = a.instruments[i];
        const Instrument& y = b.instruments[i];
        EXPECT_STREQ(x.name, y.name);
        ASSERT_EQ(x.sample_count, y.sample_count);
        EXPECT_EQ(0, std::memcmp(x.sample_map, y.sample_map, sizeof x.sample_map));
        EXPECT_EQ(0, std::memcmp(x.volume_envelope, y.volume_envelope, sizeof x.volume_envelope));
        EXPECT_EQ(0,
                  std::memcmp(x.panning_envelope, y.panning_envelope, sizeof x.panning_envelope));
        EXPECT_EQ(0, std::memcmp(&x.volume_point_count, &y.volume_point_count, 14));
        EXPECT_EQ(x.fadeout, y.fadeout);
        for (int j = 0; j < x.sample_count; ++j) {
            SCOPED_TRACE("sample " + std::to_string(j + 1));
            const Sample& s = *x.samples[j];
            const Sample& t = *y.samples[j];
            EXPECT_STREQ(s.name, t.name);
            EXPECT_EQ(s.length, t.length);
            EXPECT_EQ(s.loop_start, t.loop_start);
            EXPECT_EQ(s.loop_length, t.loop_length);
            EXPECT_EQ(s.loop_mode, t.loop_mode);
            EXPECT_EQ(s.volume, t.volume);
            EXPECT_EQ(s.finetune, t.finetune);
            EXPECT_EQ(s.panning, t.panning);
            EXPECT_EQ(s.bits, t.bits);
            EXPECT_EQ(s.relative_note, t.relative_note);
            EXPECT_TRUE(s.data == t.data) << "sample data differs";
        }
    }
}

}  // namespace song_test
