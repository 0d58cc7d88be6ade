// SPDX-License-Identifier: MIT
// The patch text: the built-in sets through text and back give the same streams and the same
// bank; a hand-written text gives the streams the builder writes; bad texts are refused with
// their file, line, column and what was expected, and nothing that fails the check gets through.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/probe/bank_digest.h"
#include "data/builtin_patch_sets.h"
#include "data/demo.h"
#include "data/patch_set_builder.h"
#include "lib/zoramel.h"
#include "synth/engine_state.h"
#include "synth/patch_text.h"
#include "synth/render_graph.h"
#include "synth/sample_bank.h"

namespace {

void expect_same_streams(const PatchSetData& a, const PatchSetData& b) {
    EXPECT_EQ(a.ops, b.ops);
    EXPECT_EQ(a.slots, b.slots);
    EXPECT_EQ(a.floats, b.floats);  // bit for bit: == on floats, and no NaN passes the check
    EXPECT_EQ(a.ints, b.ints);
    EXPECT_EQ(a.bytes, b.bytes);
}

// Includes served from memory.
PatchTextSource files(std::map<std::string, std::string> texts) {
    return [texts](const std::string& path, std::string* text) {
        const auto it = texts.find(path);
        if (it == texts.end()) return false;
        *text = it->second;
        return true;
    };
}

PatchSetData through_text(const PatchSetData& data, std::string* text_out = nullptr) {
    std::string text, error;
    EXPECT_TRUE(write_patch_text(data.view(), demo_slot_names(), &text, &error)) << error;
    PatchText read;
    EXPECT_TRUE(read_patch_text(text, "set.zpt", nullptr, &read, &error)) << error << "\n" << text;
    if (text_out) *text_out = text;
    return read.set;
}

TEST(PatchText, BuiltInSetsGiveTheSameStreamsTextAndBank) {
    const auto steps = demo_steps();
    std::vector<PatchSetData> sets;
    for (const DemoStep& step : steps) {
        SCOPED_TRACE(step.greeting);
        std::string text;
        sets.push_back(through_text(step.patch_set(), &text));
        expect_same_streams(sets.back(), step.patch_set());
        // Written again, the text is the same.
        std::string again, error;
        ASSERT_TRUE(write_patch_text(sets.back().view(), demo_slot_names(), &again, &error));
        EXPECT_EQ(again, text);
    }
    // The schedule rendered from the sets read back gives the demo's bank.
    std::vector<RenderStep> render(steps.size());
    for (size_t k = 0; k < steps.size(); ++k) {
        const int park = steps[k].park_in_slot;
        render[k] = {sets[k].view(), park != 0 ? demo_slot::PHRASE : 0, park};
    }
    auto from_text = std::make_unique<SampleBank>();
    auto built_in = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    ASSERT_TRUE(render_steps(render.data(), static_cast<int>(render.size()), *from_text, *engine, 0,
                             nullptr, nullptr));
    engine = std::make_unique<EngineState>();
    render_demo_bank(*built_in, *engine, 0, nullptr, nullptr);
    EXPECT_EQ(bank_digest(*from_text), bank_digest(*built_in));
}

TEST(PatchText, ReadsNamesRowsArraysTablesIncludesAndDefaults) {
    const std::string main_text = R"(# a small set
include "drums.zpt"
slot tone 6     # named after its use
slot pad 9 input
shaped_sine_2 tone duration=0.25 skew=0.88
  shape=0.6 level=0.5 note=24      # continues the op above
mix 3 weight0=1 source0=kick weight2=0.5 source2=tone
band_shaper pad transfer_curve=[0,0 0.5,0.625 1,1] gain=2
sequence 7 ticks_per_row=6 tempo=120 rows=4
  00 | C-4 tone 40 | C#5 1 ..
  02 | --- .    1  | --- . ..  |
trailing ints 0 -3
)";
    const std::string drums = "slot kick 1\nnoise_tone kick duration=0.5 frequency=180\n";
    PatchText read;
    std::string error;
    ASSERT_TRUE(read_patch_text(main_text, "dir/main.zpt", files({{"dir/drums.zpt", drums}}), &read,
                                &error))
        << error;

    PatchSetBuilder b;
    NoiseTone kick{};  // every value left out of the text is 0
    kick.duration = 0.5f;
    kick.frequency = 180;
    b.noise_tone(1, kick);
    b.shaped_sine(OP_SHAPED_SINE_2, 6,
                  {.duration = 0.25f, .skew = 0.88f, .shape = 0.6f, .level = 0.5f, .note = 24});
    SlotMix mix{};
    mix.weight[0] = 1;
    mix.source[0] = 1;
    mix.weight[2] = 0.5;
    mix.source[2] = 6;
    b.add(OP_MIX, 3, mix);
    BandShaper shaper{};
    shaper.gain = 2;
    shaper.transfer_curve = {{0, 0}, {0.5, 0.625}, {1, 1}};
    b.band_shaper(9, shaper);
    b.sequence(7, 2, 6, 120,
               {"C-4 6 40 | C#5 1 ..", "--- . .. | --- . ..", "--- . 1 | --- . ..",
                "--- . .. | --- . .."});
    b.trailing_int(0);
    b.trailing_int(-3);
    expect_same_streams(read.set, b.take());
    EXPECT_EQ(read.names[1], "kick");
    EXPECT_EQ(read.names[9], "pad");
}

// The instrument table: hex instruments from 01, samples from 1, slots by name or number, an
// entry for one sample over the instrument's own; written back in its order, and the loader's
// hook takes each sample from the slot the table gives it.
TEST(PatchText, InstrumentTableReadsWritesBackAndPicksEachSamplesSlot) {
    const std::string text = R"(slot kick 1
slot pad 9 input
noise_tone kick duration=0.01 frequency=180 sine_level=1
shaped_sine 4 duration=0.01 level=0.5 note=48
instrument 06 kick          # every sample of instrument 6
instrument 0a sample 2 4    # the second sample of instrument 10 ...
instrument 0A pad           # ... and the rest of it
instrument 80 sample 16 kick
)";
    PatchText read;
    std::string error;
    ASSERT_TRUE(read_patch_text(text, "t.zpt", nullptr, &read, &error)) << error;
    const std::vector<InstrumentSlot> expected = {{5, -1, 1}, {9, 1, 4}, {9, -1, 9}, {127, 15, 1}};
    EXPECT_EQ(read.instruments, expected);

    std::string written;
    ASSERT_TRUE(write_patch_text(read, &written, &error)) << error;
    EXPECT_NE(written.find("instrument 06 kick\ninstrument 0A sample 2 slot4\ninstrument 0A pad\n"
                           "instrument 80 sample 16 kick\n"),
              std::string::npos)
        << written;
    PatchText again;
    ASSERT_TRUE(read_patch_text(written, "again.zpt", nullptr, &again, &error)) << error;
    EXPECT_EQ(again.instruments, read.instruments);
    expect_same_streams(again.set, read.set);
    // The set's own writer leaves the table out.
    ASSERT_TRUE(write_patch_text(read.set.view(), read.names, &written, &error)) << error;
    EXPECT_EQ(written.find("instrument"), std::string::npos);

    const int by_instrument[] = {-1, 2};
    const SlotFill fill{nullptr, by_instrument, 2, read.instruments};
    const struct {
        int instrument, sample, slot;
    } cases[] = {{5, 0, 1},    {5, 3, 1},     {9, 1, 4}, {9, 0, 9},  {9, 2, 9},
                 {127, 15, 1}, {127, 14, -1}, {1, 0, 2}, {0, 0, -1}, {6, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(slot_for_sample(fill, c.instrument, c.sample), c.slot)
            << "instrument " << c.instrument << " sample " << c.sample;
    }
}

struct BadText {
    const char* text;
    const char* message;  // the whole message
};

class BadPatchText : public ::testing::TestWithParam<BadText> {};

TEST_P(BadPatchText, IsRefusedWithWhereAndWhatWasExpected) {
    PatchText out;
    out.names[1] = "untouched";
    std::string error;
    EXPECT_FALSE(read_patch_text(GetParam().text, "bad.zpt",
                                 files({{"loop.zpt", "include \"loop.zpt\"\n"}}), &out, &error));
    EXPECT_EQ(error, GetParam().message);
    EXPECT_EQ(out.names[1], "untouched");
    EXPECT_TRUE(out.set.ops.empty());
}

const BadText BAD_TEXTS[] = {
    {"noise_tone 1\nnoise_tonee 1 duration=1",
     "bad.zpt:2:1: unknown op 'noise_tonee' (expected include, slot, instrument, trailing or an "
     "op: "
     "noise_tone, shaped_noise, sequence, copy, mix, equalizer, cross_modulate, granulate, "
     "speed_envelope, reverse, crop, free, curve_resonator, band_compressor, band_shaper, "
     "ensemble, flanger, comb_reverb, gain_envelope, swept_filter, invert, normalise, "
     "ring_reverb, shaped_sine, shaped_sine_2, shaped_sine_3, shaped_sine_4, harmonic_osc, "
     "curve_osc_linear, curve_osc_step, curve_osc_smooth, curve_osc_blur)"},
    {"noise_tone 1 duration=0.5 frequency=2e6",
     "bad.zpt:1:37: 'frequency' = 2e6 is outside its range (a finite float of magnitude at most "
     "1e6)"},
    {"noise_tone 1 duration=fast", "bad.zpt:1:23: expected a number for 'duration', not 'fast'"},
    {"shaped_sine 1 duration=1 note=256",
     "bad.zpt:1:31: 'note' = 256 is outside its range (expected a whole number 0..255)"},
    {"crop 1 first=1 last=3000000000",
     "bad.zpt:1:21: 'last' = 3000000000 is outside its range (expected a 32-bit whole number)"},
    {"flanger 1 rate=2",
     "bad.zpt:1:11: unknown parameter 'rate' of flanger (expected rate_hz, delay_a_ms, "
     "delay_b_ms, feedback, wet)"},
    {"reverse 1 level=1", "bad.zpt:1:11: unknown parameter 'level' of reverse (it takes none)"},
    {"noise_tone 1 duration=1 duration=2", "bad.zpt:1:34: 'duration' is given twice"},
    {"slot kick 1\nnoise_tone kick duration=1\n\n  equalizer snare",
     "bad.zpt:4:13: unknown slot 'snare' (expected a number 1..19 or a name given by 'slot NAME "
     "NUMBER')"},
    {"noise_tone 20 duration=1", "bad.zpt:1:12: expected a slot 1..19 or a slot's name, not '20'"},
    {"noise_tone", "bad.zpt:1:11: expected the target slot after 'noise_tone'"},
    {"slot kick 1\nslot pad 2\ncomb_reverb kick wet=0.5",
     "bad.zpt:3:1: slot 'kick' is read before an op writes it (expected an op that writes it "
     "first, or 'slot NAME 1 input' when an earlier set fills it)"},
    {"noise_tone 1 duration=1\ncopy 2 source=3",
     "bad.zpt:2:1: slot '3' is read before an op writes it (expected an op that writes it first, "
     "or 'slot NAME 3 input' when an earlier set fills it)"},
    {"sequence 7 tempo=120\n  00 | C-4 6 .. | --- . ..",
     "bad.zpt:1:1: slot '6' is read before an op writes it (expected an op that writes it first, "
     "or 'slot NAME 6 input' when an earlier set fills it)"},
    {"slot tone 6 input\nsequence 7 tempo=120\n  00 | C-4 tone .. | H-4 6 ..",
     "bad.zpt:3:7: cell 2 ' H-4 6 ..' does not parse (expected 'note slot volume': C-4 6 40, "
     "--- . ..; volume 1..100)"},
    {"slot tone 6 input\nsequence 7 tempo=120\n  00 | C-4 tone 101",
     "bad.zpt:3:7: cell 1 ' C-4 tone 101' does not parse (expected 'note slot volume': C-4 6 "
     "40, --- . ..; volume 1..100)"},
    {"slot tone 6 input\nsequence 7 tempo=120\n  00 | C-4 tone .. | --- . ..\n  01 | --- . ..",
     "bad.zpt:4:7: expected 2 cells in the row, found 1"},
    {"slot tone 6 input\nsequence 7 tempo=120 rows=2\n  00 | C-4 tone ..\n  02 | --- . ..",
     "bad.zpt:4:7: row 2 lies beyond the sequence's 2 rows"},
    {"slot tone 6 input\nsequence 7 tempo=120\n  03 | C-4 tone ..\n  01 | --- . ..",
     "bad.zpt:4:3: row 01 after row 3 (rows must rise)"},
    {"noise_tone 1 duration=1\n  00 | C-4 1 ..",
     "bad.zpt:2:3: a sequence row outside a sequence (expected an op or 'slot')"},
    {"slot tone 6 input\nsequence 7 tempo=0\n  00 | C-4 tone ..",
     "bad.zpt:2:1: sequence: a sequence tempo of 0 (must be positive)"},
    {"noise_tone 1 duration=700",
     "bad.zpt:1:1: noise_tone: a length of 30870000 samples (must be 0..26460000)"},
    {"curve_osc_linear 1 duration=1 note=48",
     "bad.zpt:1:1: curve_osc_linear: a breakpoint table without points"},
    {"curve_osc_linear 1 duration=1 cycle=[0,0 1,1",
     "bad.zpt:1:31: expected ']' to close the table"},
    {"curve_osc_linear 1 duration=1 cycle=[0,0 1]",
     "bad.zpt:1:37: expected points x,y of numbers of magnitude at most 1e6 in 'cycle', not '1'"},
    {"  duration=1", "bad.zpt:1:3: a parameter before any op (expected an op)"},
    {"noise_tone 1 duration", "bad.zpt:1:14: expected a parameter 'name=value', not 'duration'"},
    {"slot 1kick 1",
     "bad.zpt:1:6: expected a slot name (a letter, then letters, digits, '_' or "
     "'-'), not '1kick'"},
    {"slot kick 20", "bad.zpt:1:11: expected a slot number 1..19, not '20'"},
    {"slot kick 1\nslot kick 2", "bad.zpt:2:6: slot 'kick' is already slot 1"},
    {"trailing words 1", "bad.zpt:1:1: expected trailing floats|ints|bytes VALUE..."},
    {"trailing bytes 256", "bad.zpt:1:16: expected a byte 0..255, not '256'"},
    {"noise_tone 1 duration=1\ninstrument 06",
     "bad.zpt:2:1: expected instrument NUMBER [sample "
     "NUMBER] SLOT"},
    {"noise_tone 1 duration=1\ninstrument 06 sample 1",
     "bad.zpt:2:1: expected instrument NUMBER "
     "[sample NUMBER] SLOT"},
    {"noise_tone 1 duration=1\ninstrument 81 1",
     "bad.zpt:2:12: expected an instrument number 01..80 (hex, as pattern cells show it), not "
     "'81'"},
    {"noise_tone 1 duration=1\ninstrument 00 1",
     "bad.zpt:2:12: expected an instrument number 01..80 (hex, as pattern cells show it), not "
     "'00'"},
    {"noise_tone 1 duration=1\ninstrument 0G 1",
     "bad.zpt:2:12: expected an instrument number 01..80 (hex, as pattern cells show it), not "
     "'0G'"},
    {"noise_tone 1 duration=1\ninstrument 06 sample 17 1",
     "bad.zpt:2:22: expected a sample number 1..16 of the instrument, not '17'"},
    {"noise_tone 1 duration=1\ninstrument 06 snare",
     "bad.zpt:2:15: unknown slot 'snare' (expected a number 1..19 or a name given by 'slot NAME "
     "NUMBER')"},
    {"noise_tone 1 duration=1\ninstrument 06 0",
     "bad.zpt:2:15: expected a slot 1..19 or a slot's name, not '0'"},
    {"noise_tone 1 duration=1\ninstrument 06 2",
     "bad.zpt:2:15: slot '2' is one that no op of the set writes (expected a slot an op writes, "
     "or one declared input)"},
    {"noise_tone 1 duration=1\ninstrument 0a sample 2 1\ninstrument 0A sample 2 1",
     "bad.zpt:3:12: instrument 0A sample 2 already has a slot, on line 2 of bad.zpt"},
    {"include \"missing.zpt\"", "bad.zpt:1:9: cannot read 'missing.zpt'"},
    {"include \"loop.zpt\"", "loop.zpt:1:9: 'loop.zpt' includes itself"},
};

INSTANTIATE_TEST_SUITE_P(Table, BadPatchText, ::testing::ValuesIn(BAD_TEXTS));

TEST(PatchText, IncludeNeedsASourceOfFiles) {
    std::string error;
    EXPECT_FALSE(read_patch_text("include \"a.zpt\"", "t.zpt", nullptr, nullptr, &error));
    EXPECT_EQ(error, "t.zpt:1:9: include is not available here (no files to read)");
}

// Files: includes relative to the including file, through the engine's reader and the library.
// A folder of the test's own under the system's temporary folder, removed at its end.
struct TempFolder {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("zoramel-patch-text-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    TempFolder() { std::filesystem::create_directories(root / "parts"); }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string path() const { return root.generic_string(); }
};

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PatchText, FilesIncludeFilesBesideThem) {
    TempFolder dir;
    write_file(dir.path() + "/main.zpt", "include \"parts/kick.zpt\"\ncopy 2 source=kick\n");
    write_file(dir.path() + "/parts/kick.zpt",
               "include \"name.zpt\"\nnoise_tone kick duration=0.01 sine_level=1\n");
    write_file(dir.path() + "/parts/name.zpt", "slot kick 1\n");
    PatchText read;
    std::string error;
    ASSERT_TRUE(read_patch_file(dir.path() + "/main.zpt", &read, &error)) << error;
    EXPECT_EQ(read.set.ops, (std::vector<uint8_t>{OP_NOISE_TONE, OP_COPY}));
    EXPECT_EQ(read.set.slots, (std::vector<uint8_t>{1, 2}));

    zoramel_patch_text* text = nullptr;
    ASSERT_EQ(zoramel_patch_text_load_file((dir.path() + "/main.zpt").c_str(), &text), ZORAMEL_OK);
    zoramel_bank* bank = nullptr;
    ASSERT_EQ(zoramel_bank_create(&bank), ZORAMEL_OK);
    EXPECT_EQ(zoramel_bank_render_patch_text(bank, text, nullptr, nullptr), ZORAMEL_OK);
    const double* samples = nullptr;
    size_t length = 0;
    EXPECT_EQ(zoramel_bank_get_slot(bank, 2, &samples, &length), ZORAMEL_OK);
    EXPECT_EQ(length, 440u);  // trunc(0.01f * 44100)
    zoramel_bank_free(bank);
    zoramel_patch_text_free(text);

    // A broken include names the included file and its line.
    write_file(dir.path() + "/parts/name.zpt", "slot kick 1\nslot kick 2\n");
    EXPECT_EQ(zoramel_patch_text_load_file((dir.path() + "/main.zpt").c_str(), &text),
              ZORAMEL_ERROR_FORMAT);
    EXPECT_EQ(std::string(zoramel_last_error()),
              "zoramel_patch_text_load_file: " + dir.path() +
                  "/parts/name.zpt:2:6: slot 'kick' is already slot 1");
}

TEST(PatchText, WriterRefusesWhatTheTextCannotShow) {
    struct Case {
        const char* name;
        PatchSetData data;
        const char* message;
    };
    PatchSetData skipped_byte;  // a gain envelope's skipped byte B0 set
    {
        PatchSetBuilder b;
        b.gain_envelope(1, {.decades = 1, .shape = {{0, 1}}});
        skipped_byte = b.take();
        skipped_byte.bytes[0] = 7;
    }
    PatchSetData loud_event;
    {
        PatchSetBuilder b;
        b.sequence(7, 1, 6, 120, {"C-4 6 40"});
        loud_event = b.take();
        loud_event.bytes[3 + 2] = 120;  // the event's volume, after the three header bytes
    }
    const Case cases[] = {
        {"no kind", PatchSetData{{0x02}, {1}, {0, 0, 0, 0}, {}, {0}},
         "op 0 (code 0x02): no op kind has this code"},
        {"short streams", PatchSetData{{OP_FLANGER}, {1}, {0, 0}, {}, {}},
         "op 0 (code 0x53): the streams end before its values"},
        {"skipped byte", skipped_byte,
         "op 0 (code 0x57): holds bytes that the engine skips and are not 0"},
        {"event volume", loud_event,
         "op 0 (code 0x07): a note event outside the rows' forms (note above B-9, slot above 19 "
         "or volume above 100)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text, error;
        EXPECT_FALSE(write_patch_text(c.data.view(), SlotNames{}, &text, &error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(SequenceRows, ParsesNotesSlotsAndVolumes) {
    std::vector<Event> events;
    ASSERT_TRUE(parse_sequence_row("C-4 6 ..  | C#5 6 12 | --- . 1", 3, events));
    EXPECT_EQ(events[0].note, 48);
    EXPECT_EQ(events[0].volume, 0);
    EXPECT_EQ(events[1].note, 61);
    EXPECT_EQ(events[1].volume, 12);
    EXPECT_EQ(events[2].note, 0);
    EXPECT_EQ(events[2].slot, 0);
    EXPECT_EQ(events[2].volume, 1);
    for (const char* bad :
         {"C-4 6 ..", "C-4 6 .. | H-4 6 ..", "C-4 6 101 | --- . ..",
          "C-4 6 .. | --- . .. | --- . ..", "C-4 20 .. | --- . ..", "C-0 6 .. | --- . .."}) {
        EXPECT_FALSE(parse_sequence_row(bad, 2, events)) << bad;
    }
}

}  // namespace
