// SPDX-License-Identifier: MIT
#include "synth/op_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

#include "synth/op_data.h"
#include "synth/ops.h"

namespace {

template <class P>
OpParams with_params() {
    return P{};
}

using L = OpLength;
using R = OpReads;

// clang-format off
const OpKindInfo OP_KINDS[] = {
    // code, name, keyword in the patch text, parameters;
    //  length rule, slots read, ns per sample, {set-up, per-sample rule, after the advance,
    //                                            whole op}
    {OP_NOISE_TONE,       "noise tone",          "noise_tone", with_params<NoiseTone>,
     L::duration,       R::nothing,               40, {nullptr, step_noise_tone}},
    {OP_SHAPED_NOISE,     "shaped noise",        "shaped_noise", with_params<ShapedOsc>,
     L::duration,       R::nothing,               10, {nullptr, step_shaped_noise}},
    {OP_SEQUENCE,         "sequence",            "sequence", with_params<Sequence>,
     L::sequence,       R::sequence_slots,        15, {setup_sequence, step_sequence}},
    {OP_COPY,             "copy",                "copy", with_params<SlotCopy>,
     L::source,         R::source,                10, {nullptr, step_copy}},
    {OP_MIX,              "mix",                 "mix", with_params<SlotMix>,
     L::longest_source, R::sources,               10, {nullptr, step_mix}},
    {OP_EQUALIZER,        "equaliser",           "equalizer", with_params<Equalizer>,
     L::target,         R::target,                10,
     {setup_equalizer, nullptr, nullptr, render_equalizer}},
    {OP_CROSS_MODULATE,   "cross-modulation",    "cross_modulate", with_params<CrossModulate>,
     L::target,         R::modulator_and_target,  10, {nullptr, step_cross_modulate}},
    {OP_GRANULATE,        "granulation",         "granulate", with_params<Granulate>,
     L::duration,       R::target,                10, {setup_granulate, step_granulate}},
    {OP_SPEED_ENVELOPE,   "speed envelope",      "speed_envelope", with_params<SpeedEnvelope>,
     L::target,         R::target,                10, {nullptr, step_speed_envelope}},
    {OP_REVERSE,          "reverse",             "reverse", with_params<std::monostate>,
     L::target,         R::target,                10, {nullptr, step_reverse}},
    {OP_CROP,             "crop",                "crop", with_params<Crop>,
     L::crop_range,     R::target,                10, {nullptr, step_crop}},
    {OP_FREE,             "free",                "free", with_params<std::monostate>,
     L::target,         R::nothing,                0, {}, true},
    {OP_CURVE_RESONATOR,  "curve resonator",     "curve_resonator", with_params<CurveResonator>,
     L::target,         R::target,                10, {nullptr, step_curve_resonator}},
    {OP_BAND_COMPRESSOR,  "band compressor",     "band_compressor", with_params<BandCompressor>,
     L::target,         R::target,                30,
     {setup_band_compressor, step_band_compressor}},
    {OP_BAND_SHAPER,      "band shaper",         "band_shaper", with_params<BandShaper>,
     L::target,         R::target,                30, {setup_band_shaper, step_band_shaper}},
    {OP_ENSEMBLE,         "ensemble",            "ensemble", with_params<Ensemble>,
     L::target,         R::target,                50, {setup_ensemble, step_ensemble}},
    {OP_FLANGER,          "flanger",             "flanger", with_params<Flanger>,
     L::target,         R::target,                30, {nullptr, step_flanger}},
    {OP_COMB_REVERB,      "comb reverb",         "comb_reverb", with_params<CombReverb>,
     L::target,         R::target,               120,
     {setup_comb_reverb, step_comb_reverb, nullptr, render_comb_reverb}},
    {OP_GAIN_ENVELOPE,    "gain envelope",       "gain_envelope", with_params<GainEnvelope>,
     L::target,         R::target,                10, {nullptr, step_gain_envelope}},
    {OP_SWEPT_FILTER,     "swept filter",        "swept_filter", with_params<SweptFilter>,
     L::target,         R::target,                10, {nullptr, step_swept_filter}},
    {OP_INVERT,           "invert",              "invert", with_params<std::monostate>,
     L::target,         R::target,                10, {nullptr, step_invert}},
    {OP_NORMALISE,        "normalise",           "normalise", with_params<std::monostate>,
     L::target,         R::target,                10, {setup_normalise, step_normalise}},
    {OP_RING_REVERB,      "ring reverb",         "ring_reverb", with_params<RingReverb>,
     L::target,         R::target,                60,
     {setup_ring_reverb, step_ring_reverb, store_ring_reverb}},
    {OP_SHAPED_SINE,      "shaped sine",         "shaped_sine", with_params<ShapedOsc>,
     L::duration,       R::nothing,               10, {nullptr, step_shaped_sine}},
    {OP_SHAPED_SINE_2,    "shaped sine",         "shaped_sine_2", with_params<ShapedOsc>,
     L::duration,       R::nothing,               10, {nullptr, step_shaped_sine}},
    {OP_SHAPED_SINE_3,    "shaped sine",         "shaped_sine_3", with_params<ShapedOsc>,
     L::duration,       R::nothing,               10, {nullptr, step_shaped_sine}},
    {OP_SHAPED_SINE_4,    "shaped sine",         "shaped_sine_4", with_params<ShapedOsc>,
     L::duration,       R::nothing,               10, {nullptr, step_shaped_sine}},
    {OP_HARMONIC_OSC,     "harmonic oscillator", "harmonic_osc", with_params<HarmonicOsc>,
     L::duration,       R::nothing,               10, {setup_harmonic_osc, step_harmonic_osc}},
    {OP_CURVE_OSC_LINEAR, "curve oscillator",    "curve_osc_linear", with_params<CurveOsc>,
     L::duration,       R::nothing,               10, {nullptr, step_curve_osc}},
    {OP_CURVE_OSC_STEP,   "curve oscillator",    "curve_osc_step", with_params<CurveOsc>,
     L::duration,       R::nothing,               10, {nullptr, step_curve_osc}},
    {OP_CURVE_OSC_SMOOTH, "curve oscillator",    "curve_osc_smooth", with_params<CurveOsc>,
     L::duration,       R::nothing,               10, {nullptr, step_curve_osc}},
    {OP_CURVE_OSC_BLUR,   "curve oscillator",    "curve_osc_blur", with_params<CurveOsc>,
     L::duration,       R::nothing,               10, {nullptr, step_curve_osc}},
};

const OpKindInfo UNKNOWN_KIND = {0, "no kind", "", with_params<std::monostate>, L::target, R::target,
                                 10, {}};
// clang-format on

double duration_of(const OpParams& params) {
    return std::visit(
        [](const auto& p) -> double {
            if constexpr (requires { p.duration; }) return p.duration;
            else return 0;
        },
        params);
}

void add_slot(std::vector<int>& slots, int slot) {
    if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
}

}  // namespace

std::span<const OpKindInfo> op_kinds() { return OP_KINDS; }

const OpKindInfo& op_kind(uint8_t code) {
    for (const OpKindInfo& kind : OP_KINDS)
        if (kind.code == code) return kind;
    return UNKNOWN_KIND;
}

double op_length_in_double(const OpData& op, const SlotLengths& lengths) {
    switch (op_kind(op.code).length) {
    case OpLength::target: return lengths[op.target];
    case OpLength::duration: return std::trunc(duration_of(op.params) * 44100);
    case OpLength::sequence: {
        const Sequence& s = params_of<Sequence>(op);
        return std::trunc(s.rows * sequence_samples_per_row(s));
    }
    case OpLength::source: return lengths[params_of<SlotCopy>(op).source];
    case OpLength::longest_source: {
        int32_t longest = 0;
        for (int slot : params_of<SlotMix>(op).source)
            if (slot != 0 && lengths[slot] > longest) longest = lengths[slot];
        return longest;
    }
    case OpLength::crop_range: {
        const Crop& c = params_of<Crop>(op);
        return static_cast<double>(int64_t{c.last} - c.first + 1);
    }
    }
    return 0;
}

int32_t op_length(const OpData& op, const SlotLengths& lengths) {
    return static_cast<int32_t>(op_length_in_double(op, lengths));
}

void op_slots_read(const OpData& op, std::vector<int>& slots) {
    switch (op_kind(op.code).reads) {
    case OpReads::nothing: return;
    case OpReads::target: add_slot(slots, op.target); return;
    case OpReads::source: add_slot(slots, params_of<SlotCopy>(op).source); return;
    case OpReads::sources:
        for (int slot : params_of<SlotMix>(op).source)
            if (slot != 0) add_slot(slots, slot);
        return;
    case OpReads::modulator_and_target:
        add_slot(slots, params_of<CrossModulate>(op).modulator);
        add_slot(slots, op.target);
        return;
    case OpReads::sequence_slots:
        // Every event with a note plays its slot; slots outside 1..19 play nothing.
        for (const SequenceEvent& e : params_of<Sequence>(op).events)
            if (e.note != 0 && e.slot > SCRATCH_SLOT && e.slot < BANK_SLOTS)
                add_slot(slots, e.slot);
        return;
    }
}

int op_note(const OpData& op) {
    return std::visit(
        [](const auto& p) -> int {
            if constexpr (requires { p.note; }) return p.note;
            else return 0;
        },
        op.params);
}
