// Not built yet: renders silence.
#include "synth/ops.h"

double step_noise_tone(OpRun&, int32_t, double) { return 0; }
double step_shaped_noise(OpRun&, int32_t, double) { return 0; }
double step_shaped_sine(OpRun&, int32_t, double) { return 0; }
