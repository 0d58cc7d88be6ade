// SPDX-License-Identifier: MIT
// The parameters of each op kind by name, and where each one sits in a patch set's streams.
//
// An op's floats are P0, P1, ... of the float stream and its bytes B0, B1, ... of the byte stream;
// after them come its breakpoint tables (point pairs in the float stream), note events (in the
// byte stream) and ints. op_fields() lists every kind's values in that order. The patch-set
// reader (read_op) decodes an op's values into its struct through it, and the builder of
// data/ encodes a struct through the same list, so the two can never disagree.
//
// Floats are single-precision in the stream: the reader widens each one to the double it is, the
// builder rounds each field to float. Bytes are 0..255.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

#include "synth/curves.h"

// clang-format off
// --- Noise and tone generators -------------------------------------------------------------

struct NoiseTone {                 // OP_NOISE_TONE
    double duration;               // s
    double frequency;              // Hz of the sine at full tone envelope
    double tone_decay;             // s, tone envelope falls from 1 to tone_sustain
    double tone_fall;              // factor per 10000 samples after the decay
    double tone_sustain;           // level at the end of the decay
    double filter_attack;          // s, filter envelope rise
    double filter_fall_root;       // its square is the fall per 10000 samples after the attack
    double lowpass_knob;           // cut-off knob (curve_exp6)
    double highpass_knob;
    double lowpass_env_amount;     // filter envelope's reach on the lowpass cut-off
    double highpass_env_amount;
    double resonance;              // 0..<1, every filter of the op
    double noise_level;
    double sine_level;
    uint8_t sine_multiplier;       // 0 or 1
    uint8_t noise_multiplier;      // 0 or 1
    uint8_t sine_routing;          // 1: the sine runs through the filters, 0: added after them
    uint8_t filter_order;          // 0: filters run twice (4 poles), otherwise once
};

struct ShapedOsc {    // OP_SHAPED_SINE (four codes) and OP_SHAPED_NOISE
    double duration;  // s
    double skew;      // 0.5 linear phase; above bends towards p^6, below the mirrored power
    double shape;     // 0.5 plain; below adds the fifth power, above rounds towards a square
    double level;
    uint8_t note;     // note number (57 = 440 Hz); ignored by the noise
};

// --- Note sequences, slot copy and slot mix ------------------------------------------------

// One note event, as (note, slot, volume): note 48 plays the slot at its own speed, volume 1 is
// silence and 100 full (0 keeps the level). Five bytes in the stream, the last two 0; each read
// as a signed byte.
struct SequenceEvent {
    int8_t note = 0;    // 0: no note
    int8_t slot = 0;    // slot to play when a note starts; 0 silences the channel
    int8_t volume = 0;  // 0: no change, else the level (volume - 1) / 99
};

struct Sequence {                       // OP_SEQUENCE
    uint8_t channels = 0;               // 1..16
    uint8_t rows = 0;
    uint8_t ticks_per_row = 0;
    std::vector<SequenceEvent> events;  // rows x channels, row by row
    int32_t tempo = 0;                  // beats per minute in the tracker sense
};

struct SlotCopy {     // OP_COPY
    uint8_t source;   // bank slot
};

struct SlotMix {        // OP_MIX
    double weight[8];   // weight of each source
    uint8_t source[8];  // bank slots; 0: no source
};

// --- Equaliser, cross-modulation and granulation -------------------------------------------

struct Equalizer {    // OP_EQUALIZER
    double band[10];  // gains of bands 0 (lowest) to 9; 200 is unity, one unit 0.2 dB, 0 removes
};

struct CrossModulate {        // OP_CROSS_MODULATE
    double depth;             // read position moves by 20 depth samples per unit of modulator
    double depth_env_amount;  // envelope's reach on the depth, signed
    double ring_amount;       // ring-modulation amount
    double ring_env_amount;   // envelope's reach on the ring modulation
    double attack_ms;         // envelope
    double decay_ms;
    double sustain;
    double fall;              // factor per 10000 samples after the decay
    double level_env_amount;  // envelope's reach on the output level
    double level;             // output level
    uint8_t modulator;        // bank slot
};

// A range that each grain draws a value from: lo + r (hi - lo) / 32767.
struct DrawRange {
    double lo;
    double hi;
};

struct Granulate {             // OP_GRANULATE
    double duration;           // s, of the result
    DrawRange attack_ms;       // grain attack
    DrawRange decay_ms;        // grain decay
    DrawRange speed_exponent;  // speed 2^exponent, source samples per output sample
    DrawRange glide_exponent;  // glide 2^exponent
    DrawRange interval_ms;     // between grain starts
    DrawRange level;           // grain level
    double scan;               // 0: grains from random places, 1: from the output's progress
    double output_level;
};

// --- Harmonic table synthesis --------------------------------------------------------------

struct HarmonicOsc {          // OP_HARMONIC_OSC
    double duration;          // s
    double amplitude;
    double phase_step;        // progressive phase step, half cycles per harmonic
    double random_share;      // 0: progressive phases, 1: random ones
    double ripple_depth;
    double ripple_rate;       // across the spectrum
    double ripple_offset;     // cycles
    uint8_t note;             // note number of the oscillator
    uint8_t roll_off;         // law 0..3; other values apply none
    BreakpointTable envelope; // table 1: spectral envelope over [0, 1)
};

// --- Curve oscillators and envelope-shaped transforms --------------------------------------

struct CurveOsc {          // OP_CURVE_OSC_LINEAR, _STEP, _SMOOTH and _BLUR
    double duration;       // s
    double amplitude;
    double blur_width;     // only the blurred lookup reads it
    uint8_t note;          // note number
    BreakpointTable cycle; // table 1: one cycle of the wave over phases [0, 1)
};

struct GainEnvelope {     // OP_GAIN_ENVELOPE
    double decades;       // gain 10^(decades - 1): 1 leaves the level
    BreakpointTable shape;  // table 1, across the sample
};

struct SweptFilter {           // OP_SWEPT_FILTER
    uint8_t highpass;          // 0 lowpass, otherwise highpass
    BreakpointTable cutoff;    // table 1: the cut-off is value^4 of Nyquist, across the sample
    BreakpointTable resonance; // table 2
};

struct SpeedEnvelope {     // OP_SPEED_ENVELOPE
    double speed_amount;   // the read position moves by 1 + speed_amount * table 1 per sample
    BreakpointTable speed; // table 1, across the sample
};

// --- Slot edits ----------------------------------------------------------------------------

struct Crop {         // OP_CROP
    int32_t first;    // first sample kept
    int32_t last;     // last sample kept
};

// --- Band compressor and band shaper -------------------------------------------------------

struct BandCompressor {           // OP_BAND_COMPRESSOR
    double envelope_scale;        // the envelope falls towards this times |band|
    double release_knob;          // 1 holds the peak
    double upper_knob;            // lowpass cut-off knob of the band
    double lower_knob;            // highpass cut-off knob of the band
    double gain;                  // output gain
    BreakpointTable level_curve;  // table 1: envelope level -> band level (six-curve log scale)
};

struct BandShaper {                  // OP_BAND_SHAPER
    double upper_knob;
    double lower_knob;
    double gain;
    BreakpointTable transfer_curve;  // table 1: band magnitude -> shaped magnitude (log, odd)
};

// --- Curve resonator -----------------------------------------------------------------------

struct CurveResonator {            // OP_CURVE_RESONATOR
    double damping_knob;           // damping strength curve_exp9
    double stiffness_knob;         // spring 0.09 curve_exp9
    BreakpointTable force_curve;   // table 3: restoring force against position (log scales)
    BreakpointTable damping_curve; // table 2: damping against velocity
    BreakpointTable input_curve;   // table 1: transfer curve of the input
};

// --- Ensemble and flanger ------------------------------------------------------------------

struct Ensemble {         // OP_ENSEMBLE
    double depth_ms;      // delay modulation depth
    double spacing_ms;    // delay step between voices
    double level_wander;  // 0..1
    double wander_range;  // >= 0.2: walk bounds 100x and 5x this
    double feedback;
    double wet;
    uint8_t voices;       // 1..6
};

struct Flanger {         // OP_FLANGER
    double rate_hz;      // sweep rate
    double delay_a_ms;   // delay at one end of the sweep
    double delay_b_ms;   // delay at the other end
    double feedback;
    double wet;          // the mix is 1 - wet / 2 dry, wet / 2 delayed
};

// --- Comb reverb and ring reverb -----------------------------------------------------------

struct CombReverb {               // OP_COMB_REVERB
    double size_a_ms;             // comb sizes: 37.1x and 44.1x these, in samples
    double size_b_ms;
    double size_c_ms;
    double decay_ms;              // each comb falls by e^-6 over this time
    double predelay_ms;
    double high_cut;              // lowpass at high_cut^5 of Nyquist
    double low_cut;               // highpass at low_cut^5 of Nyquist
    double predelay_feedback_ms;  // added to half the decay in the pre-delay's feedback
    double wet;
};

struct RingReverb {     // OP_RING_REVERB
    double shape_a;     // ring delay shape
    double shape_b;
    double shape_c;
    double feedback;    // ring feedback
    double size;        // every delay scales with it (samples)
    double wet;         // 0 dry .. 1 wet
    uint8_t sign_mode;  // 1: first taps get feedback - 1, otherwise 1 - feedback
};
// clang-format on

// What one op has read. std::monostate: a kind without values (OP_REVERSE, OP_INVERT,
// OP_NORMALISE, OP_FREE) or a code that is no kind.
using OpParams =
    std::variant<std::monostate, NoiseTone, ShapedOsc, Sequence, SlotCopy, SlotMix, Equalizer,
                 CrossModulate, Granulate, HarmonicOsc, CurveOsc, GainEnvelope, SweptFilter,
                 SpeedEnvelope, Crop, BandCompressor, BandShaper, CurveResonator, Ensemble, Flanger,
                 CombReverb, RingReverb>;

// --- Where each value sits -----------------------------------------------------------------
// Each op_fields(s, p) names p's values in stream order to s, which either reads them (p
// writable) or writes them (p const). Every value comes as a Field: its name (the member's, as
// the patch text spells it) and a reference to it.
//   s.floats(f...)   the op's next floats P..      s.bytes(f...)    its next bytes B..
//   s.slots(f...)    its next bytes, each a bank slot
//   s.unused_byte()  a byte without effect (0)     s.count(table)   a byte: the table's points
//   s.points(table)  the table's points            s.events(events, n)  n note events
//   s.ints(f...)     the next ints

// One value of an op's parameters and its name; `index` numbers the entries of an array member
// (weight 0..7, band 0..9), -1 for a single value.
template <class T>
struct Field {
    const char* name;
    T& value;
    int index = -1;
};
template <class T>
Field(const char*, T&) -> Field<T>;
template <class T>
Field(const char*, T&, int) -> Field<T>;

// The Field of member `m` of the parameters `p`, named as the member is.
#define OP_FIELD(m) \
    Field { #m, p.m }

template <class P, class T>
concept FieldsOf = std::same_as<std::remove_const_t<P>, T>;

template <class S, FieldsOf<std::monostate> P>
void op_fields(S&, P&) {}

template <class S, FieldsOf<NoiseTone> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(duration), OP_FIELD(frequency), OP_FIELD(tone_decay), OP_FIELD(tone_fall),
             OP_FIELD(tone_sustain), OP_FIELD(filter_attack), OP_FIELD(filter_fall_root),
             OP_FIELD(lowpass_knob), OP_FIELD(highpass_knob), OP_FIELD(lowpass_env_amount),
             OP_FIELD(highpass_env_amount), OP_FIELD(resonance), OP_FIELD(noise_level),
             OP_FIELD(sine_level));
    s.bytes(OP_FIELD(sine_multiplier), OP_FIELD(noise_multiplier), OP_FIELD(sine_routing),
            OP_FIELD(filter_order));
}

template <class S, FieldsOf<ShapedOsc> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(duration), OP_FIELD(skew), OP_FIELD(shape), OP_FIELD(level));
    s.bytes(OP_FIELD(note));
}

template <class S, FieldsOf<Sequence> P>
void op_fields(S& s, P& p) {
    s.bytes(OP_FIELD(channels), OP_FIELD(rows), OP_FIELD(ticks_per_row));
    s.events(OP_FIELD(events), static_cast<size_t>(p.rows) * p.channels);
    s.ints(OP_FIELD(tempo));
}

template <class S, FieldsOf<SlotCopy> P>
void op_fields(S& s, P& p) {
    s.slots(OP_FIELD(source));
}

template <class S, FieldsOf<SlotMix> P>
void op_fields(S& s, P& p) {
    for (int k = 0; k < 8; ++k) s.floats(Field{"weight", p.weight[k], k});
    for (int k = 0; k < 8; ++k) s.slots(Field{"source", p.source[k], k});
}

template <class S, FieldsOf<Equalizer> P>
void op_fields(S& s, P& p) {
    for (int k = 0; k < 10; ++k) s.floats(Field{"band", p.band[k], k});
}

template <class S, FieldsOf<CrossModulate> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(depth), OP_FIELD(depth_env_amount), OP_FIELD(ring_amount),
             OP_FIELD(ring_env_amount), OP_FIELD(attack_ms), OP_FIELD(decay_ms), OP_FIELD(sustain),
             OP_FIELD(fall), OP_FIELD(level_env_amount), OP_FIELD(level));
    s.slots(OP_FIELD(modulator));
}

template <class S, FieldsOf<Granulate> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(duration), OP_FIELD(attack_ms.lo), OP_FIELD(attack_ms.hi),
             OP_FIELD(decay_ms.lo), OP_FIELD(decay_ms.hi), OP_FIELD(speed_exponent.lo),
             OP_FIELD(speed_exponent.hi), OP_FIELD(glide_exponent.lo), OP_FIELD(glide_exponent.hi),
             OP_FIELD(interval_ms.lo), OP_FIELD(interval_ms.hi), OP_FIELD(level.lo),
             OP_FIELD(level.hi), OP_FIELD(scan), OP_FIELD(output_level));
}

template <class S, FieldsOf<HarmonicOsc> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(duration), OP_FIELD(amplitude), OP_FIELD(phase_step), OP_FIELD(random_share),
             OP_FIELD(ripple_depth), OP_FIELD(ripple_rate), OP_FIELD(ripple_offset));
    s.bytes(OP_FIELD(note));
    s.count(OP_FIELD(envelope));
    s.bytes(OP_FIELD(roll_off));
    s.points(OP_FIELD(envelope));
}

template <class S, FieldsOf<CurveOsc> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(duration), OP_FIELD(amplitude), OP_FIELD(blur_width));
    s.bytes(OP_FIELD(note));
    s.count(OP_FIELD(cycle));
    s.points(OP_FIELD(cycle));
}

template <class S, FieldsOf<GainEnvelope> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(decades));
    s.unused_byte();
    s.count(OP_FIELD(shape));
    s.points(OP_FIELD(shape));
}

template <class S, FieldsOf<SweptFilter> P>
void op_fields(S& s, P& p) {
    s.bytes(OP_FIELD(highpass));
    s.count(OP_FIELD(cutoff));
    s.count(OP_FIELD(resonance));
    s.points(OP_FIELD(resonance));  // table 2 before table 1
    s.points(OP_FIELD(cutoff));
}

template <class S, FieldsOf<SpeedEnvelope> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(speed_amount));
    s.unused_byte();
    s.count(OP_FIELD(speed));
    s.points(OP_FIELD(speed));
}

template <class S, FieldsOf<Crop> P>
void op_fields(S& s, P& p) {
    s.ints(OP_FIELD(first), OP_FIELD(last));
}

template <class S, FieldsOf<BandCompressor> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(envelope_scale), OP_FIELD(release_knob), OP_FIELD(upper_knob),
             OP_FIELD(lower_knob), OP_FIELD(gain));
    s.unused_byte();
    s.count(OP_FIELD(level_curve));
    s.points(OP_FIELD(level_curve));
}

template <class S, FieldsOf<BandShaper> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(upper_knob), OP_FIELD(lower_knob), OP_FIELD(gain));
    s.unused_byte();
    s.count(OP_FIELD(transfer_curve));
    s.points(OP_FIELD(transfer_curve));
}

template <class S, FieldsOf<CurveResonator> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(damping_knob), OP_FIELD(stiffness_knob));
    s.unused_byte();
    s.count(OP_FIELD(input_curve));  // B1 table 1, B2 table 2, B3 table 3
    s.count(OP_FIELD(damping_curve));
    s.count(OP_FIELD(force_curve));
    s.points(OP_FIELD(force_curve));  // tables 3, 2, 1
    s.points(OP_FIELD(damping_curve));
    s.points(OP_FIELD(input_curve));
}

template <class S, FieldsOf<Ensemble> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(depth_ms), OP_FIELD(spacing_ms), OP_FIELD(level_wander),
             OP_FIELD(wander_range), OP_FIELD(feedback), OP_FIELD(wet));
    s.bytes(OP_FIELD(voices));
}

template <class S, FieldsOf<Flanger> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(rate_hz), OP_FIELD(delay_a_ms), OP_FIELD(delay_b_ms), OP_FIELD(feedback),
             OP_FIELD(wet));
}

template <class S, FieldsOf<CombReverb> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(size_a_ms), OP_FIELD(size_b_ms), OP_FIELD(size_c_ms), OP_FIELD(decay_ms),
             OP_FIELD(predelay_ms), OP_FIELD(high_cut), OP_FIELD(low_cut),
             OP_FIELD(predelay_feedback_ms), OP_FIELD(wet));
}

template <class S, FieldsOf<RingReverb> P>
void op_fields(S& s, P& p) {
    s.floats(OP_FIELD(shape_a), OP_FIELD(shape_b), OP_FIELD(shape_c), OP_FIELD(feedback),
             OP_FIELD(size), OP_FIELD(wet));
    s.bytes(OP_FIELD(sign_mode));
}
