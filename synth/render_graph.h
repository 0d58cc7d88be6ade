// SPDX-License-Identifier: MIT
// A sequence of render calls and slot moves, run with independent ops side by side.
//
// Every op reads a few bank slots and writes one. Taken in the order of the calls, that makes a
// graph: an op waits only for the ops that wrote the slots it reads. Each op renders on a worker
// thread of its own, with its own EngineState and a private bank holding just the slots it reads,
// so it computes exactly what render_patch_set computes for it: every op starts from a reset
// state except delay_write_pos, which each op gets as the sequential render would have it (the
// lengths of all earlier ops, known before anything renders, give it). The write position never
// changes what a delay line holds relative to it, but it enters the rounding of the fractional
// read positions, so it must be the same for the samples to be the same.
// The bank ends up holding, sample for sample, what the calls and moves give one after another.
#pragma once

#include "synth/patch_set.h"

struct SampleBank;
struct EngineState;

// One render call, followed by move_slot(move_from, move_to) when move_from is not 0.
struct RenderStep {
    PatchSet set;
    int move_from = 0;
    int move_to = 0;
};

// Called on the calling thread once the step and all steps before it are done, in step order.
// Returning false stops the run: the ops under way finish, no other starts, and the bank gets
// only what is complete.
using StepDone = bool (*)(int step, void* context);

// Runs `count` steps on `threads` worker threads. `engine` supplies the starting delay_write_pos
// and receives the one the sequential render would leave; its delay lines are not used.
// Returns false, with bank and engine untouched, when the steps cannot be split safely: an op
// names the scratch slot or a slot outside the bank, or a move involves the scratch slot. The
// caller then renders them one after another.
bool render_steps_in_parallel(const RenderStep* steps, int count, SampleBank& bank,
                              EngineState& engine, int threads, StepDone step_done, void* context);

// Runs the steps, side by side when `threads` is above 1 and they can be split, else one after
// another on `engine`; either way the bank and engine end up as the sequential render leaves
// them. threads 0 takes one per CPU the process may run on (available_cpus). False when
// step_done stopped the run (the bank then holds what is complete).
bool render_steps(const RenderStep* steps, int count, SampleBank& bank, EngineState& engine,
                  int threads, StepDone step_done, void* context);
