// The demo's start-up render with its greetings: the schedule of render calls that fills the
// sample bank (lib/builtin_bank.h), one greeting line after each call.
#pragma once

struct SampleBank;
struct EngineState;

// Nine render calls over the six built-in patch sets, with four moves that park the processed
// phrases in slots 15 to 18. With print_progress, one greeting line follows each call. Stops
// between two calls when an interrupt has come in (console_interrupt_signal): false then, with the
// bank only partly rendered.
//
// threads: how many ops may render side by side; 0 takes one per CPU the process may run on.
// With more than one, independent ops (the chains of different slots, the four loop-effect
// passes) render on worker threads with the same samples as in order, and an interrupt stops
// them after the op each is on; with one, the calls run one after another on `engine`.
bool render_schedule(SampleBank& bank, EngineState& engine, bool print_progress, int threads = 0);
