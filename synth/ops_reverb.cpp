// SPDX-License-Identifier: MIT
// OP_COMB_REVERB and OP_RING_REVERB, both built on the engine's delay lines.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "synth/counter_wait.h"
#include "synth/curves.h"
#include "synth/engine_state.h"
#include "synth/op_data.h"
#include "synth/ops.h"
#include "synth/sample_bank.h"

namespace {

constexpr double SAMPLES_PER_MS = 44.1;

// --- Comb reverb ---------------------------------------------------------------------------
// The input, plus the pre-delay line fed back, is band-limited, then runs through six modulated
// feedback combs as a cascade of running sums (v = v + comb(v)); the result feeds the pre-delay.

constexpr int PREDELAY_WALK = 3;  // walk counter and FilterState of the pre-delay wander
constexpr int PREDELAY_LINE = 7;
constexpr int INPUT_HIGHPASS = 0;  // low-cut, low_cut^5 of Nyquist
constexpr int INPUT_LOWPASS = 1;   // high-cut, high_cut^5 of Nyquist
constexpr int INPUT_DC_BLOCK = 2;
constexpr double SLOW_CUTOFF = 0.0001;  // about 2.2 Hz
constexpr double COMB_RATE = 50;        // wander smoothed at COMB_RATE / size hertz
constexpr double COMB_DEPTH = 0.2;      // each comb's delay wanders by up to +-20 %
constexpr int COMBS = COMB_REVERB_COMBS;

struct Comb {
    int index;  // walk counter and FilterState
    int line;
    double CombReverb::*size_ms;  // its size parameter
    double samples_per_ms;        // samples per unit of it
};

constexpr Comb COMB_CASCADE[COMBS] = {
    {10, 1, &CombReverb::size_a_ms, 37.1}, {11, 2, &CombReverb::size_b_ms, 37.1},
    {12, 3, &CombReverb::size_c_ms, 37.1}, {13, 4, &CombReverb::size_a_ms, 44.1},
    {14, 5, &CombReverb::size_b_ms, 44.1}, {15, 6, &CombReverb::size_c_ms, 44.1},
};

// --- Ring reverb ---------------------------------------------------------------------------
// Five stages in a ring; stage k reads two taps of the previous stage's line and one tap of the
// input line, and its result is stored in its own line once the write position has advanced.

constexpr int RING_INPUT_LINE = 8;
constexpr int RING_STAGES = RING_REVERB_STAGES;
constexpr int RING_OUTPUT_FILTER = 0;

struct RingStage {
    int reads_line;
    int writes_line;
    double input_factor;
    double input_delay;  // times the size
};

constexpr RingStage RING[RING_STAGES] = {
    {7, 1, -0.2, 0.39}, {1, 2, 0.3, 0.63}, {2, 3, -0.4, 0.81}, {3, 4, 0.5, 1.0}, {4, 7, 0.1, 0.22},
};

// x^n formed by n successive multiplications from 1.
double repeated_power(double x, int n) {
    double r = 1;
    for (int k = 0; k < n; ++k) r *= x;
    return r;
}

}  // namespace

// The pre-delay's feedback gain and the input filters' cut-offs are fixed for the op.
void setup_comb_reverb(OpRun& run) {
    const CombReverb& p = params_of<CombReverb>(run.op);
    CombReverbWork& w = start_work<CombReverbWork>(run.work);
    w.predelay_gain = std::exp(-6 * p.predelay_ms / (0.5 * p.decay_ms + p.predelay_feedback_ms));
    w.low_cut = int_power(p.low_cut, 5);
    w.high_cut = int_power(p.high_cut, 5);
    for (int k = 0; k < COMBS; ++k) {
        const Comb& c = COMB_CASCADE[k];
        w.size[k] = c.samples_per_ms * (p.*c.size_ms);
        w.cutoff[k] = COMB_RATE / (w.size[k] * 22050.0);
    }
}

namespace {

// The parts of one sample that the one-thread rule and the helpers share are inlined into both
// (as calls they cost the one-thread path about 6 %).

// The pre-delay's wander: walk 3 (one draw) clamped to 0..100 and smoothed at about 2.2 Hz
// lengthens the pre-delay (ms) by up to 2 %. Returns the tap, in samples.
[[gnu::always_inline]] inline double predelay_tap(EngineState& engine, double predelay_ms) {
    int32_t& w = engine.walk_state[PREDELAY_WALK];
    random_walk_step(engine, PREDELAY_WALK);
    if (w > 100) w = 100;
    if (w < 0) w = 0;
    const double m = lowpass_step(engine, PREDELAY_WALK, WALK_HUNDREDTHS[w], SLOW_CUTOFF, 0);
    return (1 + 0.02 * m) * SAMPLES_PER_MS * predelay_ms;
}

double comb_decay(const CombReverb& p) { return SAMPLES_PER_MS * p.decay_ms; }

// The six combs' modulation for one sample, drawing from walks 10 to 15 in that order. The
// steps go one at a time across all six (the wanders, then the six sines, then the six
// exponentials), so that library calls that do not wait on one another overlap in the
// processor; each value is the one comb_modulation gives.
void comb_cascade_modulation(OpRun& run, const CombReverb& p, CombModulation* combs) {
    EngineState& engine = run.engine;
    const CombReverbWork& w = work_of<CombReverbWork>(run.work);
    double factor[COMBS];
    for (int k = 0; k < COMBS; ++k)
        factor[k] = comb_wander(engine, COMB_CASCADE[k].index, w.cutoff[k]);
    for (double& m : factor) m = comb_delay_factor(m, COMB_DEPTH);
    const double decay = comb_decay(p);
    double gain[COMBS];
    for (int k = 0; k < COMBS; ++k) gain[k] = comb_gain(w.size[k], factor[k], decay);
    for (int k = 0; k < COMBS; ++k) combs[k] = comb_taps(w.size[k], factor[k], gain[k]);
}

// The way in: the input plus the pre-delay line (tapped `predelay` samples back) fed
// back, through the low-cut, the high-cut and the DC block.
[[gnu::always_inline]] inline double comb_reverb_input(OpRun& run, double x, double predelay) {
    EngineState& engine = run.engine;
    const CombReverbWork& w = work_of<CombReverbWork>(run.work);
    const double pre = delay_read(engine, PREDELAY_LINE, predelay);
    double v = x + pre * w.predelay_gain;
    v = highpass_step(engine, INPUT_HIGHPASS, v, w.low_cut, 0);
    v = lowpass_step(engine, INPUT_LOWPASS, v, w.high_cut, 0);
    return highpass_step(engine, INPUT_DC_BLOCK, v, SLOW_CUTOFF, 0);
}

// The way out: the cascade of running sums through the six combs (v = v + comb(v)),
// the pre-delay line fed with the result, and the wet mix.
[[gnu::always_inline]] inline double comb_reverb_output(OpRun& run, const CombReverb& p, double x,
                                                        double v, const CombModulation* combs) {
    EngineState& engine = run.engine;
    for (int k = 0; k < COMBS; ++k) v = v + comb_signal(engine, COMB_CASCADE[k].line, v, combs[k]);
    delay_write(engine, PREDELAY_LINE, v);
    return (1 - p.wet) * x + p.wet * v;
}

}  // namespace

// The pre-delay's feedback gain is exp(-6 predelay / (0.5 decay + predelay_feedback)); the
// output (1 - wet) x + wet v is not clipped. The generator's draws of a sample: walk 3 (the
// pre-delay), then walks 10 to 15 (the combs).
double step_comb_reverb(OpRun& run, int32_t, double x) {
    const CombReverb& p = params_of<CombReverb>(run.op);
    const double v = comb_reverb_input(run, x, predelay_tap(run.engine, p.predelay_ms));
    CombModulation combs[COMBS];
    comb_cascade_modulation(run, p, combs);
    return comb_reverb_output(run, p, x, v, combs);
}

// --- The comb reverb as a whole op ---------------------------------------------------------
// Per sample the op draws seven times from the generator, in a fixed order: the pre-delay walk,
// then the walks of the six combs. Those seven chains (walk, smoothing lowpass, and for a comb
// the sine and the exponential of its gain) never see the signal, and they are where nearly all
// the time goes. With helper threads the op runs in blocks: first the seven chains fill a block
// of taps, then the signal runs through the filters, lines and combs with them. Chain j takes
// draws j, j + 7, j + 14, ... of the op's sequence and keeps its own walk and filter, so each
// chain can run on a thread of its own, and every value is the one the per-sample rule computes.

namespace {

constexpr int CHAINS = COMBS + 1;      // chain 0 is the pre-delay, chain 1 + k comb k
constexpr int32_t CHAIN_BLOCK = 2048;  // samples per block
constexpr int CHAIN_RING = 4;          // blocks in flight between helpers and the signal
constexpr int MAX_HELPERS = COMBS;     // one comb chain each at most

// A block of taps, chain by chain, so that helpers write apart from one another.
struct ChainBlock {
    double predelay[CHAIN_BLOCK];
    CombModulation comb[COMBS][CHAIN_BLOCK];
};

// The chains one thread runs, each with its generator position; their walks and filters live
// in `state` at the indices of the per-sample rule.
struct ChainRunner {
    const CombReverb* p = nullptr;
    const CombReverbWork* work = nullptr;
    EngineState state;
    uint32_t generator[CHAINS] = {};
    int chains[CHAINS] = {};
    int chain_count = 0;
};

// The generator's state after n more steps, in one step: state = A state + C (mod 2^32) n times
// over is A^n state + C (A^(n-1) + ... + A + 1).
struct GeneratorJump {
    uint32_t multiplier;
    uint32_t increment;
};

constexpr std::array<GeneratorJump, CHAINS> generator_jumps() {
    std::array<GeneratorJump, CHAINS> jumps{};
    uint32_t a = 1, c = 0;
    for (int n = 0; n < CHAINS; ++n) {
        jumps[n] = {a, c};
        a = a * 214013u;
        c = c * 214013u + 2531011u;
    }
    return jumps;
}

constexpr std::array<GeneratorJump, CHAINS> GENERATOR_JUMPS = generator_jumps();

void skip_draws(EngineState& state, int n) {
    const GeneratorJump& jump = GENERATOR_JUMPS[n];
    state.rand_state = jump.multiplier * state.rand_state + jump.increment;
}

void run_chain(ChainRunner& r, int chain, int32_t count, ChainBlock& out) {
    EngineState& st = r.state;
    st.rand_state = r.generator[chain];
    const double decay = comb_decay(*r.p);
    for (int32_t s = 0; s < count; ++s) {
        skip_draws(st, chain);
        if (chain == 0) {
            out.predelay[s] = predelay_tap(st, r.p->predelay_ms);
        } else {
            const int k = chain - 1;
            out.comb[k][s] = comb_modulation(st, COMB_CASCADE[k].index, r.work->size[k], decay,
                                             r.work->cutoff[k], COMB_DEPTH);
        }
        skip_draws(st, CHAINS - 1 - chain);
    }
    r.generator[chain] = st.rand_state;
}

void run_chains(ChainRunner& r, int32_t count, ChainBlock& out) {
    for (int k = 0; k < r.chain_count; ++k) run_chain(r, r.chains[k], count, out);
}

// The signal's part of samples first .. first + count - 1, with the taps of one block.
void run_signal(OpRun& run, const ChainBlock& block, int32_t first, int32_t count, double* out) {
    const CombReverb& p = params_of<CombReverb>(run.op);
    EngineState& engine = run.engine;
    const double* input = run.bank.slots[run.op.target].data();
    for (int32_t s = 0; s < count; ++s) {
        const double x = input[first + s];
        const double v = comb_reverb_input(run, x, block.predelay[s]);
        CombModulation combs[COMBS];
        for (int k = 0; k < COMBS; ++k) combs[k] = block.comb[k][s];
        out[first + s] = comb_reverb_output(run, p, x, v, combs);
        if (++engine.delay_write_pos == DELAY_LINE_LENGTH) engine.delay_write_pos = 0;
    }
}

int32_t block_samples(int32_t len, int32_t block) {
    return std::min(CHAIN_BLOCK, len - block * CHAIN_BLOCK);
}

}  // namespace

void render_comb_reverb(OpRun& run, double* out) {
    const int32_t len = run.len;
    if (len <= 0) return;
    const int32_t blocks = (len + CHAIN_BLOCK - 1) / CHAIN_BLOCK;
    const int helpers = std::min({run.engine.helper_threads, MAX_HELPERS, blocks - 1});
    if (helpers <= 0) {
        // On one thread the per-sample rule, its modulation interleaved across the combs, is the
        // faster order.
        const double* input = run.bank.slots[run.op.target].data();
        for (int32_t i = 0; i < len; ++i) {
            out[i] = step_comb_reverb(run, i, input[i]);
            if (++run.engine.delay_write_pos == DELAY_LINE_LENGTH) run.engine.delay_write_pos = 0;
        }
        return;
    }

    // Every chain starts from the generator as the op starts; run_chain skips the other chains'
    // draws around each of its own.
    std::vector<std::unique_ptr<ChainRunner>> runners;
    for (int h = 0; h < helpers; ++h) {
        auto r = std::make_unique<ChainRunner>();
        r->p = &params_of<CombReverb>(run.op);
        r->work = &work_of<CombReverbWork>(run.work);
        for (uint32_t& g : r->generator) g = run.engine.rand_state;
        runners.push_back(std::move(r));
    }
    // The pre-delay chain is the lightest: it goes with the first comb chains.
    for (int j = 0; j < CHAINS; ++j) {
        ChainRunner& r = *runners[j == 0 ? 0 : (j - 1) % helpers];
        r.chains[r.chain_count++] = j;
    }

    auto ring = std::make_unique<ChainBlock[]>(CHAIN_RING);

    std::atomic<int32_t> consumed{0};
    std::atomic<int32_t> produced[MAX_HELPERS];
    for (auto& a : produced) a.store(0);
    std::vector<std::thread> threads;
    for (int h = 0; h < helpers; ++h)
        threads.emplace_back([&, h] {
            for (int32_t b = 0; b < blocks; ++b) {
                wait_for_count(consumed, b - CHAIN_RING + 1);  // its ring entry has been used
                run_chains(*runners[h], block_samples(len, b), ring[b % CHAIN_RING]);
                produced[h].store(b + 1, std::memory_order_release);
                produced[h].notify_one();
            }
        });
    for (int32_t b = 0; b < blocks; ++b) {
        for (int h = 0; h < helpers; ++h) wait_for_count(produced[h], b + 1);
        run_signal(run, ring[b % CHAIN_RING], b * CHAIN_BLOCK, block_samples(len, b), out);
        consumed.store(b + 1, std::memory_order_release);
        consumed.notify_all();
    }
    for (std::thread& t : threads) t.join();
}

// The three tap delays of every stage are fixed for the op.
void setup_ring_reverb(OpRun& run) {
    const RingReverb& p = params_of<RingReverb>(run.op);
    RingReverbWork& w = start_work<RingReverbWork>(run.work);
    for (int k = 0; k < RING_STAGES; ++k) {
        const double spread = repeated_power(p.shape_b, k);
        w.first_delay[k] = p.size * (spread - p.shape_c * repeated_power(p.shape_a, k + 1));
        w.second_delay[k] = p.size * (spread - p.shape_c * repeated_power(p.shape_a, k + 6));
        w.input_delay[k] = RING[k].input_delay * p.size;
    }
}

// With a, b, c the three shape values, S the size (samples) and F the feedback, stage k is
//   A_k = q line(S (b^k - c a^(k+1))) + F line(S (b^k - c a^(k+6))) + factor_k input(delay_k S),
// q = F - 1 for sign mode 1, otherwise 1 - F;
// out = HP((1 - wet) x + 0.2 wet sum A_k), clipped to [-1, 1].
double step_ring_reverb(OpRun& run, int32_t, double x) {
    const RingReverb& p = params_of<RingReverb>(run.op);
    EngineState& engine = run.engine;
    const double q = p.sign_mode == 1 ? p.feedback - 1 : 1 - p.feedback;
    RingReverbWork& w = work_of<RingReverbWork>(run.work);
    double sum = 0;
    for (int k = 0; k < RING_STAGES; ++k) {
        const RingStage& s = RING[k];
        const double a = q * delay_read(engine, s.reads_line, w.first_delay[k]) +
                         p.feedback * delay_read(engine, s.reads_line, w.second_delay[k]) +
                         s.input_factor * delay_read(engine, RING_INPUT_LINE, w.input_delay[k]);
        w.stage[k] = a;
        sum = sum + a;
    }
    double out = highpass_step(engine, RING_OUTPUT_FILTER, (1 - p.wet) * x + 0.2 * p.wet * sum,
                               SLOW_CUTOFF, 0);
    if (out > 1) out = 1;
    if (out < -1) out = -1;
    return out;
}

// Runs after delay_write_pos has advanced: the input and the five stages go to the new position.
void store_ring_reverb(OpRun& run, double x) {
    delay_write(run.engine, RING_INPUT_LINE, x);
    const RingReverbWork& w = work_of<RingReverbWork>(run.work);
    for (int k = 0; k < RING_STAGES; ++k) delay_write(run.engine, RING[k].writes_line, w.stage[k]);
}
