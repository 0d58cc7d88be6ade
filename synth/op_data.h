// What one op reads from its patch set, and the running state it renders with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "synth/curves.h"
#include "synth/op_params.h"
#include "synth/patch_set.h"

struct EngineState;
struct SampleBank;

inline constexpr int SEQUENCE_CHANNELS = 16;
inline constexpr int GRAIN_VOICES = 6;
inline constexpr int EQ_TAPS = 257;
inline constexpr int HARMONICS = 63;
inline constexpr int HARMONIC_TABLE_SIZE = 128;
inline constexpr int ENSEMBLE_SINE_TABLE = 1024;
inline constexpr int ENSEMBLE_LEVEL_TABLE = 64;  // level-walk positions 0..63 tabled
inline constexpr int ENSEMBLE_VOICE_SLOTS = 16;  // room for the ensemble's voices

// Read positions of the three streams during one render call.
struct StreamCursor {
    size_t floats = 0;
    size_t ints = 0;
    size_t bytes = 0;
};

// One op as read from its patch set: its code, its target slot and its kind's parameters.
struct OpData {
    uint8_t code = 0;
    uint8_t target = 0;
    OpParams params;
};

// Reads op n of `set` at `cursor` into `op`, advancing the cursor by exactly what the code reads.
// Values past the end of a stream read as 0, and the cursor then lies past that end.
void read_op(const PatchSet& set, int n, StreamCursor& cursor, OpData& op);

// The op's parameters as the struct of its kind (op_kind(code)); another struct is a programming
// error and throws std::bad_variant_access.
template <class P>
const P& params_of(const OpData& op) {
    return std::get<P>(op.params);
}

struct SequenceChannel {
    bool active;
    int slot;
    double note;
    double start_volume;  // level at the start of the current row
    double end_volume;    // level at its end
};

struct GrainVoice {
    bool active;
    double level;
    double attack;  // ms
    double decay;   // ms
    double speed;
    double glide;
    double total;      // grain length in samples
    double remaining;  // samples
    double start;      // source position
};

// Working storage of the op kinds that need more than the four state doubles.
struct OpWork {
    // OP_SEQUENCE; the channel read positions live in the engine's phase block.
    SequenceChannel channels[SEQUENCE_CHANNELS];
    int32_t current_row;
    double samples_per_row;
    double channel_speed[SEQUENCE_CHANNELS];  // read-position step per sample, 2^((note - 48) / 12)
    // OP_EQUALIZER
    double taps[EQ_TAPS];
    // OP_GRANULATE
    GrainVoice grains[GRAIN_VOICES];
    int32_t countdown;
    // OP_HARMONIC_OSC: (cos, sin) coefficient pairs 1..63 and one 128-point cycle
    double harmonic_cos[HARMONICS + 1];
    double harmonic_sin[HARMONICS + 1];
    double harmonic_table[HARMONIC_TABLE_SIZE];
    // OP_RING_REVERB: the five stage outputs stored after the write position advances, and the
    // two ring taps and the input tap of each stage (samples), fixed for the op
    double ring_stage[5];
    double ring_first_delay[5];
    double ring_second_delay[5];
    double ring_input_delay[5];
    // OP_BAND_COMPRESSOR and OP_BAND_SHAPER: the cut-offs of the band's two edges; the
    // compressor's release factor d
    double band_upper_cutoff;
    double band_lower_cutoff;
    double band_release;
    // OP_COMB_REVERB: the pre-delay's feedback gain and the input filters' cut-offs
    double comb_predelay_gain;
    double comb_low_cut;
    double comb_high_cut;
    double comb_size[6];    // each comb's delay D, samples
    double comb_cutoff[6];  // its wander's smoothing cut-off R / (D 22050)
    // OP_ENSEMBLE: sin(2 pi w / M) for each position w of a delay walk on its circle of M steps,
    // when M <= ENSEMBLE_SINE_TABLE
    double ensemble_sine[ENSEMBLE_SINE_TABLE];
    // OP_ENSEMBLE: each voice's tap gain 1 - W + 1.5 W v / Q (W the level wander) for the
    // level-walk positions v, when Q < ENSEMBLE_LEVEL_TABLE; each voice's fixed part of its
    // delay, and the scale of the wander, both samples
    double ensemble_level[ENSEMBLE_LEVEL_TABLE];
    double ensemble_base_delay[ENSEMBLE_VOICE_SLOTS];
    double ensemble_delay_scale;
};

// Everything an op kind's rule sees while it renders.
struct OpRun {
    const OpData& op;
    EngineState& engine;
    const SampleBank& bank;
    OpWork& work;
    int32_t len = 0;       // LEN, from the length rules
    double state[4] = {};  // per-op state doubles, 0 at op start
};
