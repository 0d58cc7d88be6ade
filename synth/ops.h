// SPDX-License-Identifier: MIT
// The op kinds' rules. Each kind has a per-sample step (out = step(run, i, x), x being the target
// slot's sample i for codes with INPUT_BIT and 0 otherwise), or renders the whole op at once (the
// equaliser), and, where it needs one, a set-up that runs once after the per-op reset and the
// length (run.len) and before the first sample. Each reads its parameters as its kind's struct
// (op_params.h). The table of kinds is op_kinds.cpp.
//
// A family that keeps more than the four state doubles for the op declares its record here; its
// set-up starts the record afresh in the op's working storage (start_work) and its rules read it
// there (work_of). OpWork, at the end, has room for the largest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "synth/op_data.h"

// Noise and tone generators
double step_noise_tone(OpRun& run, int32_t i, double x);
double step_shaped_noise(OpRun& run, int32_t i, double x);
double step_shaped_sine(OpRun& run, int32_t i, double x);

// Note sequences, slot copy and slot mix
inline constexpr int SEQUENCE_CHANNELS = 16;
struct SequenceChannel {
    bool active;
    int slot;
    double note;
    double start_volume;  // level at the start of the current row
    double end_volume;    // level at its end
};
// The channels' read positions live in the engine's phase block.
struct SequenceWork {
    SequenceChannel channels[SEQUENCE_CHANNELS];
    int32_t current_row;
    double samples_per_row;
    double channel_speed[SEQUENCE_CHANNELS];  // read-position step per sample, 2^((note - 48) / 12)
};
double sequence_samples_per_row(const Sequence& s);  // (ticks * 2646000) / (tempo * 4 * 6)
void setup_sequence(OpRun& run);
double step_sequence(OpRun& run, int32_t i, double x);
double step_copy(OpRun& run, int32_t i, double x);
double step_mix(OpRun& run, int32_t i, double x);

// Equaliser, cross-modulation and granulation
inline constexpr int EQ_TAPS = 257;
struct EqualizerWork {
    double taps[EQ_TAPS];  // H[0..256]: output i takes target[i - 128 + n] * H[n]
};
void setup_equalizer(OpRun& run);
// The plain rule of one output before the clamp to [-1, 1]: the sum over the taps n = 0..256
// that fall inside the slot of source[i - 128 + n] * taps[n], added from tap 0 up.
double equalizer_sum(const std::vector<double>& source, const double* taps, int32_t i);
// All LEN samples of the equaliser into out: clamp(equalizer_sum) of the target at every
// position, to the bit, away from the slot's ends sixteen outputs at a time (in AVX2 where the
// CPU has it, equalizer_has_avx2). Advances delay_write_pos as LEN per-sample steps would.
void render_equalizer(OpRun& run, double* out);
// The same with the sixteen-output blocks' copy chosen by the caller; `avx2` only where
// equalizer_has_avx2().
void render_equalizer_on(OpRun& run, double* out, bool avx2);
bool equalizer_has_avx2();
double step_cross_modulate(OpRun& run, int32_t i, double x);
inline constexpr int GRAIN_VOICES = 6;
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
struct GranulateWork {
    GrainVoice grains[GRAIN_VOICES];
    int32_t countdown;  // samples until the next grain starts
};
void setup_granulate(OpRun& run);
double step_granulate(OpRun& run, int32_t i, double x);

// Harmonic table synthesis
inline constexpr int HARMONICS = 63;
inline constexpr int HARMONIC_TABLE_SIZE = 128;
// (cos, sin) coefficient pairs 1..63 (index 0 unused) and one 128-point cycle.
struct HarmonicWork {
    double cos_coefficients[HARMONICS + 1];
    double sin_coefficients[HARMONICS + 1];
    double table[HARMONIC_TABLE_SIZE];
};
void build_harmonic_table(const double* cos_coefficients, const double* sin_coefficients,
                          double* table);
void setup_harmonic_osc(OpRun& run);
double step_harmonic_osc(OpRun& run, int32_t i, double x);

// Curve oscillators and envelope-shaped transforms
double step_curve_osc(OpRun& run, int32_t i, double x);  // 0x8A..0x8D, by code
double step_gain_envelope(OpRun& run, int32_t i, double x);
double step_swept_filter(OpRun& run, int32_t i, double x);
double step_speed_envelope(OpRun& run, int32_t i, double x);

// Slot edits
double step_reverse(OpRun& run, int32_t i, double x);
double step_crop(OpRun& run, int32_t i, double x);
double step_invert(OpRun& run, int32_t i, double x);
void setup_normalise(OpRun& run);  // the gain, from the target's peak over LEN samples
double step_normalise(OpRun& run, int32_t i, double x);

// Band compressor and band shaper
struct BandWork {
    double upper_cutoff;  // the cut-offs of the band's two edges
    double lower_cutoff;
    double release;  // the compressor's release factor d
};
void setup_band_compressor(OpRun& run);
void setup_band_shaper(OpRun& run);
double step_band_compressor(OpRun& run, int32_t i, double x);
double step_band_shaper(OpRun& run, int32_t i, double x);

// Curve resonator
double step_curve_resonator(OpRun& run, int32_t i, double x);

// Ensemble and flanger
inline constexpr int ENSEMBLE_SINE_TABLE = 1024;
inline constexpr int ENSEMBLE_LEVEL_TABLE = 64;  // level-walk positions 0..63 tabled
inline constexpr int ENSEMBLE_VOICE_SLOTS = 16;  // room for the ensemble's voices
struct EnsembleWork {
    // sin(2 pi w / M) for each position w of a delay walk on its circle of M steps, when
    // M <= ENSEMBLE_SINE_TABLE
    double sine[ENSEMBLE_SINE_TABLE];
    // Each voice's tap gain 1 - W + 1.5 W v / Q (W the level wander) for the level-walk
    // positions v, when Q < ENSEMBLE_LEVEL_TABLE
    double level[ENSEMBLE_LEVEL_TABLE];
    // Each voice's fixed part of its delay, and the scale of the wander, both samples
    double base_delay[ENSEMBLE_VOICE_SLOTS];
    double delay_scale;
};
void setup_ensemble(OpRun& run);
double step_ensemble(OpRun& run, int32_t i, double x);
double step_flanger(OpRun& run, int32_t i, double x);

// Comb reverb and ring reverb; the ring reverb stores its stages after delay_write_pos advances.
inline constexpr int COMB_REVERB_COMBS = 6;
struct CombReverbWork {
    double predelay_gain;  // the pre-delay's feedback gain
    double low_cut;        // the input filters' cut-offs
    double high_cut;
    double size[COMB_REVERB_COMBS];    // each comb's delay D, samples
    double cutoff[COMB_REVERB_COMBS];  // its wander's smoothing cut-off R / (D 22050)
};
inline constexpr int RING_REVERB_STAGES = 5;
struct RingReverbWork {
    double
        stage[RING_REVERB_STAGES];  // the stage outputs, stored after the write position advances
    // The two ring taps and the input tap of each stage (samples), fixed for the op
    double first_delay[RING_REVERB_STAGES];
    double second_delay[RING_REVERB_STAGES];
    double input_delay[RING_REVERB_STAGES];
};
void setup_comb_reverb(OpRun& run);
double step_comb_reverb(OpRun& run, int32_t i, double x);
// All LEN samples of the comb reverb, the same values as step_comb_reverb gives one by one, with
// its modulation on up to engine.helper_threads helper threads (six at most, one comb each).
// Advances delay_write_pos.
void render_comb_reverb(OpRun& run, double* out);
void setup_ring_reverb(OpRun& run);
double step_ring_reverb(OpRun& run, int32_t i, double x);
void store_ring_reverb(OpRun& run, double x);

// Working storage of one op, with room for the largest family's record.
struct OpWork {
    alignas(std::max_align_t) std::byte bytes[std::max(
        {sizeof(SequenceWork), sizeof(EqualizerWork), sizeof(GranulateWork), sizeof(HarmonicWork),
         sizeof(BandWork), sizeof(EnsembleWork), sizeof(CombReverbWork), sizeof(RingReverbWork)})];
};

// Starts a family's record afresh (all zero) in the op's working storage, for its set-up.
template <class W>
W& start_work(OpWork& work) {
    static_assert(sizeof(W) <= sizeof(OpWork::bytes) && alignof(W) <= alignof(std::max_align_t));
    static_assert(std::is_trivially_destructible_v<W>);
    return *::new (static_cast<void*>(work.bytes)) W{};
}

// The record that the family's set-up started.
template <class W>
W& work_of(OpWork& work) {
    return *std::launder(reinterpret_cast<W*>(work.bytes));
}
template <class W>
const W& work_of(const OpWork& work) {
    return *std::launder(reinterpret_cast<const W*>(work.bytes));
}
