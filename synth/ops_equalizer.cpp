// Not built yet: renders silence.
#include "synth/ops.h"

void setup_equalizer(OpRun&) {}
double step_equalizer(OpRun&, int32_t, double) { return 0; }
