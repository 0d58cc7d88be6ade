// SPDX-License-Identifier: MIT
// The mixer's AVX2 loops: four frames of one voice at a time, in double lanes, with the same
// arithmetic as the per-frame loops of mixer.cpp (so the same floats, bit for bit). Used by the
// mixer only, on CPUs that have AVX2 and FMA.
#pragma once

#include <cstdint>

// The loops exist on x86-64 builds (with GCC's or Clang's target attributes); elsewhere the mixer
// has only its per-frame loops.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZORAMEL_MIXER_AVX2 1
#else
#define ZORAMEL_MIXER_AVX2 0
#endif

#if ZORAMEL_MIXER_AVX2

inline constexpr int AVX2_FRAMES = 4;  // frames per iteration of the AVX2 loops

// True when the CPU runs AVX2 and FMA instructions.
bool cpu_has_avx2();

// Mixes quads x AVX2_FRAMES frames from the 32.32 position, moving by the signed 32.32 delta per
// frame, into left_out[] and right_out[] at constant gains; returns the position after them.
uint64_t mix_steady_avx2(const int16_t* data, uint64_t position, uint64_t delta, float* left_out,
                         float* right_out, int quads, float left, float right);

// The same at ramping gains: each frame at the current levels, which then move by their steps in
// single precision; the levels after the last frame are handed back.
uint64_t mix_ramp_avx2(const int16_t* data, uint64_t position, uint64_t delta, float* left_out,
                       float* right_out, int quads, float& level_left, float& level_right,
                       float step_left, float step_right);

// A tap interpolation's frames (audio/mixer_taps.h) whose entries all lie in the sample data:
// `rows` the table's rows of `taps` coefficients (4, or a multiple of 8), the row of a position
// its fraction >> phase_shift. Each frame at the current levels, which then move by their steps
// (steps of 0 for constant gains); the levels after the last frame are handed back.
uint64_t mix_taps_avx2(const int16_t* data, const float* rows, int32_t taps, int32_t phase_shift,
                       uint64_t position, uint64_t delta, float* left_out, float* right_out,
                       int quads, float& level_left, float& level_right, float step_left,
                       float step_right);

#endif
