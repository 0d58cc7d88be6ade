// SPDX-License-Identifier: MIT
// OP_EQUALIZER: a ten-band graphic equaliser realised as one zero-phase 257-tap FIR filter.
//
// Band gains use a scale where 200 is unity and one unit is 0.2 dB:
//   g = 100^((P - 200) * 0.005) - 0.01   (0 removes the band exactly, 200 gives 0.99).
// The taps are g_9 times a unit impulse plus, for each of the nine transition bands j,
// (g_j - g_{j+1}) times a linear-phase lowpass whose response falls along a raised cosine from
// lo_j to hi_j. That lowpass has the impulse response
//   h(n) = (sin(n wh) + sin(n wl)) / (2 pi n) * c^2 / (c^2 - n^2),  c = pi / (wh - wl),
// with (wl + wh) / (2 pi) at n = 0, truncated to +-128 taps without a window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "synth/engine_state.h"
#include "synth/ops.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

constexpr int EQ_BANDS = 10;
constexpr int EQ_CENTRE = (EQ_TAPS - 1) / 2;  // 128

// Lower and upper edges (Hz) of the transitions between neighbouring bands.
constexpr double EQ_BAND_LO_HZ[EQ_BANDS - 1] = {20, 100, 200, 400, 900, 1900, 3900, 7000, 15000};
constexpr double EQ_BAND_HI_HZ[EQ_BANDS - 1] = {80, 150, 300, 600, 1100, 2100, 4100, 9000, 17000};

double band_gain(double knob) { return std::pow(100.0, (knob - 200) * 0.005) - 0.01; }

double angular(double hz) { return 2 * ENGINE_PI * hz / 44100; }

}  // namespace

void setup_equalizer(OpRun& run) {
    double gain[EQ_BANDS];
    const Equalizer& p = params_of<Equalizer>(run.op);
    for (int j = EQ_BANDS - 1; j >= 0; --j) gain[j] = band_gain(p.band[j]);

    double* h = start_work<EqualizerWork>(run.work).taps;
    for (int n = 0; n < EQ_TAPS; ++n) h[n] = 0;
    h[EQ_CENTRE] = gain[EQ_BANDS - 1];
    for (int j = EQ_BANDS - 2; j >= 0; --j) {
        const double lo = angular(EQ_BAND_LO_HZ[j]);
        const double hi = angular(EQ_BAND_HI_HZ[j]);
        const double d = (gain[j] - gain[j + 1]) / ENGINE_PI;
        h[EQ_CENTRE] += (lo + hi) * (d * 0.5);
        const double c = ENGINE_PI / (hi - lo);
        for (int n = 1; n <= EQ_CENTRE; ++n) {
            const double v = (std::sin(n * hi) + std::sin(n * lo)) *
                             ((1 / (c - n) - 1 / (c + n)) * 0.25 + 1.0 / (2 * n)) * d;
            h[EQ_CENTRE - n] += v;
            h[EQ_CENTRE + n] += v;
        }
    }
}

namespace {

double clamp_unit(double v) {
    if (v > 1) return 1;
    if (v < -1) return -1;
    return v;
}

}  // namespace

double equalizer_sum(const std::vector<double>& source, const double* h, int32_t i) {
    const auto length = static_cast<int32_t>(source.size());
    const int32_t first = i - EQ_CENTRE < 0 ? EQ_CENTRE - i : 0;
    const int32_t end = i + EQ_CENTRE > length - 1 ? EQ_CENTRE + length - i : EQ_TAPS;
    const int32_t offset = i - EQ_CENTRE;  // slot position of tap 0
    double out = 0;
    for (int32_t n = first; n < end; ++n) out += source[offset + n] * h[n];
    return out;
}

namespace {

// Four doubles side by side: four neighbouring output samples, each with a sum of its own.
typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
constexpr int LANES = 4;
constexpr int LANE_GROUPS = 4;
constexpr int WIDE_BLOCK = LANES * LANE_GROUPS;  // output samples per pass over the taps

// WIDE_BLOCK output samples whose 257 taps all lie inside the slot. Sample i + j gets
// 0 + s[i - 128 + j] H[0] + s[i - 127 + j] H[1] + ... + s[i + 128 + j] H[256], added in exactly
// the order of equalizer_sum; only the sixteen sums run side by side.
[[gnu::always_inline]] inline void equalize_wide_block(const double* source, const double* h,
                                                       int32_t i, double* out) {
    Lanes acc[LANE_GROUPS] = {};
    const double* s = source + (i - EQ_CENTRE);
    for (int n = 0; n < EQ_TAPS; ++n) {
        const Lanes tap = {h[n], h[n], h[n], h[n]};
        for (int g = 0; g < LANE_GROUPS; ++g) {
            Lanes v;
            std::memcpy(&v, s + n + g * LANES, sizeof v);  // unaligned
            acc[g] += v * tap;
        }
    }
    for (int g = 0; g < LANE_GROUPS; ++g)
        for (int j = 0; j < LANES; ++j) out[i + g * LANES + j] = clamp_unit(acc[g][j]);
}

// The blocks from `first` up to `end` (a whole number of WIDE_BLOCKs apart), as the build's
// target compiles them, and as AVX2 does on CPUs that have it. Both add the same products in the
// same order (no fused multiply-add: -ffp-contract=off), so they give the same bits.
void equalize_wide_blocks(const double* source, const double* h, int32_t first, int32_t end,
                          double* out) {
    for (int32_t i = first; i < end; i += WIDE_BLOCK) equalize_wide_block(source, h, i, out);
}

__attribute__((target("avx2"))) void equalize_wide_blocks_avx2(const double* source,
                                                               const double* h, int32_t first,
                                                               int32_t end, double* out) {
    for (int32_t i = first; i < end; i += WIDE_BLOCK) equalize_wide_block(source, h, i, out);
}

}  // namespace

bool equalizer_has_avx2() {
    static const bool runs = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return runs;
}

void render_equalizer(OpRun& run, double* out) {
    render_equalizer_on(run, out, equalizer_has_avx2());
}

// The whole op at once: the samples whose taps reach past either end of the slot one by one,
// all others WIDE_BLOCK at a time.
void render_equalizer_on(OpRun& run, double* out, bool avx2) {
    const std::vector<double>& source = run.bank.slots[run.op.target];
    const auto length = static_cast<int32_t>(source.size());
    const int32_t len = std::min(run.len, length);
    const int32_t inner_first = EQ_CENTRE;         // first i with i - 128 >= 0
    const int32_t inner_end = length - EQ_CENTRE;  // first i with i + 128 > length - 1
    const double* h = work_of<EqualizerWork>(run.work).taps;
    int32_t i = 0;
    for (; i < len && i < inner_first; ++i) out[i] = clamp_unit(equalizer_sum(source, h, i));
    const int32_t wide_end = i + (std::min(len, inner_end) - i) / WIDE_BLOCK * WIDE_BLOCK;
    if (wide_end > i) {
        if (avx2) equalize_wide_blocks_avx2(source.data(), h, i, wide_end, out);
        else equalize_wide_blocks(source.data(), h, i, wide_end, out);
        i = wide_end;
    }
    for (; i < len; ++i) out[i] = clamp_unit(equalizer_sum(source, h, i));
    EngineState& engine = run.engine;
    if (run.len > 0)
        engine.delay_write_pos = static_cast<int32_t>(
            (engine.delay_write_pos + static_cast<int64_t>(run.len)) % DELAY_LINE_LENGTH);
}
