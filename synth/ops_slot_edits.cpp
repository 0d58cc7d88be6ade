// SPDX-License-Identifier: MIT
// Edits of a rendered sample without synthesis: reverse, crop, negate and normalise. Each reads
// its target slot as it was before the op (the result is committed after the last sample).
#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/ops.h"
#include "synth/sample_bank.h"

namespace {

const std::vector<double>& target_samples(const OpRun& run) {
    return run.bank.slots[run.op.target];
}

}  // namespace

// out = target[LEN - 1 - i]; LEN is the target's length.
double step_reverse(OpRun& run, int32_t i, double) { return target_samples(run)[run.len - 1 - i]; }

// out = target[first + i] for the kept range first..last. A range reaching outside the slot
// reads silence there instead of memory past the buffer.
double step_crop(OpRun& run, int32_t i, double) {
    const std::vector<double>& target = target_samples(run);
    const int64_t k = static_cast<int64_t>(params_of<Crop>(run.op).first) + i;
    if (k < 0 || k >= static_cast<int64_t>(target.size())) return 0;
    return target[k];
}

double step_invert(OpRun&, int32_t, double x) { return -x; }

// G = 1 / peak, peak being the largest |target[i]| over i < LEN, and 0 for a silent slot; kept in
// state[0].
void setup_normalise(OpRun& run) {
    const std::vector<double>& target = target_samples(run);
    double peak = 0;
    for (int32_t i = 0; i < run.len && i < static_cast<int32_t>(target.size()); ++i)
        if (std::fabs(target[i]) > peak) peak = std::fabs(target[i]);
    run.state[0] = peak > 0 ? 1 / peak : 0;
}

// out = x * G.
double step_normalise(OpRun& run, int32_t, double x) { return x * run.state[0]; }
