// SPDX-License-Identifier: MIT
// The demo's start-up render: the bank filled by the demo's schedule (data/demo.h), with the
// greeting of each step on the console as it completes.
#pragma once

struct SampleBank;
struct EngineState;

// Renders the demo's bank. With greet, each step's greeting follows its call. Stops between two
// calls when an interrupt has come in (console_interrupt_signal): false then, with the bank only
// partly rendered.
//
// threads: how many ops may render side by side; 0 takes one per CPU the process may run on.
// With more than one, independent ops (the chains of different slots, the four loop-effect
// passes) render on worker threads with the same samples as in order, and an interrupt stops
// them after the op each is on; with one, the calls run one after another on `engine`.
bool startup_render(SampleBank& bank, EngineState& engine, bool greet, int threads = 0);
