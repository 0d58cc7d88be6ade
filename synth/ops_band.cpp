// Not built yet: renders silence.
#include "synth/ops.h"

double step_band_compressor(OpRun&, int32_t, double) { return 0; }
double step_band_shaper(OpRun&, int32_t, double) { return 0; }
