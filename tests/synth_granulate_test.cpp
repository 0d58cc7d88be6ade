// SPDX-License-Identifier: MIT
// OP_GRANULATE: grain scheduling, the six voices, the draw order of a grain start, the read
// position of a grain and the scan, through the render core.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/engine_state.h"
#include "synth/patch_set.h"
#include "tests/synth_op_test_util.h"

namespace {

constexpr uint8_t TARGET = 4;

struct Range {
    float lo;
    float hi;
};

struct Granulation {
    float duration = 0.05f;             // P0, s
    Range attack_ms = {1, 1};           // P1, P2
    Range decay_ms = {1, 1};            // P3, P4
    Range speed_exponent = {0, 0};      // P5, P6
    Range glide_exponent = {-30, -30};  // P7, P8: glide 2^-30, no noticeable bend
    Range interval_ms = {10, 10};       // P9, P10
    Range level = {1, 1};               // P11, P12
    float scan = 0;                     // P13
    float output_level = 1;             // P14
};

PatchSetData granulate(const Granulation& g) {
    return op_test::single_op(
        OP_GRANULATE, TARGET,
        {g.duration, g.attack_ms.lo, g.attack_ms.hi, g.decay_ms.lo, g.decay_ms.hi,
         g.speed_exponent.lo, g.speed_exponent.hi, g.glide_exponent.lo, g.glide_exponent.hi,
         g.interval_ms.lo, g.interval_ms.hi, g.level.lo, g.level.hi, g.scan, g.output_level});
}

// The level of a grain t samples after its start: a linear rise over the attack and a linear
// fall to 0 over the decay (both in ms, with the op's 0.01 ms added).
double grain_envelope(double t, double attack_ms, double decay_ms) {
    return attack_decay_envelope(t, attack_ms * 44.1, decay_ms * 44.1, 0, 0);
}

double grain_total(double attack_ms, double decay_ms) { return (decay_ms + attack_ms) * 44.1; }

// A constant source reads as 1 at every position inside it, so the output shows the envelopes.
std::vector<double> constant_source(int length) { return std::vector<double>(length, 1.0); }

// n / 1000 at sample n: a grain's output then shows its read position.
std::vector<double> ramp(int length) {
    std::vector<double> r(length);
    for (int n = 0; n < length; ++n) r[n] = n / 1000.0;
    return r;
}

// Sum of the grains started at `starts`, each lasting floor(total) + 1 samples.
double sum_of_grains(const std::vector<int>& starts, int i, double attack_ms, double decay_ms) {
    const double total = grain_total(attack_ms, decay_ms);
    double sum = 0;
    for (int s : starts) {
        const double t = i - s;
        if (t >= 0 && t <= std::floor(total)) sum += grain_envelope(t, attack_ms, decay_ms);
    }
    return sum;
}

struct GranulateOpTest : op_test::OpFixture {};

TEST_F(GranulateOpTest, TenMillisecondIntervalsStartGrainsEvery441Samples) {
    fill(TARGET, constant_source(50000));
    Granulation g;
    g.duration = 0.1f;
    g.output_level = 0.5f;
    render(granulate(g));
    ASSERT_EQ(slot(TARGET).size(), 4410u);
    std::vector<int> starts;
    for (int s = 0; s < 4410; s += 441) starts.push_back(s);
    for (int i = 0; i < 4410; ++i)
        ASSERT_NEAR(slot(TARGET)[i], 0.5 * sum_of_grains(starts, i, 1.01, 1.01), 1e-12) << i;
}

TEST_F(GranulateOpTest, AGrainStartDrawsLevelAttackDecaySpeedGlideStartThenInterval) {
    fill(TARGET, constant_source(100000));
    Granulation g;
    g.level = {0.5f, 1};
    g.attack_ms = {1, 3};
    g.decay_ms = {2, 5};
    g.speed_exponent = {-0.5f, 0.5f};
    g.glide_exponent = {-1, 1};
    g.interval_ms = {10, 20};
    g.scan = 1;  // the first grain then starts at source position 0, well inside the slot
    render(granulate(g));

    EngineState reference;
    engine_srand(reference, 0);
    int r[7];
    for (int& v : r) v = engine_rand(reference);
    const double level = 0.5 + r[0] * 0.5 / 32767;
    const double attack = 1 + r[1] * 2.0 / 32767 + 0.01;
    const double decay = 2 + r[2] * 3.0 / 32767 + 0.01;
    const auto next_start = static_cast<int>(r[6] * 10.0 / 32767 * 44.1 + 10 * 44.1);
    const int last = static_cast<int>(std::floor(grain_total(attack, decay)));
    ASSERT_LT(last + 1, next_start);  // the grains do not overlap

    const std::vector<double>& out = slot(TARGET);
    for (int i = 0; i <= last; ++i)
        ASSERT_NEAR(out[i], level * grain_envelope(i, attack, decay), 1e-12) << i;
    for (int i = last + 1; i <= next_start; ++i) ASSERT_EQ(out[i], 0.0) << i;
    EXPECT_GT(out[next_start + 1], 0.0);
}

TEST_F(GranulateOpTest, GrainReadPositionMovesBySpeedAndGlide) {
    // speed 2, glide 0.5: position = 2 t + 0.5 t^2 / total from a start at 0 (scan at sample 0).
    fill(TARGET, ramp(100000));
    Granulation g;
    g.speed_exponent = {1, 1};
    g.glide_exponent = {-1, -1};
    g.attack_ms = {2, 2};
    g.decay_ms = {3, 3};
    g.scan = 1;
    render(granulate(g));
    const double total = grain_total(2.01, 3.01);
    for (int t = 0; t <= static_cast<int>(total); ++t) {
        const double position = 2 * t + 0.5 * t * t / total;
        ASSERT_NEAR(slot(TARGET)[t], grain_envelope(t, 2.01, 3.01) * position / 1000, 1e-9) << t;
    }
}

// A grain's span, total (glide / 2 + speed), is what its read position covers; the room left
// for its start is the source length minus that span minus 2, and a random start takes the
// sixth draw times room / 32767. With glide 2 and speed 1 a grain of 1 ms attack and 1 ms decay
// (total 2.02 * 44.1 = 89.082 samples) spans 2 totals. A source of 181 samples leaves a room of
// 0.836 and the grain plays; 180 and 150 leave no room (the start comes out below 0) and it is
// dropped.
struct SpanCase {
    int source_length;
    bool plays;
};

class GrainSpan : public GranulateOpTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(GrainSpan, LeavesTheRoomForARandomStart) {
    const SpanCase& c = GetParam();
    fill(TARGET, ramp(c.source_length));
    Granulation g;
    g.glide_exponent = {1, 1};  // glide 2
    render(granulate(g));
    const double total = (1.01 + 1.01) * 44.1;
    const double room = c.source_length - total * (2 * 0.5 + 1) - 2;
    ASSERT_EQ(room >= 0, c.plays);
    const double start = 11797 * room / 32767;  // the sixth draw from seed 0
    for (int t = 0; t <= static_cast<int>(total); ++t) {
        const double remaining = total - t;
        const double position = t * ((1 - remaining / total) * 2 + 1) + start;
        const double value = position > c.source_length - 1 ? 0 : position / 1000;
        const double expected = c.plays ? grain_envelope(t, 1.01, 1.01) * value : 0;
        ASSERT_NEAR(slot(TARGET)[t], expected, 1e-12) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GrainSpan,
                         ::testing::Values(SpanCase{1000, true}, SpanCase{181, true},
                                           SpanCase{180, false}, SpanCase{150, false}));

TEST_F(GranulateOpTest, SixVoicesAtMostAndAVoiceIsFreeTheSampleAfterItsGrainEnds) {
    // A start attempt every sample (an interval of 0 gives one sample): grains start at 0..5,
    // then each voice takes its next grain two samples after its last one's final sample.
    fill(TARGET, constant_source(100000));
    Granulation g;
    g.interval_ms = {0, 0};
    g.attack_ms = {2, 2};
    g.decay_ms = {2, 2};
    render(granulate(g));
    const int last = static_cast<int>(std::floor(grain_total(2.01, 2.01)));  // 177
    std::vector<int> starts = {0, 1, 2, 3, 4, 5};
    for (size_t k = 0; starts.back() < 2205; ++k) starts.push_back(starts[k] + last + 2);
    for (int i = 0; i < 2205; ++i)
        ASSERT_NEAR(slot(TARGET)[i], sum_of_grains(starts, i, 2.01, 2.01), 1e-12) << i;
}

TEST_F(GranulateOpTest, FullScanStartsEachGrainAtTheOutputsProgressThroughTheSource) {
    const int length = 20000;
    fill(TARGET, ramp(length));
    Granulation g;
    g.scan = 1;
    render(granulate(g));
    const double total = grain_total(1.01, 1.01);
    const double glide = std::pow(2.0, -30);
    const double room = length - total * (glide * 0.5 + 1) - 2;
    const std::vector<double>& out = slot(TARGET);
    for (int s = 0; s < 2205; s += 441) {
        const double start = room * s / (double(0.05f) * 44100);
        for (int t = 1; t <= static_cast<int>(total); ++t) {
            const double position = start + t;  // speed 1, the glide's share is below 1e-6
            ASSERT_NEAR(out[s + t], grain_envelope(t, 1.01, 1.01) * position / 1000, 1e-6)
                << "grain at " << s << ", t " << t;
        }
    }
}

TEST_F(GranulateOpTest, EmptyOrTooShortSourceRendersSilenceOfTheOpsLength) {
    Granulation g;
    g.duration = 0.25f;
    render(granulate(g));  // empty target: every grain is dropped
    ASSERT_EQ(slot(TARGET).size(), 11025u);
    for (double s : slot(TARGET)) ASSERT_EQ(s, 0.0);

    fill(TARGET, constant_source(80));  // shorter than one grain of 89 samples
    render(granulate(g));
    ASSERT_EQ(slot(TARGET).size(), 11025u);
    for (double s : slot(TARGET)) ASSERT_EQ(s, 0.0);
}

}  // namespace
