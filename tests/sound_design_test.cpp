// SPDX-License-Identifier: MIT
// The built-in sounds that the song plays are clean: finite, centred, loud enough without
// clipping, and free of clicks where they start and end. They also keep the character the mix
// is built on: a kick with a low body, a snare whose tone stands beside its noise, bright
// cymbals, tones with strong harmonics, and phrases that leave the lows to the bass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/startup_render.h"
#include "data/demo.h"
#include "song/embedded_song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "sound_measures.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

using namespace sound_measures;

struct RenderedBank : ::testing::Test {
    static SampleBank* bank;
    static void SetUpTestSuite() {
        bank = new SampleBank;
        EngineState engine;
        startup_render(*bank, engine, false);
    }
    static void TearDownTestSuite() {
        delete bank;
        bank = nullptr;
    }
};
SampleBank* RenderedBank::bank = nullptr;

constexpr int SONG_SLOTS[] = {1, 4, 8, 9, 11, 14, 15, 16, 17, 18};
constexpr int TEN_MS = 441;

TEST_F(RenderedBank, EverySongSlotIsClean) {
    for (int slot : SONG_SLOTS) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const std::vector<double>& s = bank->slots[slot];
        ASSERT_GT(s.size(), static_cast<size_t>(2 * TEN_MS));
        double peak = 0, sum = 0, tail = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            ASSERT_TRUE(std::isfinite(s[i])) << "sample " << i;
            peak = std::fmax(peak, std::fabs(s[i]));
            sum += s[i];
            if (i >= s.size() - TEN_MS) tail += s[i] * s[i];
        }
        EXPECT_GE(peak, 0.3);
        EXPECT_LE(peak, 1.0);  // the conversion to 16 bits clips above 1
        EXPECT_LT(std::fabs(sum / s.size()), 0.01) << "DC offset";
        EXPECT_LT(std::fabs(s[0]), 0.05) << "click at the start";
        EXPECT_LT(std::sqrt(tail / TEN_MS), 0.01) << "stops short instead of decaying";
    }
}

constexpr int KICK = 1, SNARE = 4, CYMBALS = 8, TONE = 6, BASS = 14;
constexpr size_t CRASH_START = 0x0C * 256;  // the song reaches the crash with sample offset 0C

// The kick's body (below 250 Hz) stays within 20 dB of its peak for 150 to 250 ms and ends between
// 45 and 60 Hz; at least 30 % of the kick's energy lies below 80 Hz.
TEST_F(RenderedBank, KickHasALowBody) {
    const std::vector<double>& kick = bank->slots[KICK];
    EXPECT_GE(band_share(kick, 0, 80), 0.3);
    const std::vector<double> body = filtered(kick, false, 250);
    size_t peak = 0;
    double top = -300;
    for (size_t w = 0; w + TEN_MS <= body.size(); w += TEN_MS) {
        const double level = rms_db(body, w, w + TEN_MS);
        if (level > top) top = level, peak = w;
    }
    size_t end = peak;
    while (end + TEN_MS <= body.size() && rms_db(body, end, end + TEN_MS) > top - 20) end += TEN_MS;
    const double body_ms = (end - peak) / 44.1;
    EXPECT_GE(body_ms, 150);
    EXPECT_LE(body_ms, 250);
    std::vector<size_t> rising;
    for (size_t i = 1; i < end; ++i)
        if (body[i - 1] <= 0 && body[i] > 0) rising.push_back(i);
    ASSERT_GE(rising.size(), 2u);
    const double end_hz = RATE / static_cast<double>(rising.back() - rising[rising.size() - 2]);
    EXPECT_GE(end_hz, 45);
    EXPECT_LE(end_hz, 60);
}

// The snare's tone body (150-250 Hz) is within 10 dB of its noise (above 500 Hz).
TEST_F(RenderedBank, SnareToneStandsBesideItsNoise) {
    const std::vector<double>& snare = bank->slots[SNARE];
    const double tone = band_share(snare, 150, 250), noise = band_share(snare, 500, RATE);
    EXPECT_GE(10 * std::log10(tone / noise), -10);
}

// Slot 8 holds a hat (bright and short) and, from sample offset 0C, a crash (bright and long):
// most energy above 5 kHz in both; the hat gives 90 % of its energy within 80 ms, the crash
// spreads it over more than 0.4 s. The 10 ms before the offset are silent (below -40 dB), so
// that the crash starts without a click and the hat, cut there by the song, has died away.
TEST_F(RenderedBank, CymbalsAreBright) {
    const std::vector<double>& cymbals = bank->slots[CYMBALS];
    ASSERT_GT(cymbals.size(), CRASH_START);
    const std::vector<double> hat(cymbals.begin(), cymbals.begin() + CRASH_START);
    const std::vector<double> crash(cymbals.begin() + CRASH_START, cymbals.end());
    auto time_to_90_percent = [](const std::vector<double>& x) {
        const double total = energy(x);
        double sum = 0;
        size_t i = 0;
        while (i < x.size() && sum < 0.9 * total) sum += x[i] * x[i], ++i;
        return i / RATE;
    };
    EXPECT_GT(band_share(crash, 5000, RATE), 0.5);
    EXPECT_GT(band_share(hat, 5000, RATE), 0.5);
    EXPECT_GT(time_to_90_percent(crash), 0.4);
    EXPECT_LT(time_to_90_percent(hat), 0.08);
    EXPECT_LT(rms_db(cymbals, CRASH_START - TEN_MS, CRASH_START), -40);
}

// The phrases' tone and the bass carry strong harmonics: the third of the tone (the phrases'
// and the lead's voice) at least -12 dB against the fundamental, the bass's at least -15 dB.
// Four periods of C2 are 2697 samples.
TEST_F(RenderedBank, TonesCarryTheirHarmonics) {
    struct Case {
        int slot;
        size_t steady;  // a sample inside the tone's steady part
        double least_third_db;
    };
    for (const Case& c : {Case{TONE, 44100, -12}, Case{BASS, 13485, -15}}) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        ASSERT_GT(bank->slots[c.slot].size(), c.steady + 2697);
        EXPECT_GE(harmonic_db(bank->slots[c.slot], c.steady, 2697, 4, 3), c.least_third_db);
    }
}

// Below 100 Hz belongs to the bass and the kick: every phrase keeps under 5 % of its energy there.
TEST_F(RenderedBank, PhrasesLeaveTheLowsToTheBass) {
    for (int slot : {15, 16, 17, 18}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_LT(band_share(bank->slots[slot], 0, 100), 0.05);
    }
}

// The song loops the lead's and the bass's tones: each loop holds whole periods, so the tone
// after the loop's end repeats the tone after its start (a seam would click on every pass).
TEST_F(RenderedBank, LoopedTonesRepeatSeamlessly) {
    std::unique_ptr<Song> song = load_embedded_song(SampleFill{});
    ASSERT_NE(song, nullptr);
    int looped = 0;
    for (int i = 0; i < song->instrument_count; ++i) {
        const int slot = demo_slot_for_instrument(i);
        const Sample* sample = song->instruments[static_cast<size_t>(i)].samples[0].get();
        if (slot < 0 || !sample || sample->loop_mode != LOOP_FORWARD) continue;
        SCOPED_TRACE("slot " + std::to_string(slot));
        ++looped;
        const std::vector<double>& s = bank->slots[slot];
        const size_t start = sample->loop_start, end = start + sample->loop_length;
        ASSERT_LE(end + TEN_MS, s.size());
        double worst = 0;
        for (size_t k = 0; k < TEN_MS; ++k)
            worst = std::fmax(worst, std::fabs(s[end + k] - s[start + k]));
        EXPECT_LT(worst, 0.01);
    }
    EXPECT_EQ(looped, 2) << "the lead and the bass loop";
}

}  // namespace
