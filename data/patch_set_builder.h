// Writes patch sets from readable, named parameters: one function per op kind, each appending the
// op's code and slot and its floats, bytes, tables, note events and ints to the streams in exactly
// the order the render core reads them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string_view>
#include <vector>

#include "synth/patch_set.h"

struct Point {
    float x;  // position, 0..1 across the op (or across one cycle)
    float y;  // value
};
using Table = std::vector<Point>;

// --- Parameters of each op kind, in stream order --------------------------------------------

struct NoiseTone {
    float duration;            // s
    float frequency;           // Hz of the sine at full tone envelope
    float tone_decay;          // s, tone envelope falls from 1 to tone_sustain
    float tone_fall;           // factor per 10000 samples after the decay
    float tone_sustain;        // level at the end of the decay
    float filter_attack;       // s, filter envelope rise
    float filter_fall_root;    // its square is the fall per 10000 samples after the attack
    float lowpass_knob;        // cut-off knob (curve_exp6)
    float highpass_knob;
    float lowpass_env_amount;  // envelope's reach on the lowpass cut-off
    float highpass_env_amount;
    float resonance;           // 0..<1, every filter of the op
    float noise_level;
    float sine_level;
    uint8_t sine_multiplier;   // 0 or 1
    uint8_t noise_multiplier;  // 0 or 1
    uint8_t sine_routing;      // 1: the sine runs through the filters, 0: added after them
    uint8_t filter_order;      // 0: filters run twice (4 poles), otherwise once
};

struct ShapedOsc {  // OP_SHAPED_SINE and OP_SHAPED_NOISE
    float duration;  // s
    float skew;      // 0.5 linear phase; above bends towards p^6, below the mirrored power
    float shape;     // 0.5 plain; below adds the fifth power, above rounds towards a square
    float level;
    uint8_t note;    // note number (57 = 440 Hz); ignored by the noise
};

struct CurveResonator {
    float damping_knob;    // curve_exp9
    float stiffness_knob;  // spring 0.09 * curve_exp9
    Table force_curve;     // table 3: restoring force against position (log scales)
    Table damping_curve;   // table 2: damping against velocity
    Table input_curve;     // table 1: transfer curve of the input
};

struct RingReverb {
    float shape_a;   // P0, ring delay shape
    float shape_b;   // P1
    float shape_c;   // P2
    float feedback;  // ring feedback
    float size;      // every delay scales with it (samples)
    float wet;       // 0 dry .. 1 wet
    uint8_t sign_mode;  // 1: first taps get feedback - 1, otherwise 1 - feedback
};

struct BandCompressor {
    float envelope_scale;  // P0
    float release_knob;    // P1, 1 holds the peak
    float upper_knob;      // lowpass cut-off knob of the band
    float lower_knob;      // highpass cut-off knob of the band
    float gain;            // output gain
    Table level_curve;     // envelope level -> band level (six-curve log scale)
};

struct BandShaper {
    float upper_knob;
    float lower_knob;
    float gain;
    Table transfer_curve;  // band magnitude -> shaped magnitude (log scale, odd)
};

struct Ensemble {
    float depth_ms;      // delay modulation depth
    float spacing_ms;    // delay step between voices
    float level_wander;  // 0..1
    float wander_range;  // >= 0.2: walk bounds 100x and 5x this
    float feedback;
    float wet;
    uint8_t voices;      // 1..6
};

struct CombReverb {
    float size_a_ms;     // comb sizes: 37.1x and 44.1x these, in samples
    float size_b_ms;
    float size_c_ms;
    float decay_ms;      // each comb falls by e^-6 over this time
    float predelay_ms;
    float high_cut;      // lowpass at high_cut^5 of Nyquist
    float low_cut;       // highpass at low_cut^5 of Nyquist
    float predelay_feedback_ms;  // added to half the decay in the pre-delay's feedback
    float wet;
};

struct Equalizer {
    float band[10];  // gains of bands 0 (lowest) to 9; 200 is unity, one unit 0.2 dB, 0 removes
};

struct SweptFilter {
    uint8_t highpass;   // 0 lowpass, otherwise highpass
    Table cutoff;       // table 1: cut-off is value^4 of Nyquist, across the sample
    Table resonance;    // table 2
};

struct GainEnvelope {
    float decades;  // gain 10^(decades - 1): 1 leaves the level
    Table shape;    // table 1, across the sample
};

// One note event of a sequence, as (note, slot, volume): note 48 plays the slot at its own speed,
// volume 1 is silence and 100 full (0 keeps the level).
struct Event {
    int8_t note = 0;
    int8_t slot = 0;
    int8_t volume = 0;
};

class PatchSetBuilder {
public:
    void noise_tone(uint8_t slot, const NoiseTone& p);
    void shaped_sine(uint8_t code, uint8_t slot, const ShapedOsc& p);
    void shaped_noise(uint8_t slot, const ShapedOsc& p);
    void curve_resonator(uint8_t slot, const CurveResonator& p);
    void ring_reverb(uint8_t slot, const RingReverb& p);
    void band_compressor(uint8_t slot, const BandCompressor& p);
    void band_shaper(uint8_t slot, const BandShaper& p);
    void ensemble(uint8_t slot, const Ensemble& p);
    void comb_reverb(uint8_t slot, const CombReverb& p);
    void equalizer(uint8_t slot, const Equalizer& p);
    void swept_filter(uint8_t slot, const SweptFilter& p);
    void gain_envelope(uint8_t slot, const GainEnvelope& p);
    void copy(uint8_t slot, uint8_t source);
    // Rows of `channels` events each, as text; see parse_sequence_rows.
    void sequence(uint8_t slot, int channels, int ticks_per_row, int tempo,
                  std::initializer_list<std::string_view> rows);
    void trailing_int(int32_t value) { data_.ints.push_back(value); }

    PatchSetData take() { return std::move(data_); }

private:
    void op(uint8_t code, uint8_t slot);
    void floats(std::initializer_list<float> values);
    void bytes(std::initializer_list<uint8_t> values);
    void table(const Table& t);
    PatchSetData data_;
};

// Parses one row of sequence events: `channels` cells separated by '|', each "NNN S VV" with a
// note name (C-4 is note 48, C#4 49, ... ; "---" no note), a slot number ('.' for none) and a
// volume 1..100 ("..": no change). Returns false for a malformed row.
bool parse_sequence_row(std::string_view row, int channels, std::vector<Event>& events);
