// SPDX-License-Identifier: MIT
// The demo's wiring: the schedule of render calls over its patch sets that fills the bank at
// start-up, the bank slot each of them leaves its sounds in, the slot each instrument of the song
// plays, and the greeting printed as each call completes. The program's start-up and the
// library's built-in bank both render from it.
#pragma once

#include <cstdint>
#include <span>

#include "data/demo_slots.h"
#include "synth/patch_set.h"
#include "synth/patch_text.h"
#include "synth/render_graph.h"

struct SampleBank;
struct EngineState;

// One render call of the start-up schedule.
struct DemoStep {
    const PatchSetData& (*patch_set)();
    uint8_t park_in_slot;  // 0: nothing moves after the call; else the phrase work slot moves there
    const char* greeting;  // the console's line (or lines) once the call is complete
};

// Nine render calls over the six built-in patch sets, with four moves that park the processed
// phrases in slots 15 to 18.
inline constexpr int DEMO_STEPS = 9;

// The steps in order.
std::span<const DemoStep> demo_steps();

// The bank slot of each song instrument (0-based), -1 for one without: the table that
// zoramel_module_load_memory_with_bank takes.
std::span<const int> demo_slot_table();
// The slot of instrument `instrument_index`, or -1 when it has none (or is not in the table).
int demo_slot_for_instrument(int instrument_index);

// The names of the demo's slots (demo_slots.h) as its patch sets' text names them: kick, tick,
// snare, tone, phrase, cymbals, lead, tom, bass, kit_phrase, phrase_1 .. phrase_3.
SlotNames demo_slot_names();

// The loader's sample hook for the demo's song: writes each instrument's sample from its slot in
// the sample's stored width (synth/slot_fill.h). `context` is the SampleBank.
void fill_demo_sample(void* context, uint8_t* destination, int32_t byte_count, int bits,
                      int instrument_index, int sample_index);

// Renders the schedule into `bank` (render_steps: `threads` 0 for one per CPU, the same samples
// whatever the number). `step_done` (may be null) is told each step in order once it and every
// step before it are complete; returning false stops the render there and the bank keeps what is
// complete. False when it stopped.
bool render_demo_bank(SampleBank& bank, EngineState& engine, int threads, StepDone step_done,
                      void* context);
