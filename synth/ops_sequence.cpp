// Not built yet: renders silence.
#include "synth/ops.h"

double sequence_samples_per_row(const OpData& op) { return (op.b[2] * 2646000.0) / (op.tempo * 4.0 * 6.0); }
void setup_sequence(OpRun&) {}
double step_sequence(OpRun&, int32_t, double) { return 0; }
double step_copy(OpRun&, int32_t, double) { return 0; }
double step_mix(OpRun&, int32_t, double) { return 0; }
