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
#include "synth/op_field_writer.h"
#include "synth/op_params.h"
#include "synth/patch_set.h"
#include "synth/patch_text.h"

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
    // Rows of `channels` events each, as text; see parse_sequence_row (synth/patch_text.h).
    void sequence(uint8_t slot, int channels, int ticks_per_row, int tempo,
                  std::initializer_list<std::string_view> rows);
    void trailing_int(int32_t value) { data_.ints.push_back(value); }

    PatchSetData take() { return std::move(data_); }

private:
    [[noreturn]] static void malformed_op(uint8_t code);

    PatchSetData data_;
};

template <class P>
void PatchSetBuilder::add(uint8_t code, uint8_t slot, const P& params) {
    if (!append_op(data_, code, slot, params)) malformed_op(code);
}
