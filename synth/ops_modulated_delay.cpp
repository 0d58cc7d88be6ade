// Not built yet: renders silence.
#include "synth/ops.h"

double step_ensemble(OpRun&, int32_t, double) { return 0; }
double step_flanger(OpRun&, int32_t, double) { return 0; }
