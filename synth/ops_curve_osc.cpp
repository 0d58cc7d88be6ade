// Not built yet: renders silence.
#include "synth/ops.h"

double step_curve_osc(OpRun&, int32_t, double) { return 0; }
double step_gain_envelope(OpRun&, int32_t, double) { return 0; }
double step_swept_filter(OpRun&, int32_t, double) { return 0; }
double step_speed_envelope(OpRun&, int32_t, double) { return 0; }
