// Not built yet: renders silence.
#include "synth/ops.h"

void setup_granulate(OpRun&) {}
double step_granulate(OpRun&, int32_t, double) { return 0; }
