// The op kinds' rules. Each kind has a per-sample step (out = step(run, i, x), x being the target
// slot's sample i for codes with INPUT_BIT and 0 otherwise), or renders the whole op at once (the
// equaliser), and, where it needs one, a set-up that
// runs once after the per-op reset and the length (run.len) and before the first sample. Each
// reads its parameters as its kind's struct (op_params.h). The table of kinds is op_kinds.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/op_data.h"

// Noise and tone generators
double step_noise_tone(OpRun& run, int32_t i, double x);
double step_shaped_noise(OpRun& run, int32_t i, double x);
double step_shaped_sine(OpRun& run, int32_t i, double x);

// Note sequences, slot copy and slot mix
double sequence_samples_per_row(const Sequence& s);  // (ticks * 2646000) / (tempo * 4 * 6)
void setup_sequence(OpRun& run);
double step_sequence(OpRun& run, int32_t i, double x);
double step_copy(OpRun& run, int32_t i, double x);
double step_mix(OpRun& run, int32_t i, double x);

// Equaliser, cross-modulation and granulation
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
void setup_granulate(OpRun& run);
double step_granulate(OpRun& run, int32_t i, double x);

// Harmonic table synthesis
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
void setup_band_compressor(OpRun& run);
void setup_band_shaper(OpRun& run);
double step_band_compressor(OpRun& run, int32_t i, double x);
double step_band_shaper(OpRun& run, int32_t i, double x);

// Curve resonator
double step_curve_resonator(OpRun& run, int32_t i, double x);

// Ensemble and flanger
void setup_ensemble(OpRun& run);
double step_ensemble(OpRun& run, int32_t i, double x);
double step_flanger(OpRun& run, int32_t i, double x);

// Comb reverb and ring reverb; the ring reverb stores its stages after delay_write_pos advances.
void setup_comb_reverb(OpRun& run);
double step_comb_reverb(OpRun& run, int32_t i, double x);
// All LEN samples of the comb reverb, the same values as step_comb_reverb gives one by one, with
// its modulation on up to engine.helper_threads helper threads (six at most, one comb each).
// Advances delay_write_pos.
void render_comb_reverb(OpRun& run, double* out);
void setup_ring_reverb(OpRun& run);
double step_ring_reverb(OpRun& run, int32_t i, double x);
void store_ring_reverb(OpRun& run, double x);
