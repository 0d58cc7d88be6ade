#include "synth/render.h"

#include <cmath>
#include <memory>
#include <vector>

#include "synth/engine_state.h"
#include "synth/op_data.h"
#include "synth/ops.h"
#include "synth/sample_bank.h"

double note_frequency(double n) { return 440.0 * std::pow(2.0, (n - 57) / 12); }

double attack_decay_envelope(double t, double attack, double decay, double sustain, double fall) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    if (t < attack + decay) return (1 - sustain) * (attack + decay - t) / decay + sustain;
    return sustain * std::pow(fall, (t - attack - decay) * 0.0001);
}


namespace {

using StepFn = double (*)(OpRun&, int32_t, double);
using SetupFn = void (*)(OpRun&);
using AfterFn = void (*)(OpRun&, double);
using BlockFn = void (*)(OpRun&, double*);

struct OpKindRules {
    SetupFn setup = nullptr;
    StepFn step = nullptr;           // null: the code has no rule and renders silence
    AfterFn after_advance = nullptr; // runs once delay_write_pos has advanced
    // Renders all LEN samples at once, with the same values as the step rule, and advances
    // delay_write_pos as the per-sample loop would. Only for kinds without PITCH_BIT and
    // after_advance; a kind with INPUT_BIT reads its target itself.
    BlockFn block = nullptr;
};

OpKindRules rules_for(uint8_t code) {
    switch (code) {
        case OP_NOISE_TONE: return {nullptr, step_noise_tone};
        case OP_SHAPED_NOISE: return {nullptr, step_shaped_noise};
        case OP_SHAPED_SINE:
        case OP_SHAPED_SINE_2:
        case OP_SHAPED_SINE_3:
        case OP_SHAPED_SINE_4: return {nullptr, step_shaped_sine};
        case OP_SEQUENCE: return {setup_sequence, step_sequence};
        case OP_COPY: return {nullptr, step_copy};
        case OP_MIX: return {nullptr, step_mix};
        case OP_EQUALIZER: return {setup_equalizer, step_equalizer, nullptr, render_equalizer};
        case OP_CROSS_MODULATE: return {nullptr, step_cross_modulate};
        case OP_GRANULATE: return {setup_granulate, step_granulate};
        case OP_HARMONIC_OSC: return {setup_harmonic_osc, step_harmonic_osc};
        case OP_CURVE_OSC_LINEAR:
        case OP_CURVE_OSC_STEP:
        case OP_CURVE_OSC_SMOOTH:
        case OP_CURVE_OSC_BLUR: return {nullptr, step_curve_osc};
        case OP_GAIN_ENVELOPE: return {nullptr, step_gain_envelope};
        case OP_SWEPT_FILTER: return {nullptr, step_swept_filter};
        case OP_SPEED_ENVELOPE: return {nullptr, step_speed_envelope};
        case OP_REVERSE: return {nullptr, step_reverse};
        case OP_CROP: return {nullptr, step_crop};
        case OP_INVERT: return {nullptr, step_invert};
        case OP_NORMALISE: return {nullptr, step_normalise};
        case OP_BAND_COMPRESSOR: return {setup_band_compressor, step_band_compressor};
        case OP_BAND_SHAPER: return {setup_band_shaper, step_band_shaper};
        case OP_CURVE_RESONATOR: return {nullptr, step_curve_resonator};
        case OP_ENSEMBLE: return {setup_ensemble, step_ensemble};
        case OP_FLANGER: return {nullptr, step_flanger};
        case OP_COMB_REVERB:
            return {setup_comb_reverb, step_comb_reverb, nullptr, render_comb_reverb};
        case OP_RING_REVERB: return {setup_ring_reverb, step_ring_reverb, store_ring_reverb};
        default: return {};
    }
}

int32_t duration_length(double seconds) { return static_cast<int32_t>(seconds * 44100); }

}  // namespace

int32_t op_length(const OpData& op, const SlotLengths& lengths) {
    switch (op.code) {
        case OP_NOISE_TONE:
        case OP_SHAPED_NOISE:
        case OP_GRANULATE:
        case OP_SHAPED_SINE:
        case OP_SHAPED_SINE_2:
        case OP_SHAPED_SINE_3:
        case OP_SHAPED_SINE_4:
        case OP_HARMONIC_OSC:
        case OP_CURVE_OSC_LINEAR:
        case OP_CURVE_OSC_STEP:
        case OP_CURVE_OSC_SMOOTH:
        case OP_CURVE_OSC_BLUR:
            return duration_length(op.p[0]);
        case OP_SEQUENCE:
            return static_cast<int32_t>(op.b[1] * sequence_samples_per_row(op));
        case OP_COPY:
            return lengths[op.b[0]];
        case OP_MIX: {
            int32_t longest = 0;
            for (int j = 0; j < 8; ++j)
                if (op.b[j] != 0 && lengths[op.b[j]] > longest) longest = lengths[op.b[j]];
            return longest;
        }
        case OP_CROP:
            return op.crop_last - op.crop_first + 1;
        default:
            return lengths[op.target];
    }
}

namespace {

SlotLengths slot_lengths(const SampleBank& bank) {
    SlotLengths lengths;
    for (int s = 0; s < BANK_SLOTS; ++s) lengths[s] = slot_length(bank, s);
    return lengths;
}

// The scratch samples become the target's content: a copy, so that the scratch slot keeps them as
// render_patch_set leaves it between ops, or moved when nothing reads the scratch slot.
void commit_scratch(SampleBank& bank, int target, OpCommit commit) {
    if (commit == OpCommit::copy) bank.slots[target] = bank.slots[SCRATCH_SLOT];
    else bank.slots[target] = std::move(bank.slots[SCRATCH_SLOT]);
}

double peak_magnitude(const std::vector<double>& slot, int32_t len) {
    double peak = 0;
    for (int32_t i = 0; i < len && i < static_cast<int32_t>(slot.size()); ++i)
        if (std::fabs(slot[i]) > peak) peak = std::fabs(slot[i]);
    return peak;
}

}  // namespace

void render_op(const OpData& op, SampleBank& bank, EngineState& engine, OpWork& work,
               OpCommit commit) {
    reset_engine_for_op(engine);
    OpRun run{op, engine, bank, work};
    const OpKindRules rules = rules_for(op.code);
    if (rules.setup) rules.setup(run);
    run.len = op_length(op, slot_lengths(bank));

    if (op.code == OP_NORMALISE) {
        const double peak = peak_magnitude(bank.slots[op.target], run.len);
        run.state[0] = peak > 0 ? 1 / peak : 0;
    }
    if (op.code == OP_FREE) {
        bank.slots[op.target] = std::vector<double>();
        return;
    }

    // The op renders into the scratch slot, so the target keeps its old content until the commit.
    std::vector<double>& scratch = bank.slots[SCRATCH_SLOT];
    scratch.assign(static_cast<size_t>(run.len > 0 ? run.len : 0), 0.0);
    const std::vector<double>& target = bank.slots[op.target];
    if (rules.block) {
        rules.block(run, scratch.data());
        commit_scratch(bank, op.target, commit);
        return;
    }
    const bool has_input = (op.code & INPUT_BIT) != 0;
    const bool has_pitch = (op.code & PITCH_BIT) != 0;
    const double phase_step = has_pitch ? note_frequency(op.b[0]) / 44100 : 0;
    for (int32_t i = 0; i < run.len; ++i) {
        const double x = has_input ? target[i] : 0;
        const double out = rules.step ? rules.step(run, i, x) : 0;
        if (has_pitch) {
            double& phase = osc_phase(engine);
            phase += phase_step;
            phase -= std::floor(phase);
        }
        if (++engine.delay_write_pos == DELAY_LINE_LENGTH) engine.delay_write_pos = 0;
        if (rules.after_advance) rules.after_advance(run, x);
        scratch[i] = out;
    }
    commit_scratch(bank, op.target, commit);
}

void render_patch_set(const PatchSet& set, SampleBank& bank, EngineState& engine) {
    allocate_delay_lines(engine);
    // Op data and working storage are large (tables, event store, taps): keep them off the stack.
    auto op = std::make_unique<OpData>();
    auto work = std::make_unique<OpWork>();
    StreamCursor cursor;
    for (int n = 0; n < set.op_count; ++n) {
        read_op(set, n, cursor, *op);
        render_op(*op, bank, engine, *work, OpCommit::copy);
    }
    bank.slots[SCRATCH_SLOT] = std::vector<double>();
    release_delay_lines(engine);
}
