// The fixed schedule of render calls that fills the sample bank at start-up.
#pragma once

struct SampleBank;
struct EngineState;

// Nine render calls over the six built-in patch sets, with four moves that park the processed
// phrases in slots 15 to 18. With print_progress, one greeting line follows each call.
void render_schedule(SampleBank& bank, EngineState& engine, bool print_progress);
