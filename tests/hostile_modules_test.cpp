// SPDX-License-Identifier: MIT
// Hostile modules built here, through the built program (zoramel --play FILE --wav OUT): values
// beyond their ranges, slides held for minutes at the fastest tempo, envelopes that never reach
// their points, no channels at all. Each must end with the expected status and message and must
// not sound louder than its legal twin (the same module with the value at its limit): out-of-range
// data never reaches the mix. Under the sanitizer build the program is the sanitized one, so an
// overflow on the way is a report on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "audio_test_support.h"
#include "child_process.h"
#include "scratch_dir.h"
#include "song_test_support.h"

namespace {

using namespace song_test;

constexpr uint8_t C4 = 49;
constexpr uint8_t ENVELOPE_ON = 1;
constexpr uint8_t ENVELOPE_LOOP = 4;
constexpr int16_t TONE_AMPLITUDE = 4000;

// 16 rows of two channels whose channel 0 carries `volume_byte` and `effect` on every row and,
// with `note`, starts instrument 1 on row 0.
XmPattern tone_pattern(bool note, uint8_t volume_byte, uint8_t effect, uint8_t parameter) {
    XmPattern p;
    p.rows = 16;
    for (int row = 0; row < p.rows; ++row) {
        const bool starts = note && row == 0;
        const int mask = 0x80 | (starts ? 0x03 : 0) | (volume_byte ? 0x04 : 0) |
                         (effect || parameter ? 0x18 : 0);
        p.packed.push_back(static_cast<uint8_t>(mask));
        if (starts) p.packed.insert(p.packed.end(), {C4, 1});
        if (volume_byte) p.packed.push_back(volume_byte);
        if (effect || parameter) p.packed.insert(p.packed.end(), {effect, parameter});
        p.packed.push_back(0x80);  // channel 1: empty
    }
    return p;
}

// Two channels and a looped square wave (100 entries) started on row 0 of the first pattern.
// With `held`, a second pattern without the note follows, and the song restarts there: played
// with --loop, the note is held for ever under the column and the effect.
XmModule tone_module(uint8_t volume_byte = 0, uint8_t effect = 0, uint8_t parameter = 0,
                     bool held = false) {
    XmModule m;
    m.patterns.push_back(tone_pattern(true, volume_byte, effect, parameter));
    if (held) {
        m.patterns.push_back(tone_pattern(false, volume_byte, effect, parameter));
        m.song_length = 2;
        m.orders[1] = 1;
        m.restart = 1;
    }
    XmInstrument instrument;
    std::vector<int16_t> wave;
    for (int i = 0; i < 100; ++i) wave.push_back(i < 50 ? TONE_AMPLITUDE : -TONE_AMPLITUDE);
    instrument.samples.push_back(sample16(wave, 0x01, 0, 100));
    m.instruments.push_back(instrument);
    return m;
}

struct Render {
    int status = -1;  // exit status, or 128 + the signal that ended the program
    std::string error;
    bool written = false;
    std::vector<int16_t> samples;  // interleaved stereo
};

// seconds > 0: --seconds with --loop; otherwise the song once through.
Render render(const XmModule& module, double seconds, const char* rules,
              const test_support::ScratchDir& dir, const std::string& name) {
    const std::string in = dir.file(name + ".xm");
    const std::string out = dir.file(name + ".wav");
    test_support::ChildOptions options;
    options.stderr_path = dir.file(name + ".err");
    test_support::write_file(in, build_xm(module));
    std::vector<std::string> args = {ZORAMEL_BINARY, "--quiet", "--play", in, "--wav", out};
    if (seconds > 0) args.insert(args.end(), {"--loop", "--seconds", std::to_string(seconds)});
    if (rules != nullptr) args.insert(args.end(), {"--rules", rules});
    Render result;
    result.status = test_support::run_to_end(args, options, 240.0);
    result.error = test_support::read_file(options.stderr_path);
    audio_test::SoundFile file;
    result.written = audio_test::read_sound_file(out, file);
    result.samples = file.samples;
    return result;
}

int64_t clipped(const std::vector<int16_t>& samples) {
    int64_t count = 0;
    for (int16_t s : samples) count += s == INT16_MAX || s == INT16_MIN;
    return count;
}

int peak(const std::vector<int16_t>& samples) {
    int top = 0;
    for (int16_t s : samples) top = std::max(top, std::abs(static_cast<int>(s)));
    return top;
}

// Sign changes of the left channel over the last `seconds` of the render.
int zero_crossings_at_end(const std::vector<int16_t>& samples, double seconds) {
    const size_t frames = samples.size() / 2;
    const auto span = static_cast<size_t>(seconds * 44100);
    int crossings = 0;
    int last_sign = 0;
    for (size_t f = frames > span ? frames - span : 0; f < frames; ++f) {
        const int sign = (samples[2 * f] > 0) - (samples[2 * f] < 0);
        if (sign != 0 && last_sign != 0 && sign != last_sign) ++crossings;
        if (sign != 0) last_sign = sign;
    }
    return crossings;
}

enum class Expect {
    SAME_AS_LEGAL,       // the render equals the legal twin's, frame for frame
    SILENT,              // a render of silence
    PITCH_AT_THE_FLOOR,  // the last 5 s play at the 100 Hz floor: about 2 sign changes a second
    LOUDER_THAN_LEGAL,   // Cxx above 64 stays as given: louder than the twin by xx / 64
    REFUSED,             // no file
};

struct HostileCase {
    const char* name;
    std::function<XmModule()> hostile;
    std::function<XmModule()> legal;  // the twin with the value at its limit; null: none
    double seconds;                   // --loop --seconds; 0: the song once through
    int status;
    const char* message;  // the one line on standard error; null: nothing there
    Expect expect;
    const char* rules = nullptr;  // --rules; null: the default (FastTracker 2's)
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

class HostileModules : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileModules, StatusMessageAndNoSoundFromOutOfRangeData) {
    const HostileCase& c = GetParam();
    test_support::ScratchDir dir;
    const Render got = render(c.hostile(), c.seconds, c.rules, dir, "hostile");
    EXPECT_EQ(got.status, c.status) << got.error;
    if (c.message) {
        EXPECT_EQ(got.error,
                  std::string("zoramel: ") + dir.file("hostile.xm") + ": " + c.message + "\n");
    } else {
        EXPECT_EQ(got.error, "");
    }
    if (c.expect == Expect::REFUSED) {
        EXPECT_FALSE(got.written);
        return;
    }
    ASSERT_TRUE(got.written);
    ASSERT_GT(got.samples.size(), 0u);
    EXPECT_EQ(clipped(got.samples), 0);
    switch (c.expect) {
    case Expect::SAME_AS_LEGAL: {
        const Render legal = render(c.legal(), c.seconds, c.rules, dir, "legal");
        ASSERT_EQ(legal.status, 0) << legal.error;
        EXPECT_GT(peak(legal.samples), 0);
        EXPECT_TRUE(got.samples == legal.samples)
            << "peak " << peak(got.samples) << ", legal twin's " << peak(legal.samples);
        break;
    }
    case Expect::SILENT: EXPECT_EQ(peak(got.samples), 0); break;
    case Expect::PITCH_AT_THE_FLOOR: EXPECT_LE(zero_crossings_at_end(got.samples, 5.0), 12); break;
    case Expect::LOUDER_THAN_LEGAL: {
        const Render legal = render(c.legal(), c.seconds, c.rules, dir, "legal");
        ASSERT_EQ(legal.status, 0) << legal.error;
        EXPECT_NEAR(peak(got.samples), peak(legal.samples) * 255.0 / 64, peak(got.samples) * 0.05);
        break;
    }
    case Expect::REFUSED: break;
    }
}

XmModule with_volume_envelope(std::vector<std::pair<uint16_t, uint16_t>> points) {
    XmModule m = tone_module();
    m.instruments[0].volume_points = std::move(points);
    m.instruments[0].bytes[8] = ENVELOPE_ON;
    return m;
}

XmModule with_sample_volume(uint8_t volume) {
    XmModule m = tone_module();
    m.instruments[0].samples[0].volume = volume;
    return m;
}

// The fastest tempo and the longest rows, the volume column's pan slide on every row, and a
// panning envelope at `value`.
XmModule panning_slides_at_top_tempo(uint16_t value) {
    XmModule m = tone_module(0xEF, 0, 0, true);
    m.speed = 32767;
    m.bpm = 32767;
    m.instruments[0].panning_points = {{0, value}, {100, value}};
    m.instruments[0].bytes[9] = ENVELOPE_ON;
    return m;
}

// A 12-point envelope falling to 0 at its last point, looping from point 2 to `loop_end`.
XmModule twelve_points(uint8_t type, uint8_t loop_end) {
    XmModule m = tone_module();
    XmInstrument& in = m.instruments[0];
    for (uint16_t k = 0; k < 12; ++k) {
        in.volume_points.push_back({uint16_t(2 * k), uint16_t(k == 11 ? 0 : 64 - 4 * k)});
    }
    in.bytes[3] = 2;
    in.bytes[4] = loop_end;
    in.bytes[8] = type;
    return m;
}

XmModule with_envelopes(std::vector<std::pair<uint16_t, uint16_t>> volume,
                        std::vector<std::pair<uint16_t, uint16_t>> panning) {
    XmModule m = with_volume_envelope(std::move(volume));
    m.instruments[0].panning_points = std::move(panning);
    m.instruments[0].bytes[9] = ENVELOPE_ON;
    return m;
}

XmModule with_channels(uint16_t channels) {
    XmModule m = tone_module();
    m.channels = channels;
    return m;
}

// clang-format off
const HostileCase HOSTILE_CASES[] = {
    // The shape of play_xm_vol_env_clamp.xm (44 % of its samples clipped).
    {"volume_envelope_beyond_64",
     [] { return with_volume_envelope({{0, 15}, {4, 32767}, {7, 65535}, {8, 128}}); },
     [] { return with_volume_envelope({{0, 15}, {4, 64}, {7, 64}, {8, 64}}); }, 0, 0, nullptr,
     Expect::SAME_AS_LEGAL},
    {"sample_volume_255", [] { return with_sample_volume(255); },
     [] { return with_sample_volume(64); }, 0, 0, nullptr, Expect::SAME_AS_LEGAL},
    // Overflowed set_panning within 5 s.
    {"panning_envelope_at_65535_under_pan_slides_at_the_fastest_tempo",
     [] { return panning_slides_at_top_tempo(65535); },
     [] { return panning_slides_at_top_tempo(64); }, 5, 0, nullptr, Expect::SAME_AS_LEGAL},
    // 2FF at speed 31 and 32767 BPM: the period passed 2^31 after 146 s and the pitch jumped
    // from the floor to the top step.
    {"portamento_down_held_for_150_s_at_the_fastest_tempo",
     [] {
         XmModule m = tone_module(0, 0x02, 0xFF, true);
         m.speed = 31;
         m.bpm = 32767;
         return m;
     },
     nullptr, 150, 0, nullptr, Expect::PITCH_AT_THE_FLOOR},
    // A loop end the points never reach is no loop: the envelope ends at 0.
    {"loop_end_beyond_twelve_points", [] { return twelve_points(ENVELOPE_ON | ENVELOPE_LOOP, 20); },
     [] { return twelve_points(ENVELOPE_ON, 20); }, 0, 0, nullptr, Expect::SAME_AS_LEGAL},
    // Point ticks that fall: the segment after point 1 never meets its end point and would carry
    // the value ever further; it holds at the edge, as the envelope that ends there does.
    {"envelope_point_ticks_that_fall",
     [] { return with_envelopes({{0, 0}, {10, 64}, {5, 0}}, {{0, 32}, {4, 0}, {2, 64}}); },
     [] { return with_envelopes({{0, 0}, {10, 64}}, {{0, 32}, {4, 0}}); }, 0, 0, nullptr,
     Expect::SAME_AS_LEGAL},
    {"no_channels_play_as_silence", [] { return with_channels(0); }, nullptr, 0, 0, nullptr,
     Expect::SILENT},
    // Cxx beyond C40: the demo's rules play the volume as given, FastTracker 2's at 64.
    {"set_volume_255_stays_as_given_by_the_demos_rules",
     [] { return tone_module(0, 0x0C, 0xFF); }, [] { return tone_module(0, 0x0C, 0x40); }, 0, 0,
     nullptr, Expect::LOUDER_THAN_LEGAL, "demo"},
    {"set_volume_255_is_64_by_fasttracker_2s_rules", [] { return tone_module(0, 0x0C, 0xFF); },
     [] { return tone_module(0, 0x0C, 0x40); }, 0, 0, nullptr, Expect::SAME_AS_LEGAL, "ft2"},
    {"33_channels_are_refused", [] { return with_channels(33); }, nullptr, 0, 1,
     "the module has 33 channels (at most 32)", Expect::REFUSED},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Program, HostileModules, ::testing::ValuesIn(HOSTILE_CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
