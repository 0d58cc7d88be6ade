#include "data/patch_set_builder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

void PatchSetBuilder::op(uint8_t code, uint8_t slot) {
    data_.ops.push_back(code);
    data_.slots.push_back(slot);
}

void PatchSetBuilder::floats(std::initializer_list<float> values) {
    data_.floats.insert(data_.floats.end(), values);
}

void PatchSetBuilder::bytes(std::initializer_list<uint8_t> values) {
    data_.bytes.insert(data_.bytes.end(), values);
}

void PatchSetBuilder::table(const Table& t) {
    for (const Point& point : t) floats({point.x, point.y});
}

namespace {
uint8_t point_count(const Table& t) { return static_cast<uint8_t>(t.size()); }
}  // namespace

void PatchSetBuilder::noise_tone(uint8_t slot, const NoiseTone& p) {
    op(OP_NOISE_TONE, slot);
    floats({p.duration, p.frequency, p.tone_decay, p.tone_fall, p.tone_sustain, p.filter_attack,
            p.filter_fall_root, p.lowpass_knob, p.highpass_knob, p.lowpass_env_amount,
            p.highpass_env_amount, p.resonance, p.noise_level, p.sine_level});
    bytes({p.sine_multiplier, p.noise_multiplier, p.sine_routing, p.filter_order});
}

void PatchSetBuilder::shaped_sine(uint8_t code, uint8_t slot, const ShapedOsc& p) {
    op(code, slot);
    floats({p.duration, p.skew, p.shape, p.level});
    bytes({p.note});
}

void PatchSetBuilder::shaped_noise(uint8_t slot, const ShapedOsc& p) {
    op(OP_SHAPED_NOISE, slot);
    floats({p.duration, p.skew, p.shape, p.level});
    bytes({p.note});
}

void PatchSetBuilder::curve_resonator(uint8_t slot, const CurveResonator& p) {
    op(OP_CURVE_RESONATOR, slot);
    floats({p.damping_knob, p.stiffness_knob});
    bytes({0, point_count(p.input_curve), point_count(p.damping_curve), point_count(p.force_curve)});
    table(p.force_curve);
    table(p.damping_curve);
    table(p.input_curve);
}

void PatchSetBuilder::ring_reverb(uint8_t slot, const RingReverb& p) {
    op(OP_RING_REVERB, slot);
    floats({p.shape_a, p.shape_b, p.shape_c, p.feedback, p.size, p.wet});
    bytes({p.sign_mode});
}

void PatchSetBuilder::band_compressor(uint8_t slot, const BandCompressor& p) {
    op(OP_BAND_COMPRESSOR, slot);
    floats({p.envelope_scale, p.release_knob, p.upper_knob, p.lower_knob, p.gain});
    bytes({0, point_count(p.level_curve)});
    table(p.level_curve);
}

void PatchSetBuilder::band_shaper(uint8_t slot, const BandShaper& p) {
    op(OP_BAND_SHAPER, slot);
    floats({p.upper_knob, p.lower_knob, p.gain});
    bytes({0, point_count(p.transfer_curve)});
    table(p.transfer_curve);
}

void PatchSetBuilder::ensemble(uint8_t slot, const Ensemble& p) {
    op(OP_ENSEMBLE, slot);
    floats({p.depth_ms, p.spacing_ms, p.level_wander, p.wander_range, p.feedback, p.wet});
    bytes({p.voices});
}

void PatchSetBuilder::comb_reverb(uint8_t slot, const CombReverb& p) {
    op(OP_COMB_REVERB, slot);
    floats({p.size_a_ms, p.size_b_ms, p.size_c_ms, p.decay_ms, p.predelay_ms, p.high_cut,
            p.low_cut, p.predelay_feedback_ms, p.wet});
}

void PatchSetBuilder::equalizer(uint8_t slot, const Equalizer& p) {
    op(OP_EQUALIZER, slot);
    for (float gain : p.band) data_.floats.push_back(gain);
}

void PatchSetBuilder::swept_filter(uint8_t slot, const SweptFilter& p) {
    op(OP_SWEPT_FILTER, slot);
    bytes({p.highpass, point_count(p.cutoff), point_count(p.resonance)});
    table(p.resonance);
    table(p.cutoff);
}

void PatchSetBuilder::gain_envelope(uint8_t slot, const GainEnvelope& p) {
    op(OP_GAIN_ENVELOPE, slot);
    floats({p.decades});
    bytes({0, point_count(p.shape)});
    table(p.shape);
}

void PatchSetBuilder::copy(uint8_t slot, uint8_t source) {
    op(OP_COPY, slot);
    bytes({source});
}

void PatchSetBuilder::sequence(uint8_t slot, int channels, int ticks_per_row, int tempo,
                               std::initializer_list<std::string_view> rows) {
    op(OP_SEQUENCE, slot);
    bytes({static_cast<uint8_t>(channels), static_cast<uint8_t>(rows.size()),
           static_cast<uint8_t>(ticks_per_row)});
    std::vector<Event> events;
    int row_number = 0;
    for (std::string_view row : rows) {
        if (!parse_sequence_row(row, channels, events)) {
            // Built-in data is fixed at build time; a test parses every row, so this is a bug.
            std::fprintf(stderr, "zoramel: malformed sequence row %d: %.*s\n", row_number,
                         static_cast<int>(row.size()), row.data());
            std::abort();
        }
        for (const Event& e : events)
            bytes({static_cast<uint8_t>(e.note), static_cast<uint8_t>(e.slot),
                   static_cast<uint8_t>(e.volume), 0, 0});
        ++row_number;
    }
    data_.ints.push_back(tempo);
}

namespace {

void skip_spaces(std::string_view& s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
}

bool take_word(std::string_view& s, std::string_view& word) {
    skip_spaces(s);
    size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '|') ++n;
    if (n == 0) return false;
    word = s.substr(0, n);
    s.remove_prefix(n);
    return true;
}

// "C-4" -> 48, "C#4" -> 49, "---" -> 0.
bool parse_note(std::string_view w, int8_t& note) {
    if (w == "---") {
        note = 0;
        return true;
    }
    static constexpr char NAMES[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (w.size() != 3 || !std::isdigit(static_cast<unsigned char>(w[2]))) return false;
    for (int k = 0; k < 12; ++k) {
        if (w[0] == NAMES[2 * k] && w[1] == NAMES[2 * k + 1]) {
            const int value = (w[2] - '0') * 12 + k;
            if (value <= 0 || value > 127) return false;
            note = static_cast<int8_t>(value);
            return true;
        }
    }
    return false;
}

bool parse_number(std::string_view w, int lo, int hi, std::string_view none, int8_t& out) {
    if (w == none) {
        out = 0;
        return true;
    }
    int value = 0;
    for (char c : w) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
        if (value > hi) return false;
    }
    if (value < lo) return false;
    out = static_cast<int8_t>(value);
    return true;
}

}  // namespace

bool parse_sequence_row(std::string_view row, int channels, std::vector<Event>& events) {
    events.assign(static_cast<size_t>(channels), Event{});
    for (int c = 0; c < channels; ++c) {
        std::string_view note, slot, volume;
        if (!take_word(row, note) || !take_word(row, slot) || !take_word(row, volume)) return false;
        Event& e = events[c];
        if (!parse_note(note, e.note) || !parse_number(slot, 0, 19, ".", e.slot) ||
            !parse_number(volume, 1, 100, "..", e.volume))
            return false;
        skip_spaces(row);
        if (c + 1 < channels) {
            if (row.empty() || row.front() != '|') return false;
            row.remove_prefix(1);
        }
    }
    skip_spaces(row);
    return row.empty();
}
