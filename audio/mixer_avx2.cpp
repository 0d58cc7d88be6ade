// SPDX-License-Identifier: MIT
// The mixer's AVX2 loops. Each iteration mixes four frames of one voice: the four entry pairs are
// loaded as 32-bit words, the interpolation weights come from the four 32.32 positions, and the
// products and sums are taken in double lanes exactly as the per-frame loop takes them one by one.
#include "audio/mixer_avx2.h"

#if ZORAMEL_MIXER_AVX2

#include <immintrin.h>

#include <cstring>

namespace {

// The entry pair (s0 low, s1 high) at the integer part of a 32.32 position, as one 32-bit word.
inline int32_t entry_pair(const int16_t* data, uint64_t position) {
    int32_t pair;
    const auto index = static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
    std::memcpy(&pair, data + index, sizeof pair);
    return pair;
}

// Four frames' positions side by side as 32.32 numbers, for their interpolation weights. Frame
// k of a quad reads at reading + k x stride, where reading is the quad's first position and
// stride the step, both with their lowest bit cleared; the quad ends at
// reading + 4 x stride + (delta & 1), as four frames' steps would (each clears the lowest fraction
// bit, then adds delta).
struct QuadPositions {
    __m256i lanes;  // reading + k x stride, k = 0..3 (modulo 2^64)
    __m256i quad;   // 4 x stride in every lane
};

__attribute__((target("avx2"))) QuadPositions quad_positions(uint64_t reading, uint64_t stride) {
    const auto lane = [&](int k) { return static_cast<long long>(reading + k * stride); };
    return {_mm256_setr_epi64x(lane(0), lane(1), lane(2), lane(3)),
            _mm256_set1_epi64x(static_cast<long long>(AVX2_FRAMES * stride))};
}

// The weights u 2^-31 (u = fraction >> 1) of four positions as doubles: each fraction, which is
// even, goes straight into the low half of the mantissa of 2^20, whose unit in the last place is
// 2^-32; subtracting 2^20 leaves fraction x 2^-32 = u 2^-31 exactly.
__attribute__((target("avx2"))) inline __m256d quad_weights(__m256i lanes) {
    const __m256d unit = _mm256_set1_pd(1048576.0);  // 2^20
    return _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_blend_epi32(lanes, _mm256_castpd_si256(unit), 0xAA)), unit);
}

// Interpolated values s0 + (s1 - s0) u 2^-31 of four frames, exactly: (s1 - s0) u has at most 48
// significant bits and the sum is a multiple of 2^-31 below 2^17, so neither the product nor the
// fused sum rounds. They equal interpolate()'s values.
__attribute__((target("avx2,fma"))) inline __m256d quad_values(const int16_t* data,
                                                               uint64_t reading, uint64_t stride,
                                                               __m256i lanes) {
    __m128i pairs = _mm_cvtsi32_si128(entry_pair(data, reading));
    pairs = _mm_insert_epi32(pairs, entry_pair(data, reading + stride), 1);
    pairs = _mm_insert_epi32(pairs, entry_pair(data, reading + 2 * stride), 2);
    pairs = _mm_insert_epi32(pairs, entry_pair(data, reading + 3 * stride), 3);
    const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
    const __m128i s1 = _mm_srai_epi32(pairs, 16);
    return _mm256_fmadd_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(s1, s0)), quad_weights(lanes),
                           _mm256_cvtepi32_pd(s0));
}

// Adds four values times their gains to four frames of one side, widened to double and rounded
// back to single.
__attribute__((target("avx2"))) inline void add_quad_avx2(float* out, __m256d value,
                                                          __m256d gains) {
    const __m256d sum =
        _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_mul_pd(value, gains));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(sum));
}

// Mixes `quads` quads with the gains next_gains gives for each, and returns the position after
// them.
template <typename Gains>
__attribute__((target("avx2,fma"))) inline uint64_t mix_quads(const int16_t* data,
                                                              uint64_t position, uint64_t delta,
                                                              float* left, float* right, int quads,
                                                              Gains& next_gains) {
    const uint64_t stride = delta & ~uint64_t{1};
    uint64_t reading = position & ~uint64_t{1};
    QuadPositions positions = quad_positions(reading, stride);
    __m256d gains_left, gains_right;
    for (; quads > 0; --quads) {
        const __m256d values = quad_values(data, reading, stride, positions.lanes);
        next_gains(gains_left, gains_right);
        add_quad_avx2(left, values, gains_left);
        add_quad_avx2(right, values, gains_right);
        reading += AVX2_FRAMES * stride;
        positions.lanes = _mm256_add_epi64(positions.lanes, positions.quad);
        left += AVX2_FRAMES;
        right += AVX2_FRAMES;
    }
    return reading + (delta & 1);
}

// Constant gains, the same for every quad.
struct SteadyGains {
    __m256d left;
    __m256d right;
    __attribute__((target("avx2"))) void operator()(__m256d& gains_left,
                                                    __m256d& gains_right) const {
        gains_left = left;
        gains_right = right;
    }
};

// Ramping gains: the levels step frame by frame in single precision as in the per-frame loop
// (both sides in one register), the four frames' levels of each side then widened to double.
struct RampGains {
    __m128 level;  // left, right, 0, 0
    __m128 step;
    __attribute__((target("avx2"))) void operator()(__m256d& gains_left, __m256d& gains_right) {
        const __m128 level_0 = level;
        const __m128 level_1 = _mm_add_ps(level_0, step);
        const __m128 level_2 = _mm_add_ps(level_1, step);
        const __m128 level_3 = _mm_add_ps(level_2, step);
        level = _mm_add_ps(level_3, step);
        const __m128 frames_01 = _mm_unpacklo_ps(level_0, level_1);  // l0 l1 r0 r1
        const __m128 frames_23 = _mm_unpacklo_ps(level_2, level_3);  // l2 l3 r2 r3
        gains_left = _mm256_cvtps_pd(_mm_movelh_ps(frames_01, frames_23));
        gains_right = _mm256_cvtps_pd(_mm_movehl_ps(frames_23, frames_01));
    }
};

// The tap tables' four frames of a quad: frame k at reading + k x stride, its entries from
// index - taps / 2 + 1 on, its row from the fraction's top bits.
struct TapQuad {
    const int16_t* entries[AVX2_FRAMES];
    const float* row[AVX2_FRAMES];
};

inline TapQuad tap_quad(const int16_t* data, const float* rows, int32_t taps, int32_t phase_shift,
                        uint64_t reading, uint64_t stride) {
    TapQuad quad;
    for (int k = 0; k < AVX2_FRAMES; ++k) {
        const uint64_t position = reading + k * stride;
        const auto index = static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
        const uint32_t phase = static_cast<uint32_t>(position) >> phase_shift;
        quad.entries[k] = data + (index - (taps / 2 - 1));
        quad.row[k] = rows + static_cast<size_t>(phase) * static_cast<size_t>(taps);
    }
    return quad;
}

// Four entries times four coefficients, in single precision.
__attribute__((target("avx2"))) inline __m128 four_products(const int16_t* entries,
                                                            const float* row) {
    const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(entries));
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepi16_epi32(words)), _mm_load_ps(row));
}

// Eight entries times eight coefficients.
__attribute__((target("avx2"))) inline __m256 eight_products(const int16_t* entries,
                                                             const float* row) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(words)), _mm256_load_ps(row));
}

// The four frames' tap sums, in tap_sum's order: pairs, then pairs of pairs (the horizontal adds
// give frame k's (p0 + p1) + (p2 + p3) in lane k), the two halves of a group of eight, then the
// groups in turn.
__attribute__((target("avx2"))) inline __m128 tap_sums(const TapQuad& quad, int32_t taps) {
    if (taps == 4) {
        const __m128 pairs_01 = _mm_hadd_ps(four_products(quad.entries[0], quad.row[0]),
                                            four_products(quad.entries[1], quad.row[1]));
        const __m128 pairs_23 = _mm_hadd_ps(four_products(quad.entries[2], quad.row[2]),
                                            four_products(quad.entries[3], quad.row[3]));
        return _mm_hadd_ps(pairs_01, pairs_23);
    }
    __m128 sum = _mm_setzero_ps();
    for (int32_t k = 0; k < taps; k += 8) {
        const __m256 pairs_01 =
            _mm256_hadd_ps(eight_products(quad.entries[0] + k, quad.row[0] + k),
                           eight_products(quad.entries[1] + k, quad.row[1] + k));
        const __m256 pairs_23 =
            _mm256_hadd_ps(eight_products(quad.entries[2] + k, quad.row[2] + k),
                           eight_products(quad.entries[3] + k, quad.row[3] + k));
        const __m256 fours = _mm256_hadd_ps(pairs_01, pairs_23);  // first halves, second halves
        const __m128 group =
            _mm_add_ps(_mm256_castps256_ps128(fours), _mm256_extractf128_ps(fours, 1));
        sum = k == 0 ? group : _mm_add_ps(sum, group);
    }
    return sum;
}

template <typename Gains>
__attribute__((target("avx2,fma"))) inline uint64_t mix_tap_quads(
    const int16_t* data, const float* rows, int32_t taps, int32_t phase_shift, uint64_t position,
    uint64_t delta, float* left, float* right, int quads, Gains& next_gains) {
    const uint64_t stride = delta & ~uint64_t{1};
    uint64_t reading = position & ~uint64_t{1};
    __m256d gains_left, gains_right;
    for (; quads > 0; --quads) {
        const TapQuad quad = tap_quad(data, rows, taps, phase_shift, reading, stride);
        const __m256d values = _mm256_cvtps_pd(tap_sums(quad, taps));
        next_gains(gains_left, gains_right);
        add_quad_avx2(left, values, gains_left);
        add_quad_avx2(right, values, gains_right);
        reading += AVX2_FRAMES * stride;
        left += AVX2_FRAMES;
        right += AVX2_FRAMES;
    }
    return reading + (delta & 1);
}

}  // namespace

bool cpu_has_avx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0 &&
                                                       __builtin_cpu_supports("fma") != 0);
    return has;
}

__attribute__((target("avx2,fma"))) uint64_t mix_steady_avx2(const int16_t* data, uint64_t position,
                                                             uint64_t delta, float* left_out,
                                                             float* right_out, int quads,
                                                             float left, float right) {
    if (quads <= 0) return position;
    SteadyGains gains{_mm256_set1_pd(left), _mm256_set1_pd(right)};
    return mix_quads(data, position, delta, left_out, right_out, quads, gains);
}

__attribute__((target("avx2,fma"))) uint64_t mix_ramp_avx2(const int16_t* data, uint64_t position,
                                                           uint64_t delta, float* left_out,
                                                           float* right_out, int quads,
                                                           float& level_left, float& level_right,
                                                           float step_left, float step_right) {
    if (quads <= 0) return position;
    RampGains gains{_mm_setr_ps(level_left, level_right, 0.0f, 0.0f),
                    _mm_setr_ps(step_left, step_right, 0.0f, 0.0f)};
    position = mix_quads(data, position, delta, left_out, right_out, quads, gains);
    alignas(16) float levels[4];
    _mm_store_ps(levels, gains.level);
    level_left = levels[0];
    level_right = levels[1];
    return position;
}

__attribute__((target("avx2,fma"))) uint64_t mix_taps_avx2(
    const int16_t* data, const float* rows, int32_t taps, int32_t phase_shift, uint64_t position,
    uint64_t delta, float* left_out, float* right_out, int quads, float& level_left,
    float& level_right, float step_left, float step_right) {
    if (quads <= 0) return position;
    if (step_left == 0.0f && step_right == 0.0f) {
        // Levels that do not move: the same gains for every quad.
        SteadyGains gains{_mm256_set1_pd(level_left), _mm256_set1_pd(level_right)};
        return mix_tap_quads(data, rows, taps, phase_shift, position, delta, left_out, right_out,
                             quads, gains);
    }
    RampGains gains{_mm_setr_ps(level_left, level_right, 0.0f, 0.0f),
                    _mm_setr_ps(step_left, step_right, 0.0f, 0.0f)};
    position = mix_tap_quads(data, rows, taps, phase_shift, position, delta, left_out, right_out,
                             quads, gains);
    alignas(16) float levels[4];
    _mm_store_ps(levels, gains.level);
    level_left = levels[0];
    level_right = levels[1];
    return position;
}

#endif
