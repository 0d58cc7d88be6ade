// SPDX-License-Identifier: MIT
#include "synth/render.h"

#include <cmath>
#include <memory>
#include <vector>

#include "synth/engine_state.h"
#include "synth/op_data.h"
#include "synth/op_kinds.h"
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

}  // namespace

void render_op(const OpData& op, SampleBank& bank, EngineState& engine, OpWork& work,
               OpCommit commit) {
    const OpKindInfo& kind = op_kind(op.code);
    const OpRules rules = kind.rules;  // a copy the loop keeps in registers
    reset_engine_for_op(engine);
    OpRun run{op, engine, bank, work};
    // The length depends only on the op's data and the slots; no set-up changes either.
    run.len = op_length(op, slot_lengths(bank));
    if (rules.setup) rules.setup(run);
    if (kind.releases_target) {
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
    const double phase_step = has_pitch ? note_frequency(op_note(op)) / 44100 : 0;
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

bool render_patch_set(const PatchSet& set, SampleBank& bank, EngineState& engine, OpsDone after_op,
                      void* context) {
    allocate_delay_lines(engine);
    // Op data and working storage are large (tables, event store, taps): keep them off the stack.
    auto op = std::make_unique<OpData>();
    auto work = std::make_unique<OpWork>();
    StreamCursor cursor;
    bool finished = true;
    for (int n = 0; n < set.op_count && finished; ++n) {
        read_op(set, n, cursor, *op);
        render_op(*op, bank, engine, *work, OpCommit::copy);
        if (after_op != nullptr && !after_op(n + 1, context)) finished = false;
    }
    bank.slots[SCRATCH_SLOT] = std::vector<double>();
    release_delay_lines(engine);
    return finished;
}
