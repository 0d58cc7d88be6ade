// Not built yet: renders silence.
#include "synth/ops.h"

double step_cross_modulate(OpRun&, int32_t, double) { return 0; }
