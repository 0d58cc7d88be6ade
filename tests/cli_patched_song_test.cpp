// SPDX-License-Identifier: MIT
// A song played with a patch file's sounds, run as the built program: --play SONG --patches FILE
// fills each sample from the slot of the file's instrument table (cut at the sample's length, or
// silent after the slot's end); --export-xm of that plays the same without the patch file; the
// template (--export-xm OUT --patches FILE) holds the bank's sounds as instruments, and loads
// here and in other players.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"
#include "song/file_stream.h"
#include "song/song_text.h"
#include "song/xm_writer.h"
#include "song_test_support.h"
#include "synth/engine_state.h"
#include "synth/patch_text.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

// Two instruments: the first of one sample shorter than its slot, the second of two samples (a
// low one as long as its slot, a high looped one longer than its slot).
constexpr const char* SONG_TEXT = R"(song "tiny"
channels 2
speed 6
bpm 125
frequencies linear
restart 0
order 0

instrument 01 "kick"
  keymap 1
  sample 1 "kick" length 11025 relative-note 29 finetune -28

instrument 02 "two"
  keymap C-0..B-3 1 C-4..B-7 2
  sample 1 "low" length 4410 relative-note 29 finetune -28
  sample 2 "high" length 30000 relative-note 29 finetune -28 loop forward 0 4410

pattern 0 rows 16
00 | C-4 01 40 ... | C-3 02 30 ... |
04 | C-4 01 40 ... | C-5 02 30 ... |
08 | C-4 01 30 ... | === .. .. ... |
12 | C-4 01 40 ... | E-4 02 30 ... |
)";

constexpr const char* PATCH_HEAD = R"(slot kick 1
slot tone 2
noise_tone kick duration=0.3 frequency=180 tone_decay=0.02 tone_fall=0.68 sine_level=1.5
  sine_multiplier=1 noise_level=0.2 noise_multiplier=1 lowpass_knob=0.85 highpass_knob=0.55
shaped_sine tone duration=0.1 level=0.5 note=48
)";
constexpr const char* PATCH_TABLE = R"(instrument 01 kick
instrument 02 tone
instrument 02 sample 2 kick
)";

struct RunResult {
    int status = -1;
    std::string errors;  // what the program wrote on standard error
};

// A slot's value as the sample hook stores it in 16 bits.
int16_t hook_value(double v) { return static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 32765); }

class PatchedSong : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        const std::unique_ptr<Song> song = parse_song_text(SONG_TEXT, "tiny.xmt", &error);
        ASSERT_TRUE(song) << error;
        ASSERT_TRUE(write_xm_file(*song, song_path, &error)) << error;
        test_support::write_file(patches, std::string(PATCH_HEAD) + PATCH_TABLE);
        PatchText text;
        ASSERT_TRUE(read_patch_file(patches, &text, &error)) << error;
        bank = std::make_unique<SampleBank>();
        auto engine = std::make_unique<EngineState>();
        bank_setup(*bank);
        ASSERT_TRUE(render_patch_set(text.set.view(), *bank, *engine));
    }

    RunResult run(std::vector<std::string> args) {
        test_support::ChildOptions options;
        options.stderr_path = dir.log("stderr.txt");
        args.insert(args.begin(), ZORAMEL_BINARY);
        RunResult result;
        result.status = test_support::run_to_end(args, options, 240.0);
        result.errors = test_support::read_file(dir.log("stderr.txt"));
        return result;
    }

    static std::unique_ptr<Song> load(const std::string& path) {
        std::string error;
        std::unique_ptr<Song> song = load_song_file(path.c_str(), SampleFill{}, &error);
        EXPECT_TRUE(song) << error;
        return song;
    }

    test_support::ScratchDir dir;
    const std::string song_path = dir.file("tiny.xm");
    const std::string patches = dir.file("kit.zpt");
    std::unique_ptr<SampleBank> bank;
};

TEST_F(PatchedSong, PlaysTheSlotsByTheTableAndItsXmPlaysTheSameWithoutThem) {
    const std::string played = dir.file("played.wav");
    const std::string exported = dir.file("exported.xm");
    const std::string replayed = dir.file("replayed.wav");
    const std::string silent = dir.file("silent.wav");
    RunResult r = run({"--play", song_path, "--patches", patches, "--wav", played, "--quiet"});
    ASSERT_EQ(r.status, 0) << r.errors;
    r = run({"--export-xm", exported, song_path, "--patches", patches, "--quiet"});
    ASSERT_EQ(r.status, 0) << r.errors;
    r = run({"--play", exported, "--wav", replayed, "--quiet"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(test_support::read_file(played), test_support::read_file(replayed));
    // On the device too (ALSA's null device, in real time: the song is 1.9 s).
    r = run({"--play", song_path, "--patches", patches, "--device", "null"});
    EXPECT_EQ(r.status, 0) << r.errors;
    // The module's own samples are silence: without the patch file nothing sounds.
    r = run({"--play", song_path, "--wav", silent, "--quiet"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(test_support::read_file(played), test_support::read_file(silent));

    // The written samples: the slot from its start, cut at the sample's length or silent after
    // the slot's end; lengths, loops and tuning the module's.
    const std::unique_ptr<Song> song = load(exported);
    ASSERT_TRUE(song);
    ASSERT_EQ(song->instrument_count, 2);
    const struct {
        int instrument, sample, slot;
        uint32_t length;
    } cases[] = {{0, 0, 1, 11025}, {1, 0, 2, 4410}, {1, 1, 1, 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "instrument " << c.instrument << " sample " << c.sample);
        const Sample& s = *song->instruments[c.instrument].samples[c.sample];
        ASSERT_EQ(s.length, c.length);
        EXPECT_EQ(s.relative_note, 29);
        const std::vector<double>& slot = bank->slots[c.slot];
        ASSERT_FALSE(slot.empty());
        const uint32_t guard =
            s.loop_mode == LOOP_FORWARD ? s.loop_start + s.loop_length : s.length;
        size_t differing = 0;
        for (uint32_t k = 0; k < s.length; ++k) {
            if (k == guard) continue;  // the loop's guard entry, as the loader leaves it
            const int16_t expected = k < slot.size() ? hook_value(slot[k]) : 0;
            differing += s.data[k] != expected;
        }
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_EQ(song->instruments[1].samples[1]->loop_mode, LOOP_FORWARD);
    EXPECT_EQ(song->instruments[1].samples[1]->loop_length, 4410u);
}

TEST_F(PatchedSong, TemplateHoldsTheBanksSoundsAndLoadsInOtherPlayers) {
    const std::string with_table = dir.file("table.xm");
    const std::string without_table = dir.file("slots.xm");
    const std::string plain = dir.file("plain.zpt");
    test_support::write_file(plain, PATCH_HEAD);
    RunResult r = run({"--export-xm", with_table, "--patches", patches});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("XM template with 2 instruments of " + patches), std::string::npos)
        << r.errors;
    r = run({"--export-xm", without_table, "--patches", plain});
    ASSERT_EQ(r.status, 0) << r.errors;
    // The table that plays a song made from it, which the patch file then needs.
    const std::string advice = "zoramel: " + plain +
                               " has no instrument table; to play a song made from the template, "
                               "add:\ninstrument 01 kick\ninstrument 02 tone\n";
    EXPECT_NE(r.errors.find(advice), std::string::npos) << r.errors;

    // With the table: its instruments at its numbers; without: one a slot in slot order.
    const struct {
        std::string path;
        std::vector<std::vector<int>> slots;  // each instrument's samples' slots
        std::vector<std::string> names;
    } cases[] = {{with_table, {{1}, {2, 1}}, {"kick", "tone"}},
                 {without_table, {{1}, {2}}, {"kick", "tone"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::unique_ptr<Song> song = load(c.path);
        ASSERT_TRUE(song);
        EXPECT_EQ(song->song_length, 1);
        ASSERT_EQ(song->pattern_count, 1);
        EXPECT_EQ(song->patterns[0].row_count, 64);
        EXPECT_TRUE(std::all_of(song->patterns[0].cells.begin(), song->patterns[0].cells.end(),
                                [](const NoteCell& cell) { return cell.note == 0; }));
        EXPECT_EQ(song->flags & SONG_FLAG_LINEAR, SONG_FLAG_LINEAR);
        ASSERT_EQ(song->instrument_count, static_cast<int>(c.slots.size()));
        for (size_t i = 0; i < c.slots.size(); ++i) {
            const Instrument& instrument = song->instruments[i];
            EXPECT_EQ(std::string(instrument.name), c.names[i]);
            ASSERT_EQ(instrument.sample_count, static_cast<int>(c.slots[i].size()));
            for (size_t k = 0; k < c.slots[i].size(); ++k) {
                const Sample& s = *instrument.samples[k];
                const std::vector<double>& slot = bank->slots[c.slots[i][k]];
                ASSERT_EQ(s.length, slot.size());
                // C-4 (49) plays the slot at 44100 Hz: 8363 Hz * 2^((29 - 28/128) / 12).
                EXPECT_EQ(s.relative_note, 29);
                EXPECT_EQ(s.finetune, -28);
                EXPECT_EQ(s.loop_mode, LOOP_NONE);
                size_t differing = 0;
                for (uint32_t n = 0; n < s.length; ++n)
                    differing += s.data[n] != hook_value(slot[n]);
                EXPECT_EQ(differing, 0u);
            }
        }
    }

    // Other players open it with its instruments.
    if (test_support::program_exists("openmpt123")) {
        test_support::ChildOptions options;
        options.stdout_path = dir.log("openmpt.txt");
        EXPECT_EQ(test_support::run_to_end({"openmpt123", "--info", with_table}, options, 60), 0);
        const std::string info = test_support::read_file(dir.log("openmpt.txt"));
        EXPECT_NE(info.find("Instruments: 2"), std::string::npos) << info;
        EXPECT_NE(info.find("Samples....: 3"), std::string::npos) << info;
    }
    if (test_support::program_exists("xmp")) {
        test_support::ChildOptions options;
        options.stdout_path = dir.log("xmp.txt");
        options.stderr_path = dir.log("xmp-errors.txt");
        EXPECT_EQ(test_support::run_to_end({"xmp", "--load-only", with_table}, options, 60), 0);
        const std::string info = test_support::read_file(dir.log("xmp.txt")) +
                                 test_support::read_file(dir.log("xmp-errors.txt"));
        EXPECT_NE(info.find("Instruments  : 2"), std::string::npos) << info;
    }
}

TEST_F(PatchedSong, ProblemsOfThePatchFileAreToldAndStopTheRun) {
    const std::string no_table = dir.file("no-table.zpt");
    test_support::write_file(no_table, PATCH_HEAD);
    const std::string bad = dir.file("bad.zpt");
    test_support::write_file(bad, std::string(PATCH_HEAD) + "instrument 02 snare\n");
    const std::string wav = dir.file("out.wav");
    const std::string xm = dir.file("out.xm");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--play", song_path, "--patches", no_table, "--wav", wav},
         "zoramel: " + no_table +
             ": has no instrument table, so no instrument of the song would play (add lines such "
             "as 'instrument 01 kick')\n"},
        {{"--export-xm", xm, song_path, "--patches", no_table},
         "zoramel: " + no_table +
             ": has no instrument table, so no instrument of the song would play (add lines such "
             "as 'instrument 01 kick')\n"},
        {{"--play", song_path, "--patches", bad, "--wav", wav},
         "zoramel: " + bad +
             ":6:15: unknown slot 'snare' (expected a number 1..19 or a name given by 'slot NAME "
             "NUMBER')\n"},
        {{"--export-xm", xm, "--patches", dir.file("missing.zpt")},
         "zoramel: " + dir.file("missing.zpt") + ": cannot read the file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, c.message);
        EXPECT_FALSE(test_support::file_exists(wav));
        EXPECT_FALSE(test_support::file_exists(xm));
    }

    // An entry for an instrument or sample the song lacks is told, and the song plays on.
    const std::string extra = dir.file("extra.zpt");
    test_support::write_file(extra, std::string(PATCH_HEAD) + PATCH_TABLE +
                                        "instrument 03 kick\ninstrument 01 sample 2 tone\n");
    const RunResult r = run({"--play", song_path, "--patches", extra, "--wav", wav, "--quiet"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "zoramel: instrument 03: " + song_path +
                            " has 2 instruments; its entry in the instrument table plays nothing\n"
                            "zoramel: instrument 01 sample 2: instrument 01 of " +
                            song_path +
                            " has 1 sample; its entry in the instrument table plays nothing\n");
}

// MOD and S3M come through the same hook: the first corpus module of each format whose first
// instrument holds a sample loads with that sample from the table's slot, in the width the file
// stores it (MOD 8 bits; S3M 8 or 16).
TEST_F(PatchedSong, ModAndS3mSamplesAreFilledByTheSameTable) {
    const std::filesystem::path corpus = song_test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "the shared corpus is not present";
    PatchText text;
    std::string error;
    ASSERT_TRUE(read_patch_file(patches, &text, &error)) << error;
    SlotFill slots{bank.get(), nullptr, 0, text.instruments};
    const std::vector<double>& slot = bank->slots[1];
    const struct {
        const char* folder;
        const char* extension;
    } formats[] = {{"mod", ".mod"}, {"selfcheck-s3m", ".s3m"}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.extension);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(corpus / format.folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(corpus / format.folder))
                if (entry.path().extension() == format.extension) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        bool checked = false;
        for (const std::filesystem::path& path : files) {
            const std::unique_ptr<Song> song =
                load_song_file(path.c_str(), SampleFill{fill_sample_from_slots, &slots}, &error);
            ASSERT_TRUE(song) << error;
            if (song->instrument_count == 0 || song->instruments[0].sample_count == 0 ||
                song->instruments[0].samples[0]->length == 0)
                continue;
            SCOPED_TRACE(path.string());
            const Sample& s = *song->instruments[0].samples[0];
            const uint32_t guard =
                s.loop_mode != LOOP_NONE ? s.loop_start + s.loop_length : s.length;
            size_t differing = 0;
            for (uint32_t k = 0; k < s.length; ++k) {
                const double v = k < slot.size() ? std::clamp(slot[k], -1.0, 1.0) : 0.0;
                const int16_t expected =
                    s.file_bits == 8 ? static_cast<int16_t>(static_cast<int8_t>(v * 127) * 256)
                                     : static_cast<int16_t>(v * 32765);
                if (k != guard) differing += s.data[k] != expected;
            }
            EXPECT_EQ(differing, 0u);
            checked = true;
            break;
        }
        EXPECT_TRUE(checked || files.empty()) << "no module has a first sample";
    }
}

}  // namespace
