// SPDX-License-Identifier: MIT
// The tap interpolations of the mixer (cubic and windowed sinc): polyphase tables of float
// coefficients, and the tap sum in the order every path takes it, so that the per-frame loops and
// the AVX2 loops give the same floats, bit for bit.
#pragma once

#include <cstdint>

// One table: `phases` rows of `taps` coefficients. Row p weighs the entries
// index - (taps / 2 - 1) .. index + taps / 2 around a position whose fraction's top bits give p
// (p = fraction >> phase_shift). Each row sums to 1.
struct TapTable {
    const float* rows;    // phases x taps, 32-byte aligned
    int32_t taps;         // 4 (cubic) or a multiple of 8 (windowed sinc)
    int32_t phase_shift;  // 32 - log2(phases)
};

inline constexpr int32_t TAP_GROUP = 8;  // coefficients summed as one tree in the sinc tables

// The 4-point cubic (Catmull-Rom) table.
const TapTable& cubic_table();

// The windowed-sinc table for a step of `step` entries per frame (32.32, its magnitude): 8 taps
// with the cut-off just below the sample's Nyquist frequency for steps up to 1; above 1 the
// cut-off follows the step down (to the output's Nyquist frequency) and the taps grow with it.
// Steps are grouped in bands of a quarter octave, each band's table made for its top step.
const TapTable& sinc_table(uint64_t step);

// Computes the tables once (a few milliseconds); the mixer calls it before its first tap pass,
// and whoever chooses a tap interpolation should call it first, away from the audio thread.
void prepare_tap_tables();

// Entries to the left of the position's index that a table of `taps` reads.
inline constexpr int32_t taps_before(int32_t taps) { return taps / 2 - 1; }

// The sum of entries[k] x row[k], k = 0..taps-1: each product rounded to single precision, a
// group of four summed as (p0 + p1) + (p2 + p3), a group of eight as the sum of its two halves,
// and the groups of eight added in turn.
inline float tap_sum(const int16_t* entries, const float* row, int32_t taps) {
    const auto product = [&](int32_t k) { return static_cast<float>(entries[k]) * row[k]; };
    const auto four = [&](int32_t k) {
        return (product(k) + product(k + 1)) + (product(k + 2) + product(k + 3));
    };
    if (taps == 4) return four(0);
    float sum = four(0) + four(4);
    for (int32_t k = TAP_GROUP; k < taps; k += TAP_GROUP) sum = sum + (four(k) + four(k + 4));
    return sum;
}
