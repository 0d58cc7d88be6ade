// Not built yet: renders silence.
#include "synth/ops.h"

double step_reverse(OpRun&, int32_t, double) { return 0; }
double step_crop(OpRun&, int32_t, double) { return 0; }
double step_invert(OpRun&, int32_t, double) { return 0; }
double step_normalise(OpRun&, int32_t, double) { return 0; }
