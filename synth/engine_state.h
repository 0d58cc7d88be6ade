// SPDX-License-Identifier: MIT
// The signal state that all op kinds share, and the primitives that work on it: resonant two-pole
// filters with a history per index, sixteen long delay lines read and written relative to one
// common write position, a block of phases, random-walk counters, the engine's own
// pseudo-random generator, and the modulated comb built on them. The per-op reset clears all of
// that signal state except delay_write_pos; the filters' coefficient cache and the helper-thread
// setting are not signal state and stay as they are.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

inline constexpr int FILTER_STATES = 30;
inline constexpr int DELAY_LINES = 16;
inline constexpr int DELAY_LINE_LENGTH = 90000;  // a little over 2 s at 44100 Hz
inline constexpr int WALK_STATES = 20;
inline constexpr int PHASE_BLOCK_SIZE = 20;

// The engine's own literal constants, kept exactly as the sounds were designed with them.
inline constexpr double ENGINE_PI = 3.14159265358979;
inline constexpr double ENGINE_HALF_PI = 1.570796326794895;
inline constexpr double ENGINE_SQRT2 = 1.4142135623;

struct FilterState {
    double x1[FILTER_STATES];  // previous input
    double x2[FILTER_STATES];  // the input before it
    double y1[FILTER_STATES];  // previous output
    double y2[FILTER_STATES];  // the output before it
};

// The sixteen delay lines of a render call: one mapping of DELAY_LINES x DELAY_LINE_LENGTH doubles
// that starts as untouched zero pages, so a line takes memory only once an op writes it. Each
// line that has been written since its last clear has its bit in `written`; the per-op clear
// zeroes only those lines, the others still hold nothing but zeros.
struct DelayLines {
    double* samples = nullptr;  // null outside a render call
    uint32_t written = 0;       // bit l: line l written since it was last cleared

    DelayLines() = default;
    DelayLines(const DelayLines&) = delete;
    DelayLines& operator=(const DelayLines&) = delete;
    ~DelayLines();
    bool empty() const { return samples == nullptr; }
};

// The four coefficients of one two-pole section, y = a0 x + a1 x1 + a0 x2 - b1 y1 - b2 y2.
// `closed` (the lowpass at a zero cut-off) lets nothing more through: the section holds its
// last output, y = y1.
struct FilterCoefficients {
    double a0, a1, b1, b2;
    bool closed = false;
};

enum class FilterKind : uint8_t { none, lowpass, highpass };

// The settings and coefficients of the last filter call at one FilterState index. A pure cache:
// the same settings always give the same coefficients, so it survives the per-op reset.
struct FilterMemo {
    FilterKind kind = FilterKind::none;
    uint64_t cutoff_bits = 0;
    uint64_t resonance_bits = 0;
    FilterCoefficients coefficients{};
};

struct EngineState {
    FilterState filters{};
    FilterMemo filter_memo[FILTER_STATES];
    DelayLines delay;                           // allocated per render call
    int32_t delay_write_pos = 0;                // 0..89999, runs on across ops and calls
    double phase_block[PHASE_BLOCK_SIZE] = {};  // [0] is osc_phase, in cycles
    int32_t walk_state[WALK_STATES] = {};
    uint32_t rand_state = 0;
    // Threads an op may start for work that does not depend on its signal (0: none). A setting of
    // whoever runs the engine, not signal state: the per-op reset leaves it.
    int helper_threads = 0;
};

inline double& osc_phase(EngineState& engine) { return engine.phase_block[0]; }

// 15-bit linear congruential generator: state = state * 214013 + 2531011, result the bits 16..30.
// One fixed sequence from seed 0 on every platform.
void engine_srand(EngineState& engine, uint32_t seed);
inline int engine_rand(EngineState& engine) {
    engine.rand_state = engine.rand_state * 214013u + 2531011u;
    return static_cast<int>((engine.rand_state >> 16) & 0x7FFF);
}

// --- Resonant two-pole filters (bilinear transform): lowpass_step and highpass_step ---------
// cutoff is a fraction of Nyquist, clamped to [0, 1]; resonance 0 is maximally flat, 1 undamped.
// Each index has its own history. The coefficients depend on cut-off and resonance alone, so a
// filter whose settings stay the same from call to call (most of them) reuses those of its
// index's last call instead of calling tan() again. The settings are compared bit for bit, so -0
// and +0 stay apart.

// Computes the memo's coefficients for these settings and records them.
void refresh_filter_memo(FilterMemo& memo, FilterKind kind, double cutoff, double resonance);

// y = a0 x + a1 x1 + a0 x2 - b1 y1 - b2 y2, summed left to right, then the history moves on.
inline double filter_section(FilterState& f, int index, double x, const FilterCoefficients& c) {
    const double y = c.closed ? f.y1[index]
                              : c.a0 * x + c.a1 * f.x1[index] + c.a0 * f.x2[index] -
                                    c.b1 * f.y1[index] - c.b2 * f.y2[index];
    f.x2[index] = f.x1[index];
    f.x1[index] = x;
    f.y2[index] = f.y1[index];
    f.y1[index] = y;
    return y;
}

inline double memo_filter_step(EngineState& engine, FilterKind kind, int index, double x,
                               double cutoff, double resonance) {
    FilterMemo& memo = engine.filter_memo[index];
    if (memo.kind != kind || memo.cutoff_bits != std::bit_cast<uint64_t>(cutoff) ||
        memo.resonance_bits != std::bit_cast<uint64_t>(resonance))
        refresh_filter_memo(memo, kind, cutoff, resonance);
    return filter_section(engine.filters, index, x, memo.coefficients);
}

inline double lowpass_step(EngineState& engine, int index, double x, double cutoff,
                           double resonance) {
    return memo_filter_step(engine, FilterKind::lowpass, index, x, cutoff, resonance);
}

inline double highpass_step(EngineState& engine, int index, double x, double cutoff,
                            double resonance) {
    return memo_filter_step(engine, FilterKind::highpass, index, x, cutoff, resonance);
}

// The sample written `delay` samples (clamped to 0..89999, fractional; a NaN delay counts as 0)
// before delay_write_pos, interpolated linearly. A delay of 0 reads the element at the write
// position itself.
//
// The read position is p = fmod(fmod(delay_write_pos - delay, 90000) + 90000, 90000). With both
// terms in [0, 89999] the difference a lies within (-90000, 90000), where the inner fmod returns a
// itself; b = a + 90000 lies in [1, 180000), where the outer fmod returns b below 90000 and the
// exact difference b - 90000 (Sterbenz) from there on. The two branches below form that same p
// without the library calls, and p >= 0 lets truncation stand for floor.
inline double delay_read(const EngineState& engine, int line, double delay) {
    if (!(delay >= 0)) delay = 0;
    if (delay > DELAY_LINE_LENGTH - 1) delay = DELAY_LINE_LENGTH - 1;
    const double b = (engine.delay_write_pos - delay) + DELAY_LINE_LENGTH;
    const double p = b < DELAY_LINE_LENGTH ? b : b - DELAY_LINE_LENGTH;
    auto i = static_cast<int32_t>(p);
    const double f = p - i;
    if (i >= DELAY_LINE_LENGTH) i -= DELAY_LINE_LENGTH;  // never for p < 90000; kept as a guard
    const double* l = engine.delay.samples + static_cast<size_t>(line) * DELAY_LINE_LENGTH;
    const int32_t next = i + 1 == DELAY_LINE_LENGTH ? 0 : i + 1;
    return (1 - f) * l[i] + f * l[next];
}

// Stores v in `line` at delay_write_pos.
inline void delay_write(EngineState& engine, int line, double v) {
    const size_t index = static_cast<size_t>(line) * DELAY_LINE_LENGTH + engine.delay_write_pos;
    engine.delay.samples[index] = v;
    engine.delay.written |= 1u << line;
}

void allocate_delay_lines(EngineState& engine);
void release_delay_lines(EngineState& engine);
// Every sample of all 16 lines becomes 0 (only the written lines need clearing).
void clear_delay_lines(EngineState& engine);
// The same effect as clear_delay_lines, by giving the written lines' pages back to the system:
// an idle engine then holds no delay-line memory, and the next write gets fresh zero pages.
void release_delay_pages(EngineState& engine);
// Zeroes the whole phase block: osc_phase and the sequencer's read positions. Despite its name it
// leaves the filter histories alone; the per-op reset zeroes those itself.
void clear_filter_states(EngineState& engine);
// The per-op reset: delay lines, walks, phase block, filter histories, generator reseeded with 0.
void reset_engine_for_op(EngineState& engine);

// One random-walk step of walk_state[index]: up by one if a draw / 32767 > 0.5, else down.
// The caller applies its own bound.
// For the draws 0..32767, r / 32767 > 0.5 holds exactly from r = 16384 on (16383 / 32767 and
// 16384 / 32767 lie far further from 0.5 than any rounding), so the test is an integer compare.
inline constexpr int WALK_UP_FROM = 16384;

inline int32_t random_walk_step(EngineState& engine, int index) {
    const int r = engine_rand(engine);
    if (r >= WALK_UP_FROM) engine.walk_state[index] += 1;
    else engine.walk_state[index] -= 1;
    return engine.walk_state[index];
}

// The modulated comb: a feedback comb whose delay D (samples) wanders by depth M around D, driven
// by walk `index` smoothed at R / D hertz; its feedback decays by e^-6 over T samples. One step
// of it is comb_signal(comb_modulation(...)), in two halves: the modulation (walk, smoothing,
// wandering delay D m and feedback gain e = exp(-6 D m / T)) never depends on the signal, so it
// can be computed ahead; the signal half taps the line, feeds it back and gives the output.
struct CombModulation {
    double delay;  // D m, samples
    double gain;   // e
    double rest;   // 1 / e - 1 (0 when e is 0)
};

// w / 100 for the walk positions 0..100, as the division gives it.
inline constexpr std::array<double, 101> WALK_HUNDREDTHS = [] {
    std::array<double, 101> t{};
    for (int w = 0; w <= 100; ++w) t[w] = w / 100.0;
    return t;
}();

// The walk on its circle of 100 steps, smoothed at `cutoff` (R / (D 22050), computed once by the
// caller): s. It draws from the generator.
inline double comb_wander(EngineState& engine, int index, double cutoff) {
    int32_t& w = engine.walk_state[index];
    random_walk_step(engine, index);
    w = (w + 100) % 100;
    return lowpass_step(engine, index, WALK_HUNDREDTHS[w], cutoff, 0);
}

// The steps from the wander s: m = 1 + M sin(2 pi s); the gain e = exp(-6 D m / T); the tap delay
// D m. Kept apart so that a caller can take one step across several combs before the next.
inline double comb_delay_factor(double s, double depth) {
    return 1 + depth * std::sin(2 * ENGINE_PI * s);
}

inline double comb_gain(double delay, double m, double decay) {
    return std::exp(-6 * delay * m / decay);
}

inline CombModulation comb_taps(double delay, double m, double e) {
    return {delay * m, e, e == 0 ? 0 : 1 / e - 1};
}

inline CombModulation comb_modulation(EngineState& engine, int index, double delay, double decay,
                                      double cutoff, double depth) {
    const double m = comb_delay_factor(comb_wander(engine, index, cutoff), depth);
    return comb_taps(delay, m, comb_gain(delay, m, decay));
}

// tap = line(D m); the line gets x - tap e; the result is 0 if e = 0, else tap e (1 / e - 1).
inline double comb_signal(EngineState& engine, int line, double x, const CombModulation& m) {
    const double tap = delay_read(engine, line, m.delay);
    delay_write(engine, line, x - tap * m.gain);
    if (m.gain == 0) return 0;
    return tap * m.gain * m.rest;
}
