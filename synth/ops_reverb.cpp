// Not built yet: renders silence.
#include "synth/ops.h"

double step_comb_reverb(OpRun&, int32_t, double) { return 0; }
double step_ring_reverb(OpRun&, int32_t, double) { return 0; }
void store_ring_reverb(OpRun&, double) {}
