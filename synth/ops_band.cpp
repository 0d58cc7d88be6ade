// SPDX-License-Identifier: MIT
// OP_BAND_COMPRESSOR and OP_BAND_SHAPER: split the input into a band (a lowpass on FilterState 0
// followed by a highpass on FilterState 1, cut-offs curve_exp6 of their knobs) and the rest,
// reshape the band's level through table 1 on the six-curve's log scale (0 is e^-6, about
// -52 dB; 1 is full scale) and add the rest back. Neither clips.
//
// The compressor follows the band's envelope E (run.state[0], 0 at op start): it jumps to any
// higher |band| and then falls towards envelope_scale |band| by (1 - d) per sample,
// d = curve_exp9(1 - release_knob).
// The band is divided by E and multiplied by curve_exp6(table1(curve_log6(E))).
// The shaper maps every band sample through the odd extension of
// curve_exp6(table1(curve_log6(|band|))), passing samples at or below e^-6 unchanged.
#include <cmath>

#include "synth/curves.h"
#include "synth/engine_state.h"
#include "synth/ops.h"

namespace {

constexpr int BAND_LOWPASS_STATE = 0;
constexpr int BAND_HIGHPASS_STATE = 1;

struct BandSplit {
    double band;
    double rest;
};

BandSplit split_band(OpRun& run, double x) {
    const BandWork& w = work_of<BandWork>(run.work);
    const double lp = lowpass_step(run.engine, BAND_LOWPASS_STATE, x, w.upper_cutoff, 0);
    const double band = highpass_step(run.engine, BAND_HIGHPASS_STATE, lp, w.lower_cutoff, 0);
    return {band, x - band};
}

// curve_log6(v) for e^-6 < |v| <= 1, from log |v|: (log |v| + 6) / 6 with the sign of v.
double log6_level(double v, double log_magnitude) {
    const double r = (log_magnitude + 6.0) / 6.0;
    return v < 0 ? -r : r;
}

}  // namespace

// The knob curves of the edges and the release are fixed for the op: computed once here.
void setup_band_compressor(OpRun& run) {
    const BandCompressor& p = params_of<BandCompressor>(run.op);
    BandWork& w = start_work<BandWork>(run.work);
    w.upper_cutoff = curve_exp6(p.upper_knob);
    w.lower_cutoff = curve_exp6(p.lower_knob);
    w.release = curve_exp9(1 - p.release_knob);
}

void setup_band_shaper(OpRun& run) {
    const BandShaper& p = params_of<BandShaper>(run.op);
    BandWork& w = start_work<BandWork>(run.work);
    w.upper_cutoff = curve_exp6(p.upper_knob);
    w.lower_cutoff = curve_exp6(p.lower_knob);
}

double step_band_compressor(OpRun& run, int32_t, double x) {
    const BandCompressor& p = params_of<BandCompressor>(run.op);
    const BandSplit s = split_band(run, x);
    const double magnitude = std::fabs(s.band);
    double& envelope = run.state[0];
    if (magnitude > envelope) envelope = magnitude;
    const double d = work_of<BandWork>(run.work).release;
    envelope = (1 - d) * envelope + d * p.envelope_scale * magnitude;
    if (envelope == 0) return p.gain * x;
    const double level = envelope > 0 ? curve_log6(envelope) : 0;
    const double gain = curve_exp6(breakpoint_linear(p.level_curve, level));
    return p.gain * (s.rest + s.band * gain / envelope);
}

double step_band_shaper(OpRun& run, int32_t, double x) {
    const BandShaper& p = params_of<BandShaper>(run.op);
    const BandSplit s = split_band(run, x);
    const double magnitude = std::fabs(s.band);
    const double log_magnitude = std::log(magnitude);
    if (log_magnitude <= -6) return p.gain * x;
    const BreakpointTable& curve = p.transfer_curve;
    // curve_log6 takes the logarithm of min(|band|, 1): up to 1 that is the one just taken.
    const double level = magnitude <= 1 ? log6_level(s.band, log_magnitude) : curve_log6(s.band);
    const double shaped_level =
        odd_extension([&curve](double v) { return breakpoint_linear(curve, v); }, level);
    const double shaped = odd_extension(curve_exp6, shaped_level);
    return p.gain * (s.rest + shaped);
}
