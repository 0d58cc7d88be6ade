// Not built yet: renders silence.
#include "synth/ops.h"

double step_curve_resonator(OpRun&, int32_t, double) { return 0; }
