// SPDX-License-Identifier: MIT
// Writes patch sets from readable, named parameters: one function per op kind, each appending the
// op's code and slot and its floats, bytes, tables, note events and ints to the streams in exactly
// the order the render core reads them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "synth/curves.h"
#include "synth/op_params.h"
#include "synth/patch_set.h"

// The parameters of each op kind are the engine's own structs (synth/op_params.h), so that the
// builder writes exactly the values the engine reads, under the same names.
using Point = BreakpointPoint;  // position 0..1 across the op (or across one cycle), value
using Table = BreakpointTable;
using Event = SequenceEvent;

class PatchSetBuilder {
public:
    // Any op: its code, target slot and the parameters of its kind (the struct op_kind(code)
    // reads; a kind without parameters takes std::monostate{}).
    template <class P>
    void add(uint8_t code, uint8_t slot, const P& params);

    void noise_tone(uint8_t slot, const NoiseTone& p) { add(OP_NOISE_TONE, slot, p); }
    void shaped_sine(uint8_t code, uint8_t slot, const ShapedOsc& p) { add(code, slot, p); }
    void shaped_noise(uint8_t slot, const ShapedOsc& p) { add(OP_SHAPED_NOISE, slot, p); }
    void curve_resonator(uint8_t slot, const CurveResonator& p) {
        add(OP_CURVE_RESONATOR, slot, p);
    }
    void ring_reverb(uint8_t slot, const RingReverb& p) { add(OP_RING_REVERB, slot, p); }
    void band_compressor(uint8_t slot, const BandCompressor& p) {
        add(OP_BAND_COMPRESSOR, slot, p);
    }
    void band_shaper(uint8_t slot, const BandShaper& p) { add(OP_BAND_SHAPER, slot, p); }
    void ensemble(uint8_t slot, const Ensemble& p) { add(OP_ENSEMBLE, slot, p); }
    void comb_reverb(uint8_t slot, const CombReverb& p) { add(OP_COMB_REVERB, slot, p); }
    void equalizer(uint8_t slot, const Equalizer& p) { add(OP_EQUALIZER, slot, p); }
    void swept_filter(uint8_t slot, const SweptFilter& p) { add(OP_SWEPT_FILTER, slot, p); }
    void gain_envelope(uint8_t slot, const GainEnvelope& p) { add(OP_GAIN_ENVELOPE, slot, p); }
    void copy(uint8_t slot, uint8_t source) { add(OP_COPY, slot, SlotCopy{source}); }
    // Rows of `channels` events each, as text; see parse_sequence_row.
    void sequence(uint8_t slot, int channels, int ticks_per_row, int tempo,
                  std::initializer_list<std::string_view> rows);
    void trailing_int(int32_t value) { data_.ints.push_back(value); }

    PatchSetData take() { return std::move(data_); }

private:
    PatchSetData data_;
};

// Encodes one op's values through op_fields, in the order the engine reads them.
class OpFieldWriter {
public:
    explicit OpFieldWriter(PatchSetData& data) : data_(data) {}

    void floats(const auto&... v) { (data_.floats.push_back(static_cast<float>(v)), ...); }
    void bytes(const auto&... v) { (data_.bytes.push_back(static_cast<uint8_t>(v)), ...); }
    void unused_byte() { data_.bytes.push_back(0); }
    void count(const Table& table);
    void points(const Table& table);
    void events(const std::vector<Event>& events, size_t count);
    void ints(const auto&... v) { (data_.ints.push_back(static_cast<int32_t>(v)), ...); }

private:
    PatchSetData& data_;
};

template <class P>
void PatchSetBuilder::add(uint8_t code, uint8_t slot, const P& params) {
    data_.ops.push_back(code);
    data_.slots.push_back(slot);
    OpFieldWriter writer(data_);
    op_fields(writer, params);
}

// Parses one row of sequence events: `channels` cells separated by '|', each "NNN S VV" with a
// note name (C-4 is note 48, C#4 49, ... ; "---" no note), a slot number ('.' for none) and a
// volume 1..100 ("..": no change). Returns false for a malformed row.
bool parse_sequence_row(std::string_view row, int channels, std::vector<Event>& events);
