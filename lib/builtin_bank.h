// The demo's start-up render: the fixed schedule of render calls that fills the sample bank from
// the built-in patch sets.
#pragma once

#include <span>

#include "lib/zoramel.h"
#include "synth/patch_set.h"
#include "synth/render_graph.h"

struct SampleBank;
struct EngineState;

// Nine render calls over the six built-in patch sets, with four moves that park the processed
// phrases in slots 15 to 18.
inline constexpr int BUILTIN_STEPS = ZORAMEL_BUILTIN_STEPS;
// The work slot of the phrase pipeline: every phrase set leaves its sequence here and the loop
// effects process it in place.
inline constexpr int PHRASE_WORK_SLOT = 7;

struct BuiltinStep {
    const PatchSetData& (*patch_set)();
    int park_in_slot;  // 0: no move after this step; else PHRASE_WORK_SLOT moves there
};

// The steps in order.
std::span<const BuiltinStep> builtin_steps();

// Renders the schedule into `bank`. `step_done` (may be null) is told each step in order once it
// and every step before it are complete; returning false stops the render there (the ops under
// way finish, no other starts) and the bank keeps what is complete. False when it stopped.
//
// threads: how many ops may render side by side; 0 takes one per CPU the process may run on.
// With more than one, independent ops (the chains of different slots, the four loop-effect
// passes) render on worker threads with the same samples as in order; with one, the calls run
// one after another on `engine`.
bool render_builtin_bank(SampleBank& bank, EngineState& engine, int threads, StepDone step_done,
                         void* context);
