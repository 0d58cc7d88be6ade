// SPDX-License-Identifier: MIT
// Raw MOD and S3M byte builders for the tests: every field settable, broken ones included.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace module_test {

struct ModSample {
    uint16_t length_words = 0;
    uint8_t finetune = 0;  // the stored nibble
    uint8_t volume = 64;
    uint16_t loop_start_words = 0;
    uint16_t loop_length_words = 1;
    std::vector<int8_t> data;  // written as given (its size need not match the length)
};

struct ModCell {
    uint16_t period = 0;
    uint8_t sample = 0;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

struct ModModule {
    std::string tag = "M.K.";  // empty: the 15-sample form
    int channels = 4;          // the channels each stored row holds
    uint8_t song_length = 1;
    uint8_t restart = 127;  // ProTracker's restart byte, Soundtracker's tempo
    uint8_t orders[128] = {};
    std::vector<ModSample> samples = std::vector<ModSample>(31);
    // Stored patterns, each 64 rows of `channels` cells, row-major.
    std::vector<std::vector<ModCell>> patterns = {std::vector<ModCell>(64 * 4)};
};

inline void put_u16_big_endian(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v & 0xFF));
}

inline std::vector<uint8_t> build_mod(const ModModule& m) {
    std::vector<uint8_t> b(20, 0);
    std::memcpy(b.data(), "test mod", 8);
    const size_t sample_count = m.tag.empty() ? 15 : 31;
    for (size_t i = 0; i < sample_count; ++i) {
        const ModSample s = i < m.samples.size() ? m.samples[i] : ModSample{};
        std::vector<uint8_t> name(22, 0);
        b.insert(b.end(), name.begin(), name.end());
        put_u16_big_endian(b, s.length_words);
        b.push_back(s.finetune);
        b.push_back(s.volume);
        put_u16_big_endian(b, s.loop_start_words);
        put_u16_big_endian(b, s.loop_length_words);
    }
    b.push_back(m.song_length);
    b.push_back(m.restart);
    b.insert(b.end(), m.orders, m.orders + 128);
    b.insert(b.end(), m.tag.begin(), m.tag.end());
    for (const auto& pattern : m.patterns) {
        for (const ModCell& c : pattern) {
            b.push_back(static_cast<uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
            b.push_back(static_cast<uint8_t>(c.period & 0xFF));
            b.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
            b.push_back(c.parameter);
        }
    }
    for (size_t i = 0; i < sample_count && i < m.samples.size(); ++i) {
        for (int8_t v : m.samples[i].data) b.push_back(static_cast<uint8_t>(v));
    }
    return b;
}

// A MOD of one sample (a looped 8-entry saw) and one pattern whose first cells the caller sets.
inline ModModule small_mod() {
    ModModule m;
    m.samples[0].length_words = 4;
    m.samples[0].loop_start_words = 0;
    m.samples[0].loop_length_words = 4;
    m.samples[0].data = {0, 16, 32, 48, 64, 80, 96, 112};
    return m;
}

struct S3mSample {
    uint8_t type = 1;  // 1 sample, 2 Adlib melody
    uint32_t length = 0;
    uint32_t loop_begin = 0;
    uint32_t loop_end = 0;
    uint8_t volume = 64;
    uint8_t flags = 0;  // 1 loop, 4 16-bit
    uint32_t c2spd = 8363;
    std::vector<uint8_t> data;  // stored bytes (unsigned unless the module says signed)
    bool data_in_file = true;   // false: the pointer names a place past the file's end
};

struct S3mEvent {
    int row = 0;
    int channel = 0;
    uint8_t note = 255;  // hi nibble octave, lo nibble note; 254 cut, 255 none
    uint8_t instrument = 0;
    int volume = -1;  // -1: none
    uint8_t letter = 0;
    uint8_t parameter = 0;
};

struct S3mModule {
    uint16_t version = 0x1320;
    uint16_t flags = 0;
    uint8_t global_volume = 64;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint8_t master_volume = 0x80 | 48;  // stereo
    uint8_t channel_settings[32];
    std::vector<uint8_t> orders = {0, 255};
    int stated_pattern_count = -1;  // -1: patterns.size()
    std::vector<S3mSample> samples;
    std::vector<std::vector<S3mEvent>> patterns = {{}};

    S3mModule() {
        std::memset(channel_settings, 255, sizeof channel_settings);
        channel_settings[0] = 0;  // L1
        channel_settings[1] = 8;  // R1
    }
};

inline void put_u16_le(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void set_u16_le(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void set_u32_le(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    set_u16_le(b, at, static_cast<uint16_t>(v & 0xFFFF));
    set_u16_le(b, at + 2, static_cast<uint16_t>(v >> 16));
}
inline void pad_to_paragraph(std::vector<uint8_t>& b) {
    while (b.size() % 16) b.push_back(0);
}

inline std::vector<uint8_t> build_s3m(const S3mModule& m) {
    std::vector<uint8_t> b(96, 0);
    std::memcpy(b.data(), "test s3m", 8);
    b[28] = 0x1A;
    b[29] = 16;
    const uint16_t patterns = static_cast<uint16_t>(
        m.stated_pattern_count >= 0 ? m.stated_pattern_count : static_cast<int>(m.patterns.size()));
    set_u16_le(b, 32, static_cast<uint16_t>(m.orders.size()));
    set_u16_le(b, 34, static_cast<uint16_t>(m.samples.size()));
    set_u16_le(b, 36, patterns);
    set_u16_le(b, 38, m.flags);
    set_u16_le(b, 40, m.version);
    set_u16_le(b, 42, 2);  // unsigned samples
    std::memcpy(&b[44], "SCRM", 4);
    b[48] = m.global_volume;
    b[49] = m.speed;
    b[50] = m.tempo;
    b[51] = m.master_volume;
    std::memcpy(&b[64], m.channel_settings, 32);
    b.insert(b.end(), m.orders.begin(), m.orders.end());
    const size_t pointers = b.size();
    b.resize(b.size() + 2 * (m.samples.size() + patterns), 0);
    pad_to_paragraph(b);
    std::vector<size_t> headers;
    for (size_t i = 0; i < m.samples.size(); ++i) {
        headers.push_back(b.size());
        set_u16_le(b, pointers + 2 * i, static_cast<uint16_t>(b.size() / 16));
        std::vector<uint8_t> h(80, 0);
        const S3mSample& s = m.samples[i];
        h[0] = s.type;
        set_u32_le(h, 16, s.length);
        set_u32_le(h, 20, s.loop_begin);
        set_u32_le(h, 24, s.loop_end);
        h[28] = s.volume;
        h[31] = s.flags;
        set_u32_le(h, 32, s.c2spd);
        std::memcpy(&h[76], "SCRS", 4);
        b.insert(b.end(), h.begin(), h.end());
        pad_to_paragraph(b);
    }
    for (size_t p = 0; p < m.patterns.size() && p < patterns; ++p) {
        set_u16_le(b, pointers + 2 * (m.samples.size() + p), static_cast<uint16_t>(b.size() / 16));
        std::vector<uint8_t> packed;
        for (int row = 0; row < 64; ++row) {
            for (const S3mEvent& e : m.patterns[p]) {
                if (e.row != row) continue;
                uint8_t what = static_cast<uint8_t>(e.channel & 31);
                if (e.note != 255 || e.instrument != 0) what |= 0x20;
                if (e.volume >= 0) what |= 0x40;
                if (e.letter != 0) what |= 0x80;
                packed.push_back(what);
                if (what & 0x20) {
                    packed.push_back(e.note);
                    packed.push_back(e.instrument);
                }
                if (what & 0x40) packed.push_back(static_cast<uint8_t>(e.volume));
                if (what & 0x80) {
                    packed.push_back(e.letter);
                    packed.push_back(e.parameter);
                }
            }
            packed.push_back(0);
        }
        put_u16_le(b, static_cast<uint16_t>(packed.size() + 2));
        b.insert(b.end(), packed.begin(), packed.end());
        pad_to_paragraph(b);
    }
    for (size_t i = 0; i < m.samples.size(); ++i) {
        const S3mSample& s = m.samples[i];
        const size_t at = s.data_in_file ? b.size() : b.size() + (size_t{1} << 20);
        b[headers[i] + 13] = static_cast<uint8_t>((at / 16) >> 16);
        set_u16_le(b, headers[i] + 14, static_cast<uint16_t>(at / 16));
        if (s.data_in_file) {
            b.insert(b.end(), s.data.begin(), s.data.end());
            pad_to_paragraph(b);
        }
    }
    return b;
}

}  // namespace module_test
