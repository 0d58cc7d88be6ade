// Not built yet: renders silence.
#include "synth/ops.h"

void build_harmonic_table(const double*, const double*, double*) {}
void setup_harmonic_osc(OpRun&) {}
double step_harmonic_osc(OpRun&, int32_t, double) { return 0; }
