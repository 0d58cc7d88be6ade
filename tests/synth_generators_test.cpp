// SPDX-License-Identifier: MIT
// Noise-and-tone voice, shaped noise and the pitched shaped sine, rendered through the core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/patch_set_builder.h"
#include "synth/op_data.h"
#include "synth/ops.h"
#include "tests/synth_op_test_util.h"
#include "tests/synth_reference.h"

namespace {

using op_test::OpFixture;

constexpr double TWO_PI = 2 * 3.14159265358979;

double fifth(double s) { return s * s * s * s * s; }
double sixth(double s) { return s * s * s * s * s * s; }
double rounded_clip(double s) { return (s < 0 ? -1 : 1) * (1 - sixth(std::fabs(s) - 1)); }

ShapedOsc plain_sine(float seconds, uint8_t note) { return {seconds, 0.5f, 0.5f, 1.0f, note}; }

// --- OP_SHAPED_SINE ------------------------------------------------------------------------

struct ShapeCase {
    const char* name;
    float skew;
    float shape;
    double (*expected)(double phase);  // the output at a given phase, level 1
};

const ShapeCase SHAPE_CASES[] = {
    {"plain", 0.5f, 0.5f, [](double p) { return std::sin(TWO_PI * p); }},
    {"skew_full_sixth_power", 1.0f, 0.5f, [](double p) { return std::sin(TWO_PI * sixth(p)); }},
    {"skew_full_mirrored", 0.0f, 0.5f,
     [](double p) { return std::sin(TWO_PI * (1 - sixth(p - 1))); }},
    {"skew_half_way", 0.75f, 0.5f,
     [](double p) { return std::sin(TWO_PI * (0.5 * p + 0.5 * sixth(p))); }},
    {"shape_fifth_power", 0.5f, 0.0f, [](double p) { return fifth(std::sin(TWO_PI * p)); }},
    {"shape_rounded_clip", 0.5f, 1.0f, [](double p) { return rounded_clip(std::sin(TWO_PI * p)); }},
    {"shape_half_fifth_power", 0.5f, 0.25f,
     [](double p) {
         const double s = std::sin(TWO_PI * p);
         return 0.5 * s + 0.5 * fifth(s);
     }},
    {"shape_half_clip", 0.5f, 0.75f,
     [](double p) {
         const double s = std::sin(TWO_PI * p);
         return 0.5 * s + 0.5 * rounded_clip(s);
     }},
};

class ShapedSineShapes : public OpFixture, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapedSineShapes, FollowTheSkewAndShapeCurvesAtThePitchedPhase) {
    const ShapeCase& c = GetParam();
    PatchSetBuilder b;
    b.shaped_sine(0x81, 3, {0.05f, c.skew, c.shape, 1.0f, 57});
    render(b.take());
    const std::vector<double> phases = op_test::pitched_phases(57, 2205);
    ASSERT_EQ(slot(3).size(), phases.size());
    for (size_t i = 0; i < phases.size(); ++i)
        ASSERT_NEAR(slot(3)[i], c.expected(phases[i]), 1e-12) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapedSineShapes, ::testing::ValuesIn(SHAPE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpFixture, ShapedSinePlainIs440HzFromPhaseZero) {
    PatchSetBuilder b;
    b.shaped_sine(0x81, 3, plain_sine(0.1f, 57));
    render(b.take());
    ASSERT_EQ(slot(3).size(), 4410u);
    EXPECT_EQ(slot(3)[0], 0.0);
    // The phase is accumulated and wrapped, so it stays close to the ideal 440 Hz sine.
    for (int i : {1, 25, 100, 4409})
        EXPECT_NEAR(slot(3)[i], std::sin(TWO_PI * 440.0 * i / 44100), 1e-9) << i;
}

TEST_F(OpFixture, ShapedSineFourCodesRenderTheSameSamples) {
    PatchSetBuilder b;
    const ShapedOsc p{0.03f, 0.8f, 0.3f, 0.7f, 40};
    b.shaped_sine(0x81, 1, p);
    b.shaped_sine(0x82, 2, p);
    b.shaped_sine(0x83, 3, p);
    b.shaped_sine(0x84, 4, p);
    render(b.take());
    ASSERT_FALSE(slot(1).empty());
    EXPECT_EQ(slot(1), slot(2));
    EXPECT_EQ(slot(1), slot(3));
    EXPECT_EQ(slot(1), slot(4));
}

TEST_F(OpFixture, ShapedSineLevelIsNotClamped) {
    PatchSetBuilder b;
    b.shaped_sine(0x83, 3, {0.05f, 0.5f, 0.5f, 2.5f, 57});
    render(b.take());
    EXPECT_NEAR(op_test::peak(slot(3)), 2.5, 1e-3);
}

// --- OP_SHAPED_NOISE -----------------------------------------------------------------------

struct NoiseShapeCase {
    float skew;  // read but without effect on noise
    float shape;
    float level;
    double (*expected)(double noise);
};

const NoiseShapeCase NOISE_SHAPE_CASES[] = {
    {0.5f, 0.5f, 1.0f, [](double s) { return s; }},
    {0.9f, 0.5f, 1.0f, [](double s) { return s; }},
    {0.5f, 0.0f, 1.0f, [](double s) { return fifth(s); }},
    {0.1f, 1.0f, 1.0f, [](double s) { return rounded_clip(s); }},
    {0.5f, 0.5f, 3.0f, [](double s) { return 3 * s; }},
};

class ShapedNoiseShapes : public OpFixture, public ::testing::WithParamInterface<NoiseShapeCase> {};

TEST_P(ShapedNoiseShapes, ShapeTheGeneratorSequenceFromSeedZero) {
    const NoiseShapeCase& c = GetParam();
    PatchSetBuilder b;
    b.shaped_noise(5, {0.05f, c.skew, c.shape, c.level, 60});
    render(b.take());
    const std::vector<double> noise = op_test::noise_from_seed_zero(2205);
    ASSERT_EQ(slot(5).size(), noise.size());
    for (size_t i = 0; i < noise.size(); ++i)
        ASSERT_NEAR(slot(5)[i], c.expected(noise[i]), 1e-12) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapedNoiseShapes, ::testing::ValuesIn(NOISE_SHAPE_CASES));

TEST_F(OpFixture, RoundedClipShapeKeepsFullScaleAndZero) {
    // Shaping maps ±1 to ±1 and 0 to 0 and never exceeds full scale for |s| <= 1.
    PatchSetBuilder b;
    b.shaped_noise(5, {0.1f, 0.5f, 1.0f, 1.0f, 0});
    render(b.take());
    const std::vector<double> noise = op_test::noise_from_seed_zero(4410);
    for (size_t i = 0; i < noise.size(); ++i) {
        ASSERT_LE(std::fabs(slot(5)[i]), 1.0);
        ASSERT_GE(std::fabs(slot(5)[i]), std::fabs(noise[i]) - 1e-15);  // pushed towards ±1
        ASSERT_EQ(slot(5)[i] < 0, noise[i] < 0);
    }
    EXPECT_EQ(rounded_clip(1.0), 1.0);
    EXPECT_EQ(rounded_clip(-1.0), -1.0);
    EXPECT_EQ(rounded_clip(0.0), 0.0);
}

// --- OP_NOISE_TONE -------------------------------------------------------------------------

// Filters wide open (highpass knob 0, lowpass knob 1, no envelope reach), no sine, noise at 1.
NoiseTone open_noise(float seconds) {
    NoiseTone p{};
    p.duration = seconds;
    p.frequency = 440;
    p.tone_decay = 0.1f;
    p.tone_fall = 0.5f;
    p.tone_sustain = 0.5f;
    p.filter_attack = 0;
    p.filter_fall_root = 1;
    p.lowpass_knob = 1;
    p.highpass_knob = 0;
    p.noise_level = 1;
    p.sine_level = 1;
    p.sine_multiplier = 0;
    p.noise_multiplier = 1;
    p.sine_routing = 0;
    p.filter_order = 1;
    return p;
}

struct FilterEnvelopeCase {
    float attack_s;
    float fall_root;
    int sample;
    double env1;
};

// env1: a linear rise over P5 seconds (P5 = 0 skips it), then a fall by P6^2 every 10000 samples.
const FilterEnvelopeCase FILTER_ENVELOPE_CASES[] = {
    {0.0f, 0.5f, 0, 1.0},       {0.0f, 0.5f, 10000, 0.25}, {0.0f, 0.5f, 20000, 0.0625},
    {0.0f, 1.0f, 15000, 1.0},   {0.01f, 0.5f, 0, 0.0},     {0.01f, 0.5f, 100, 100 / 441.0},
    {0.01f, 0.5f, 10441, 0.25},
};

class NoiseToneFilterEnvelope : public OpFixture,
                                public ::testing::WithParamInterface<FilterEnvelopeCase> {};

TEST_P(NoiseToneFilterEnvelope, ScalesTheNoise) {
    const FilterEnvelopeCase& c = GetParam();
    NoiseTone p = open_noise(0.5f);
    p.filter_attack = c.attack_s;
    p.filter_fall_root = c.fall_root;
    PatchSetBuilder b;
    b.noise_tone(1, p);
    render(b.take());
    const std::vector<double> noise = op_test::noise_from_seed_zero(c.sample + 1);
    ASSERT_EQ(slot(1).size(), 22050u);
    EXPECT_NEAR(slot(1)[c.sample], noise[c.sample] * c.env1, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseToneFilterEnvelope,
                         ::testing::ValuesIn(FILTER_ENVELOPE_CASES));

TEST_F(OpFixture, NoiseToneDrySineFollowsTheToneEnvelopeInLevelAndPitch) {
    NoiseTone p = open_noise(0.5f);
    p.frequency = 1000;
    p.tone_decay = 0.1f;  // 4410 samples from 1 down to 0.5, then halving every 10000
    p.tone_sustain = 0.5f;
    p.tone_fall = 0.5f;
    p.sine_multiplier = 1;
    p.noise_multiplier = 0;
    p.sine_level = 0.8f;
    PatchSetBuilder b;
    b.noise_tone(1, p);
    render(b.take());
    ASSERT_EQ(slot(1).size(), 22050u);
    double phase = 0;
    const double decay = static_cast<double>(0.1f) * 1000 * 44.1;
    for (int i = 0; i < 22050; ++i) {
        const double env2 = attack_decay_envelope(i, 0, decay, 0.5, 0.5);
        const double expected = std::sin(TWO_PI * phase) * static_cast<double>(0.8f) * env2;
        ASSERT_NEAR(slot(1)[i], expected, 1e-9) << "sample " << i;
        phase += 1000 * env2 / 44100;
        phase -= std::floor(phase);
    }
    EXPECT_EQ(slot(1)[0], 0.0);
}

TEST_F(OpFixture, NoiseToneFilteredPartIsClampedAndDrySineIsNot) {
    NoiseTone loud_noise = open_noise(0.2f);
    loud_noise.noise_level = 5;
    NoiseTone dry_sine = open_noise(0.2f);
    dry_sine.noise_multiplier = 0;
    dry_sine.sine_multiplier = 1;
    dry_sine.sine_level = 3;
    dry_sine.tone_sustain = 1;  // env2 stays at 1
    NoiseTone routed_sine = dry_sine;
    routed_sine.sine_routing = 1;
    PatchSetBuilder b;
    b.noise_tone(1, loud_noise);
    b.noise_tone(2, dry_sine);
    b.noise_tone(3, routed_sine);
    render(b.take());
    EXPECT_EQ(op_test::peak(slot(1)), 1.0);
    EXPECT_NEAR(op_test::peak(slot(2)), 3.0, 1e-2);
    EXPECT_EQ(op_test::peak(slot(3)), 1.0);
}

TEST_F(OpFixture, NoiseToneWithoutSineMultiplierIsTheFilteredNoiseOnly) {
    NoiseTone a = open_noise(0.1f);
    a.lowpass_knob = 0.6f;
    a.highpass_knob = 0.3f;
    a.resonance = 0.4f;
    a.sine_multiplier = 0;
    NoiseTone b = a;
    b.frequency = 123;
    b.sine_level = 0.3f;
    b.sine_routing = 1;
    PatchSetBuilder builder;
    builder.noise_tone(1, a);
    builder.noise_tone(2, b);
    render(builder.take());
    ASSERT_EQ(slot(1).size(), 4410u);
    EXPECT_GT(op_test::peak(slot(1)), 0.01);
    EXPECT_EQ(slot(1), slot(2));
}

TEST_F(OpFixture, NoiseToneFilterOrderZeroRunsTheFilterPairTwice) {
    NoiseTone p = open_noise(0.2f);
    p.lowpass_knob = 0.5f;  // cut-off e^-3 of Nyquist: white noise loses most of its energy
    NoiseTone twice = p;
    twice.filter_order = 0;
    PatchSetBuilder b;
    b.noise_tone(1, p);
    b.noise_tone(2, twice);
    render(b.take());
    const double once_rms = op_test::rms(slot(1), 1000, 8820);
    const double twice_rms = op_test::rms(slot(2), 1000, 8820);
    EXPECT_GT(once_rms, 0.05);
    EXPECT_LT(twice_rms, 0.9 * once_rms);
}

// OP_NOISE_TONE written out from its definition: both envelopes, the noise draw, the enveloped
// cut-offs, the filter pair (twice when B3 = 0), the clamp and the pitch that follows env2.
std::vector<double> expected_noise_tone(const NoiseTone& p, int length) {
    const double frequency = p.frequency, tone_decay = p.tone_decay, tone_fall = p.tone_fall,
                 tone_sustain = p.tone_sustain, filter_attack = p.filter_attack,
                 fall_root = p.filter_fall_root, lowpass_knob = p.lowpass_knob,
                 highpass_knob = p.highpass_knob, lowpass_reach = p.lowpass_env_amount,
                 highpass_reach = p.highpass_env_amount, resonance = p.resonance,
                 noise_level = p.noise_level, sine_level = p.sine_level;
    reference::Filters f;
    EngineState generator;
    engine_srand(generator, 0);
    double phase = 0;
    std::vector<double> out(length);
    for (int i = 0; i < length; ++i) {
        const double env1 =
            reference::attack_decay(i, filter_attack * 1000 * 44.1, 0, 1, fall_root * fall_root);
        const double env2 =
            reference::attack_decay(i, 0, tone_decay * 1000 * 44.1, tone_sustain, tone_fall);
        const double sine = std::sin(TWO_PI * phase) * (p.sine_multiplier * sine_level) * env2;
        const double noise = 2.0 * engine_rand(generator) / 32767 - 1;
        const double hp_cutoff = reference::exp6(highpass_knob) * (highpass_reach * env1 + 1);
        const double lp_cutoff = reference::exp6(lowpass_knob) * (lowpass_reach * env1 + 1);
        const double in = env1 * p.noise_multiplier * noise_level * noise + p.sine_routing * sine;
        double y = f.lowpass(1, f.highpass(0, in, hp_cutoff, resonance), lp_cutoff, resonance);
        if (p.filter_order == 0)
            y = f.lowpass(3, f.highpass(2, y, hp_cutoff, resonance), lp_cutoff, resonance);
        y = std::clamp(y, -1.0, 1.0);
        phase += frequency * env2 / 44100;
        phase -= std::floor(phase);
        out[i] = (1 - p.sine_routing) * sine + y;
    }
    return out;
}

struct NoiseToneCase {
    const char* name;
    NoiseTone params;
};

NoiseTone voice(float lowpass_knob, float highpass_knob, float lowpass_reach,
                float highpass_reach) {
    NoiseTone p = open_noise(0.1f);
    p.filter_attack = 0.002f;  // env1 rises over 88.2 samples, then falls by 0.49 per 10000
    p.filter_fall_root = 0.7f;
    p.lowpass_knob = lowpass_knob;
    p.highpass_knob = highpass_knob;
    p.lowpass_env_amount = lowpass_reach;
    p.highpass_env_amount = highpass_reach;
    return p;
}

NoiseTone with(NoiseTone p, void (*change)(NoiseTone&)) {
    change(p);
    return p;
}

// clang-format off
const NoiseToneCase NOISE_TONE_CASES[] = {
    {"highpass_follows_its_envelope_reach", voice(1, 0.5f, 0, 3)},
    {"highpass_reach_below_zero", voice(1, 0.7f, 0, -0.8f)},
    {"lowpass_follows_its_envelope_reach", voice(0.4f, 0, 4, 0)},
    {"four_poles_with_both_reaches",
     with(voice(0.6f, 0.3f, -0.5f, 2), [](NoiseTone& p) {
         p.filter_order = 0;
         p.resonance = 0.3f;
     })},
    {"resonant_routed_sine_with_falling_pitch",
     with(voice(0.7f, 0.4f, 1, 1), [](NoiseTone& p) {
         p.sine_multiplier = 1;
         p.sine_routing = 1;
         p.frequency = 300;
         p.tone_decay = 0.03f;
         p.tone_sustain = 0.2f;
         p.tone_fall = 0.4f;
         p.sine_level = 0.6f;
         p.noise_level = 0.5f;
         p.resonance = 0.6f;
     })},
    {"dry_sine_beside_filtered_noise",
     with(voice(0.5f, 0.2f, 0.5f, 1.5f), [](NoiseTone& p) {
         p.sine_multiplier = 1;
         p.frequency = 180;
         p.sine_level = 0.4f;
         p.noise_level = 3;  // the filtered part clamps
     })},
};
// clang-format on

class NoiseToneVoices : public OpFixture, public ::testing::WithParamInterface<NoiseToneCase> {};

TEST_P(NoiseToneVoices, FollowTheEnvelopesFiltersAndPitchSampleBySample) {
    const NoiseTone& p = GetParam().params;
    PatchSetBuilder b;
    b.noise_tone(1, p);
    render(b.take());
    const std::vector<double> expected = expected_noise_tone(p, 4410);
    ASSERT_EQ(slot(1).size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(slot(1)[i], expected[i], 1e-9) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseToneVoices, ::testing::ValuesIn(NOISE_TONE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoiseToneStep, DrawsOneRandomValuePerSampleEvenWithoutNoise) {
    auto op = std::make_unique<OpData>();
    op->code = OP_NOISE_TONE;
    NoiseTone p{};
    p.duration = 0.1;
    p.frequency = 440;
    p.lowpass_knob = 1;
    p.sine_multiplier = 1;
    p.noise_multiplier = 0;
    p.filter_order = 1;
    op->params = p;
    EngineState engine;
    SampleBank bank;
    auto work = std::make_unique<OpWork>();
    reset_engine_for_op(engine);
    OpRun run{*op, engine, bank, *work};
    run.len = 4410;
    for (int i = 0; i < 100; ++i) step_noise_tone(run, i, 0);
    EngineState reference;
    engine_srand(reference, 0);
    for (int i = 0; i < 100; ++i) engine_rand(reference);
    EXPECT_EQ(engine.rand_state, reference.rand_state);
}

}  // namespace
