// SPDX-License-Identifier: MIT
#include "synth/engine_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "synth/pages.h"

void engine_srand(EngineState& engine, uint32_t seed) { engine.rand_state = seed; }

namespace {

// Normalised cut-off: a fraction of the sample rate in [0, 0.5].
double cutoff_fraction(double cutoff) {
    double d = 0.5 * cutoff;
    if (d < 0) d = 0;
    if (d > 0.5) d = 0.5;
    return d;
}

// The lowpass y = g x + 2g x1 + g x2 - 2g (1 - k^2) y1 - g (k^2 + 1 - q) y2 with
// k = 1 / tan(pi d), q = k (1 - r) sqrt2, g = 1 / (1 + q + k^2). Each coefficient is the product
// that the equation forms before its multiplication by a history value: 2g, 2g (1 - k^2), ...
// At a zero cut-off k = 1 / tan(0) is infinite and the formula would give 0 * inf = NaN. The
// coefficients' own limit, y = 2 y1 - y2, keeps the output's last slope for ever: a filter shut
// on a moving signal would run off to any value. A closed lowpass passes nothing more and holds
// its last output instead, bounded by what it gave before (silence from a silent history).
FilterCoefficients lowpass_coefficients(double cutoff, double resonance) {
    const double fraction = cutoff_fraction(cutoff);
    if (fraction == 0) return {0, 0, 0, 0, true};
    const double k = 1.0 / std::tan(ENGINE_PI * fraction);
    const double q = k * (1.0 - resonance) * ENGINE_SQRT2;
    const double g = 1.0 / (1.0 + q + k * k);
    return {g, 2 * g, 2 * g * (1.0 - k * k), g * (k * k + 1.0 - q)};
}

// The highpass y = g x - 2g x1 + g x2 - 2g (t^2 - 1) y1 - g (t^2 + 1 - q) y2 with
// t = tan(pi d), q = t (1 - r) sqrt2, g = 1 / (1 + q + t^2). Subtracting 2g x1 is adding
// (-2g) x1: the same rounded value.
FilterCoefficients highpass_coefficients(double cutoff, double resonance) {
    const double t = std::tan(ENGINE_PI * cutoff_fraction(cutoff));
    const double q = t * (1.0 - resonance) * ENGINE_SQRT2;
    const double g = 1.0 / (1.0 + q + t * t);
    return {g, -(2 * g), 2 * g * (t * t - 1.0), g * (t * t + 1.0 - q)};
}

}  // namespace

void refresh_filter_memo(FilterMemo& memo, FilterKind kind, double cutoff, double resonance) {
    memo.coefficients = kind == FilterKind::lowpass ? lowpass_coefficients(cutoff, resonance)
                                                    : highpass_coefficients(cutoff, resonance);
    memo.kind = kind;
    memo.cutoff_bits = std::bit_cast<uint64_t>(cutoff);
    memo.resonance_bits = std::bit_cast<uint64_t>(resonance);
}

namespace {

constexpr size_t DELAY_BYTES = sizeof(double) * DELAY_LINES * DELAY_LINE_LENGTH;

}  // namespace

DelayLines::~DelayLines() {
    if (samples) release_pages(samples, DELAY_BYTES);
}

// Anonymous pages read as zero until written, which is the cleared state of every line.
void allocate_delay_lines(EngineState& engine) {
    release_delay_lines(engine);
    void* p = allocate_zero_pages(DELAY_BYTES);
    if (p == nullptr) std::abort();  // out of memory: the engine cannot go on
    engine.delay.samples = static_cast<double*>(p);
    engine.delay.written = 0;
}

void release_delay_lines(EngineState& engine) {
    if (engine.delay.samples) release_pages(engine.delay.samples, DELAY_BYTES);
    engine.delay.samples = nullptr;
    engine.delay.written = 0;
}

void clear_delay_lines(EngineState& engine) {
    DelayLines& d = engine.delay;
    for (int line = 0; line < DELAY_LINES; ++line)
        if (d.written & (1u << line))
            std::memset(d.samples + static_cast<size_t>(line) * DELAY_LINE_LENGTH, 0,
                        sizeof(double) * DELAY_LINE_LENGTH);
    d.written = 0;
}

void release_delay_pages(EngineState& engine) {
    DelayLines& d = engine.delay;
    for (int line = 0; line < DELAY_LINES; ++line) {
        if (!(d.written & (1u << line))) continue;
        double* start = d.samples + static_cast<size_t>(line) * DELAY_LINE_LENGTH;
        // Only whole pages inside the line can go; the partial pages at its ends are zeroed.
        const auto first = reinterpret_cast<uintptr_t>(start);
        const uintptr_t last = first + sizeof(double) * DELAY_LINE_LENGTH;
        const uintptr_t page = page_bytes();
        const uintptr_t inner_first = (first + page - 1) / page * page;
        const uintptr_t inner_last = last / page * page;
        if (inner_last <= inner_first) {
            std::memset(start, 0, sizeof(double) * DELAY_LINE_LENGTH);
            continue;
        }
        std::memset(start, 0, inner_first - first);
        std::memset(reinterpret_cast<void*>(inner_last), 0, last - inner_last);
        drop_pages(reinterpret_cast<void*>(inner_first), inner_last - inner_first);
    }
    d.written = 0;
}

void clear_filter_states(EngineState& engine) {
    std::fill(std::begin(engine.phase_block), std::end(engine.phase_block), 0.0);
}

void reset_engine_for_op(EngineState& engine) {
    clear_delay_lines(engine);
    std::fill(std::begin(engine.walk_state), std::end(engine.walk_state), 0);
    clear_filter_states(engine);
    engine.filters = FilterState{};
    engine_srand(engine, 0);
}
