// SPDX-License-Identifier: MIT
// Writes the fuzz target's own seed modules into a directory: small modules from the tests' XM
// builder that reach the loader's branches (8- and 16-bit samples, both loop kinds, short
// instrument headers, empty and missing patterns) and the player's (notes, key-offs, envelopes
// with sustain and loops, flow, pitch and volume effects on Amiga and linear tables, slides held
// for ever, ping-pong loops from entry 0 at low notes).
//   xm_fuzz_seeds DIR
#include <cstdio>
#include <string>
#include <vector>

#include "../song_test_support.h"

using namespace song_test;

namespace {

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A cell with every field present: note, instrument, volume column, effect, parameter.
void cell(std::vector<uint8_t>& p, uint8_t note, uint8_t instrument, uint8_t volume, uint8_t effect,
          uint8_t parameter) {
    p.insert(p.end(), {0x9F, note, instrument, volume, effect, parameter});
}

XmSample sample8(const std::vector<int8_t>& deltas, uint8_t loop_type, uint32_t loop_start,
                 uint32_t loop_length) {
    XmSample s;
    s.type = loop_type;
    s.length_bytes = static_cast<uint32_t>(deltas.size());
    s.loop_start = loop_start;
    s.loop_length = loop_length;
    for (int8_t d : deltas) s.data.push_back(static_cast<uint8_t>(d));
    return s;
}

// Two instruments (16-bit forward loop with envelopes, 8-bit ping-pong with sustain and loop)
// and one 8-row pattern of notes and effects.
XmModule effects_module(bool linear) {
    XmModule m = small_module();
    m.flags = linear ? 1 : 0;
    XmInstrument second;
    second.volume_points = {{0, 0}, {4, 64}, {8, 20}, {16, 40}};
    second.panning_points = {{0, 0}, {6, 64}, {12, 32}};
    second.explicit_counts = true;
    second.bytes[0] = 4;
    second.bytes[1] = 3;
    second.bytes[2] = 2;  // volume sustain
    second.bytes[3] = 1;  // volume loop start
    second.bytes[4] = 3;  // volume loop end
    second.bytes[8] = 7;  // on, sustain, loop
    second.bytes[9] = 1;
    second.bytes[10] = 1;  // autovibrato: square, sweep, depth, rate
    second.bytes[11] = 4;
    second.bytes[12] = 8;
    second.bytes[13] = 16;
    second.fadeout = 2000;
    second.map_value = 0;
    second.samples.push_back(sample8({0, 40, 40, -30, -30, -20, 10, 5}, 0x02, 2, 5));
    m.instruments.push_back(second);

    XmPattern p;
    p.rows = 8;
    cell(p.packed, 49, 1, 0x40, 0x04, 0x48);  // vibrato
    cell(p.packed, 61, 2, 0x00, 0x00, 0x37);  // arpeggio
    cell(p.packed, 51, 0, 0xF8, 0x03, 0x10);  // tone portamento, volume-column porta
    cell(p.packed, 97, 0, 0x00, 0x0E, 0x60);  // key off, loop start
    cell(p.packed, 0, 0, 0x65, 0x0A, 0x0F);   // volume slides
    cell(p.packed, 30, 2, 0x10, 0x1B, 0x32);  // multi retrig
    cell(p.packed, 0, 0, 0xC8, 0x07, 0x44);   // tremolo, panning
    cell(p.packed, 0, 0, 0x00, 0x0E, 0x62);   // loop twice
    cell(p.packed, 40, 1, 0x00, 0x09, 0x02);  // sample offset
    cell(p.packed, 0, 0, 0x00, 0x0E, 0xE2);   // pattern delay
    cell(p.packed, 0, 0, 0x00, 0x1D, 0x21);   // tremor
    cell(p.packed, 0, 0, 0x00, 0x11, 0x05);   // global volume slide
    cell(p.packed, 70, 2, 0x00, 0x0E, 0xD2);  // note delay
    cell(p.packed, 0, 0, 0x00, 0x21, 0x15);   // extra fine porta
    cell(p.packed, 0, 0, 0x00, 0x0F, 0x03);   // speed 3
    cell(p.packed, 0, 0, 0x00, 0x0D, 0x02);   // break to row 2 of the next order
    m.patterns[0] = p;
    m.song_length = 3;
    m.orders[0] = 0;
    m.orders[1] = 1;  // not stored: 64 empty rows
    m.orders[2] = 0;
    m.restart = 1;
    return m;
}

// Slides held for as long as the song plays, which only the long run of the sequencer reaches the
// ends of: from an order that starts four notes, a one-row order repeats the volume column's pan
// slides, portamento down, fine and extra fine portamento for ever, at speed 31 and 255 BPM, on
// an instrument whose envelope point ticks fall (a segment that never meets its end point).
XmModule held_slides_module() {
    XmModule m = small_module();
    m.channels = 4;
    m.speed = 31;
    m.bpm = 255;
    XmInstrument& in = m.instruments[0];
    in.volume_points = {{0, 0}, {10, 64}, {5, 0}};
    in.panning_points = {{0, 32}, {4, 64}, {2, 0}};
    in.bytes[8] = 1;
    in.bytes[9] = 1;
    XmPattern start;
    start.rows = 1;
    cell(start.packed, 49, 1, 0xEF, 0x02, 0xFF);  // pan right, portamento down
    cell(start.packed, 49, 1, 0xDF, 0x0E, 0x2F);  // pan left, fine portamento down
    cell(start.packed, 49, 1, 0x00, 0x21, 0x2F);  // extra fine portamento down
    cell(start.packed, 49, 1, 0x00, 0x0E, 0x1F);  // fine portamento up
    XmPattern held = start;
    held.packed.clear();
    cell(held.packed, 0, 0, 0xEF, 0x02, 0x00);
    cell(held.packed, 0, 0, 0xDF, 0x0E, 0x2F);
    cell(held.packed, 0, 0, 0x00, 0x21, 0x2F);
    cell(held.packed, 0, 0, 0x00, 0x0E, 0x1F);
    m.patterns = {start, held};
    m.song_length = 2;
    m.orders[0] = 0;
    m.orders[1] = 1;
    m.restart = 1;
    return m;
}

// Ping-pong loops from entry 0 played at low notes, held: a 64-entry 16-bit loop at C-2 and a
// 2-entry 8-bit loop at C-0, each turning at its first entry again and again.
XmModule ping_pong_module() {
    XmModule m = small_module();
    std::vector<int16_t> wave(64);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(900 * (i % 16) - 7000);
    m.instruments[0].samples[0] = sample16(wave, 0x02, 0, 64);
    XmInstrument two = m.instruments[0];
    two.samples[0] = sample8({40, -80}, 0x02, 0, 2);
    m.instruments.push_back(two);
    XmPattern p;
    p.rows = 64;
    cell(p.packed, 25, 1, 0x00, 0x00, 0x00);  // C-2
    cell(p.packed, 1, 2, 0x00, 0x00, 0x00);   // C-0
    p.packed.insert(p.packed.end(), 63 * 2, 0x80);
    m.patterns[0] = p;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    XmModule short_header = small_module();
    short_header.instruments[0].header_size = 33;
    XmModule no_samples = small_module();
    no_samples.instruments[0].samples.clear();
    no_samples.instruments.push_back(small_module().instruments[0]);
    const struct {
        const char* name;
        XmModule module;
    } seeds[] = {
        {"small.xm", small_module()},
        {"effects_linear.xm", effects_module(true)},
        {"effects_amiga.xm", effects_module(false)},
        {"short_instrument_header.xm", short_header},
        {"instrument_without_samples.xm", no_samples},
        {"held_slides.xm", held_slides_module()},
        {"ping_pong_from_entry_0.xm", ping_pong_module()},
    };
    for (const auto& seed : seeds) {
        if (!write_file(dir + "/" + seed.name, build_xm(seed.module))) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), seed.name);
            return 1;
        }
    }
    return 0;
}
