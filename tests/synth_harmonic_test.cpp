// SPDX-License-Identifier: MIT
// The additive harmonic oscillator: the table builder, the harmonic set-up and the pitched read.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "synth/op_data.h"
#include "synth/ops.h"
#include "tests/synth_op_test_util.h"

namespace {

using op_test::OpFixture;

constexpr double PI = 3.14159265358979;

struct HarmonicParams {
    float seconds = 0.1f;
    float amplitude = 1;
    float phase_step = 0;     // P2, half cycles per harmonic
    float random_share = 0;   // P3
    float ripple_depth = 0;   // P4
    float ripple_rate = 0;    // P5
    float ripple_offset = 0;  // P6
    uint8_t note = 57;
    uint8_t law = 7;  // no roll-off
    std::vector<std::pair<float, float>> envelope = {{0, 1}, {1, 1}};
};

// The op's streams as read: P0..P6, then B0 note, B1 point count, B2 law, then table 1.
PatchSetData harmonic_op(uint8_t slot, const HarmonicParams& h) {
    PatchSetData d = op_test::single_op(0x86, slot,
                                        {h.seconds, h.amplitude, h.phase_step, h.random_share,
                                         h.ripple_depth, h.ripple_rate, h.ripple_offset},
                                        {h.note, static_cast<uint8_t>(h.envelope.size()), h.law});
    for (auto [x, y] : h.envelope) {
        d.floats.push_back(x);
        d.floats.push_back(y);
    }
    return d;
}

// Runs the op's set-up alone, as the render core does after its per-op reset.
struct HarmonicSetup {
    std::unique_ptr<OpData> op = std::make_unique<OpData>();
    std::unique_ptr<OpWork> work = std::make_unique<OpWork>();
    EngineState engine;
    SampleBank bank;

    explicit HarmonicSetup(const HarmonicParams& h) {
        const PatchSetData d = harmonic_op(1, h);
        StreamCursor cursor;
        read_op(d.view(), 0, cursor, *op);
        reset_engine_for_op(engine);
        OpRun run{*op, engine, bank, *work};
        setup_harmonic_osc(run);
    }
    const HarmonicWork& harmonic() const { return work_of<HarmonicWork>(*work); }
    double amplitude(int n) const {
        return std::hypot(harmonic().cos_coefficients[n], harmonic().sin_coefficients[n]);
    }
};

// --- build_harmonic_table ------------------------------------------------------------------

TEST(HarmonicTable, HoldsTheCycleFromOneStepAfterPhaseZero) {
    double cos_c[HARMONICS + 1] = {};
    double sin_c[HARMONICS + 1] = {};
    sin_c[1] = 0.5;
    double table[HARMONIC_TABLE_SIZE];
    build_harmonic_table(cos_c, sin_c, table);
    for (int i = 0; i < HARMONIC_TABLE_SIZE; ++i)
        EXPECT_NEAR(table[i], 0.5 * std::sin(2 * PI * (i + 1) / 128), 1e-12) << i;
    EXPECT_NEAR(table[127], 0.0, 1e-12);  // phase 0
    EXPECT_NEAR(table[31], 0.5, 1e-12);   // a quarter cycle
}

struct ClampCase {
    int harmonic_a;
    double cos_a;
    int harmonic_b;
    double cos_b;
    int index;
    double expected;
};

// At T[127] (phase 0) every cosine is 1; at T[63] (half a cycle) harmonic j's is (-1)^j. The
// running sum is clamped before each addition, never after the last.
// clang-format off
const ClampCase CLAMP_CASES[] = {
    {1, 2.0, 63, 0.5, 127, 1.5},    // saturated, then the last harmonic pushes past 1
    {1, 2.0, 63, 0.5, 63, -1.5},
    {1, 2.0, 2, -0.5, 127, 0.5},    // limited, not rescaled: the next harmonic still counts
    {1, -3.0, 40, 0.25, 127, -0.75},
    {1, 0.6, 2, 0.3, 127, 0.9},     // within range: a plain sum
};
// clang-format on

class HarmonicTableClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(HarmonicTableClamp, LimitsTheRunningSum) {
    const ClampCase& c = GetParam();
    double cos_c[HARMONICS + 1] = {};
    double sin_c[HARMONICS + 1] = {};
    cos_c[c.harmonic_a] = c.cos_a;
    cos_c[c.harmonic_b] = c.cos_b;
    double table[HARMONIC_TABLE_SIZE];
    build_harmonic_table(cos_c, sin_c, table);
    EXPECT_NEAR(table[c.index], c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, HarmonicTableClamp, ::testing::ValuesIn(CLAMP_CASES));

// --- set-up --------------------------------------------------------------------------------

struct RollOffCase {
    uint8_t law;
    double (*amplitude)(int n);
};

const RollOffCase ROLL_OFF_CASES[] = {
    {0, [](int) { return 0.15; }},
    {1, [](int n) { return 0.5 / n; }},
    {2, [](int n) { return 1.0 / (n * n); }},
    {3, [](int n) { return 1 / std::log(100.0 * (n - 1) + 10); }},  // ln 10, ln 110, ...
    {4, [](int) { return 1.0; }},
    {7, [](int) { return 1.0; }},
};

class HarmonicRollOff : public ::testing::TestWithParam<RollOffCase> {};

TEST_P(HarmonicRollOff, ScalesEachHarmonic) {
    const RollOffCase& c = GetParam();
    HarmonicParams h;
    h.law = c.law;
    h.amplitude = 0.5f;
    HarmonicSetup s(h);
    for (int n = 1; n <= HARMONICS; ++n) {
        // Phases all 0: every harmonic is a pure sine, carried in the sine coefficient.
        EXPECT_NEAR(s.harmonic().sin_coefficients[n], 0.5 * c.amplitude(n), 1e-12) << n;
        EXPECT_NEAR(s.harmonic().cos_coefficients[n], 0.0, 1e-15) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HarmonicRollOff, ::testing::ValuesIn(ROLL_OFF_CASES));

TEST(HarmonicSetupPhases, RandomShareOneUsesOneDrawPerHarmonic) {
    HarmonicParams h;
    h.random_share = 1;
    h.phase_step = 0.3f;  // without effect at a random share of 1
    HarmonicSetup s(h);
    EngineState reference;
    engine_srand(reference, 0);
    for (int n = 1; n <= HARMONICS; ++n) {
        const double theta = 2 * PI * engine_rand(reference) / 32767;
        EXPECT_NEAR(s.harmonic().cos_coefficients[n], std::sin(theta), 1e-12) << n;
        EXPECT_NEAR(s.harmonic().sin_coefficients[n], std::cos(theta), 1e-12) << n;
    }
    EXPECT_EQ(s.engine.rand_state, reference.rand_state);
}

TEST(HarmonicSetupPhases, ProgressivePhasesStillDrawForEveryHarmonic) {
    HarmonicParams h;
    h.phase_step = 0.5f;  // harmonic n starts n quarter cycles on
    HarmonicSetup s(h);
    for (int n = 1; n <= HARMONICS; ++n) {
        const double theta = n * 0.5 * PI;
        EXPECT_NEAR(s.harmonic().cos_coefficients[n], std::sin(theta), 1e-12) << n;
        EXPECT_NEAR(s.harmonic().sin_coefficients[n], std::cos(theta), 1e-12) << n;
    }
    EngineState reference;
    engine_srand(reference, 0);
    for (int n = 0; n < HARMONICS; ++n) engine_rand(reference);
    EXPECT_EQ(s.engine.rand_state, reference.rand_state);
}

TEST(HarmonicSetupPhases, MixedShareBlendsRandomAndProgressive) {
    HarmonicParams h;
    h.phase_step = 0.25f;
    h.random_share = 0.5f;
    HarmonicSetup s(h);
    EngineState reference;
    engine_srand(reference, 0);
    for (int n = 1; n <= HARMONICS; ++n) {
        const double theta = 2 * PI * 0.5 * engine_rand(reference) / 32767 + 0.5 * n * 0.25 * PI;
        EXPECT_NEAR(std::atan2(s.harmonic().cos_coefficients[n], s.harmonic().sin_coefficients[n]),
                    std::remainder(theta, 2 * PI), 1e-9)
            << n;
    }
}

struct RippleCase {
    float depth, rate, offset;
};

const RippleCase RIPPLE_CASES[] = {
    {1, 1, 0}, {2, 0, 0.25f}, {2, 0, 0.75f}, {2, 0, 0}, {0.5f, 3, 0.1f}, {2, 0.37f, 0.6f},
};

class HarmonicRipple : public ::testing::TestWithParam<RippleCase> {};

TEST_P(HarmonicRipple, ShapesTheSpectrumSinusoidally) {
    const RippleCase& c = GetParam();
    HarmonicParams h;
    h.ripple_depth = c.depth;
    h.ripple_rate = c.rate;
    h.ripple_offset = c.offset;
    HarmonicSetup s(h);
    const double depth = c.depth, rate = c.rate, offset = c.offset;
    for (int n = 1; n <= HARMONICS; ++n) {
        const double spectral = 5.0 * n - 3;
        const double wave = std::sin(2 * PI * (0.1 * rate * spectral + offset));
        const double ripple = std::fabs(1 - depth / 2 + depth / 2 * wave);
        EXPECT_NEAR(s.amplitude(n), ripple, 1e-12) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HarmonicRipple, ::testing::ValuesIn(RIPPLE_CASES));

TEST(HarmonicSetupEnvelope, ReadsEachHarmonicAtItsSpectralPoint) {
    // The envelope is 0 above 0.5: harmonic 32 sits at 157/320, harmonic 33 at 162/320.
    HarmonicParams h;
    h.envelope = {{0, 1}, {0.5f, 1}, {0.5f, 0}, {1, 0}};
    HarmonicSetup s(h);
    for (int n = 1; n <= 32; ++n) EXPECT_NEAR(s.amplitude(n), 1.0, 1e-12) << n;
    for (int n = 33; n <= HARMONICS; ++n) EXPECT_EQ(s.amplitude(n), 0.0) << n;

    h.envelope = {{0, 0}, {1, 1}};  // a ramp: harmonic n at (5n - 3) / 320
    HarmonicSetup ramp(h);
    for (int n = 1; n <= HARMONICS; ++n)
        EXPECT_NEAR(ramp.amplitude(n), (5.0 * n - 3) / 320, 1e-7) << n;
}

// --- rendering -----------------------------------------------------------------------------

TEST_F(OpFixture, HarmonicOscPlaysItsTableAtTheNotePitch) {
    // Law 1, flat envelope, phases 0: harmonic n has amplitude 1 / (2n), a sawtooth-like wave.
    HarmonicParams h;
    h.law = 1;
    render(harmonic_op(3, h));
    ASSERT_EQ(slot(3).size(), 4410u);

    double reference[HARMONIC_TABLE_SIZE];
    for (int i = 0; i < HARMONIC_TABLE_SIZE; ++i) {
        reference[i] = 0;
        for (int n = 1; n <= HARMONICS; ++n)
            reference[i] += std::sin(2 * PI * n * (i + 1) / 128) / (2 * n);
        ASSERT_LT(std::fabs(reference[i]), 1.0);  // the clamp never acts on this spectrum
    }
    EXPECT_NEAR(slot(3)[0], reference[0], 1e-12);  // T[0]: 1/128 of a cycle on
    const std::vector<double> phases = op_test::pitched_phases(57, 4410);
    for (int k = 0; k < 4410; ++k) {
        const double p = phases[k] * 128;
        const int i = static_cast<int>(std::floor(p));
        const double f = p - i;
        const double expected = (1 - f) * reference[i] + f * reference[(i + 1) % 128];
        ASSERT_NEAR(slot(3)[k], expected, 1e-12) << "sample " << k;
    }
}

TEST_F(OpFixture, HarmonicOscWithoutDurationIsEmpty) {
    HarmonicParams h;
    h.seconds = 0;
    fill(3, {1, 2, 3});
    render(harmonic_op(3, h));
    EXPECT_TRUE(slot(3).empty());
}

}  // namespace
