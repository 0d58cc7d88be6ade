// SPDX-License-Identifier: MIT
// Small helpers for the op-kind tests: a bank and engine to render single ops into, hand-built
// op streams for kinds the builder has no helper for, and reference phase and noise sequences.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/engine_state.h"
#include "synth/patch_set.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace op_test {

struct OpFixture : ::testing::Test {
    SampleBank bank;
    EngineState engine;
    void render(const PatchSetData& data) { render_patch_set(data.view(), bank, engine); }
    void fill(int slot, std::vector<double> values) { bank.slots[slot] = std::move(values); }
    const std::vector<double>& slot(int s) const { return bank.slots[s]; }
};

// One op with its streams given as they are read: floats (parameters, then table points),
// bytes and ints.
inline PatchSetData single_op(uint8_t code, uint8_t slot, std::vector<float> floats = {},
                              std::vector<uint8_t> bytes = {}, std::vector<int32_t> ints = {}) {
    PatchSetData d;
    d.ops = {code};
    d.slots = {slot};
    d.floats = std::move(floats);
    d.bytes = std::move(bytes);
    d.ints = std::move(ints);
    return d;
}

// The phase that a pitched op sees at each of its first `count` samples: 0 first, then advanced
// by note_frequency(note) / 44100 and wrapped after every sample.
inline std::vector<double> pitched_phases(int note, int count) {
    std::vector<double> phases;
    double phase = 0;
    const double step = note_frequency(note) / 44100;
    for (int i = 0; i < count; ++i) {
        phases.push_back(phase);
        phase += step;
        phase -= std::floor(phase);
    }
    return phases;
}

// The first `count` draws of the engine generator after a reseed with 0, as 2 r / 32767 - 1.
inline std::vector<double> noise_from_seed_zero(int count) {
    EngineState fresh;
    engine_srand(fresh, 0);
    std::vector<double> noise;
    for (int i = 0; i < count; ++i) noise.push_back(2.0 * engine_rand(fresh) / 32767 - 1);
    return noise;
}

inline double peak(const std::vector<double>& v) {
    double p = 0;
    for (double s : v) p = std::fmax(p, std::fabs(s));
    return p;
}

inline double rms(const std::vector<double>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += v[i] * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace op_test
