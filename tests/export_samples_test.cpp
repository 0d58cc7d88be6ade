// SPDX-License-Identifier: MIT
// zoramel --export-samples DIR, run as the built program: one float WAV per non-empty slot.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "data/builtin_patch_sets.h"
#include "data/demo.h"
#include "scratch_dir.h"
#include "synth/engine_state.h"
#include "synth/patch_text.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string errors;  // what the program wrote on stderr
};

RunResult run_export(const fs::path& dir, const test_support::ScratchDir& scratch,
                     bool quiet = false) {
    test_support::ChildOptions options;
    options.stderr_path = scratch.log("stderr.txt");
    RunResult result;
    std::vector<std::string> argv = {ZORAMEL_BINARY, "--export-samples", dir.string()};
    if (quiet) argv.push_back("--quiet");
    result.status = test_support::run_to_end(argv, options, 240.0);
    result.errors = test_support::read_file(scratch.log("stderr.txt"));
    return result;
}

struct WavFile {
    bool opened = false;
    SF_INFO info{};
    std::vector<float> samples;
};

WavFile read_wav(const fs::path& path) {
    WavFile wav;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &wav.info);
    if (f == nullptr) return wav;
    wav.opened = true;
    wav.samples.resize(static_cast<size_t>(wav.info.frames * wav.info.channels));
    wav.samples.resize(static_cast<size_t>(sf_readf_float(f, wav.samples.data(), wav.info.frames)));
    sf_close(f);
    return wav;
}

fs::path slot_path(const fs::path& dir, int slot) {
    char name[16];
    std::snprintf(name, sizeof name, "slot%02d.wav", slot);
    return dir / name;
}

// One export into a nested directory that does not exist yet, shared by the tests below.
class ExportSamples : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new test_support::ScratchDir;
        export_dir_ = new fs::path(fs::path(scratch_->path()) / "nested" / "samples");
        result_ = new RunResult(run_export(*export_dir_, *scratch_));
    }
    static void TearDownTestSuite() {
        delete result_;
        delete export_dir_;
        delete scratch_;
    }
    static test_support::ScratchDir* scratch_;
    static fs::path* export_dir_;
    static RunResult* result_;
};

test_support::ScratchDir* ExportSamples::scratch_ = nullptr;
fs::path* ExportSamples::export_dir_ = nullptr;
RunResult* ExportSamples::result_ = nullptr;

TEST_F(ExportSamples, SucceedsWithOneLineSayingWhatItWrote) {
    EXPECT_EQ(result_->status, 0);
    EXPECT_EQ(result_->errors.rfind(
                  "zoramel: wrote 12 sample files to \"" + export_dir_->string() + "\" (", 0),
              0u)
        << result_->errors;
    EXPECT_EQ(std::count(result_->errors.begin(), result_->errors.end(), '\n'), 1)
        << result_->errors;
}

// The files hold no PEAK chunk (libsndfile stamps it with the time of writing): a second export
// of the same bank, quiet this time, is the same bytes.
TEST_F(ExportSamples, TwoExportsAreTheSameBytes) {
    const fs::path again = fs::path(scratch_->path()) / "again";
    const RunResult second = run_export(again, *scratch_, true);
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(second.errors, "") << "--quiet";
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(*export_dir_)) {
        const std::string first_bytes = test_support::read_file(entry.path().string());
        EXPECT_EQ(first_bytes.find("PEAK"), std::string::npos) << entry.path();
        EXPECT_EQ(test_support::read_file((again / entry.path().filename()).string()), first_bytes)
            << entry.path();
        ++compared;
    }
    EXPECT_EQ(compared, 12);
}

struct SlotLength {
    int slot;
    sf_count_t frames;
};

// The bank after the render schedule, as the song uses it.
const SlotLength SLOT_LENGTHS[] = {
    {1, 22050},  {4, 22050},   {8, 110250},  {9, 88200},   {11, 22050},
    {14, 57329}, {15, 196000}, {16, 379750}, {17, 196000}, {18, 428750},
};

TEST_F(ExportSamples, WritesEachSlotAsMonoFloatWavWithItsLength) {
    for (const SlotLength& s : SLOT_LENGTHS) {
        const WavFile wav = read_wav(slot_path(*export_dir_, s.slot));
        ASSERT_TRUE(wav.opened) << "slot " << s.slot;
        EXPECT_EQ(wav.info.frames, s.frames) << "slot " << s.slot;
        EXPECT_EQ(wav.info.channels, 1) << "slot " << s.slot;
        EXPECT_EQ(wav.info.samplerate, 44100) << "slot " << s.slot;
        EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << "slot " << s.slot;
    }
}

TEST_F(ExportSamples, SkipsEmptySlots) {
    // Slot 0 is the scratch slot and slot 7 the phrase work slot, moved on after each phrase.
    for (int slot : {0, 3, 5, 7, 10, 12, 13, 19})
        EXPECT_FALSE(fs::exists(slot_path(*export_dir_, slot))) << "slot " << slot;
}

TEST_F(ExportSamples, RenderedHitsAndToneAreNotSilent) {
    for (int slot : {2, 6, 14}) {
        const WavFile wav = read_wav(slot_path(*export_dir_, slot));
        ASSERT_TRUE(wav.opened) << "slot " << slot;
        ASSERT_FALSE(wav.samples.empty()) << "slot " << slot;
        float peak = 0;
        for (float v : wav.samples) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.01f) << "slot " << slot;
    }
}

TEST_F(ExportSamples, KeepsTheBankValuesUnchanged) {
    // Slot 14 comes from patch_set_tone alone; render it here and compare sample by sample.
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    render_patch_set(patch_set_tone().view(), *bank, *engine);
    const WavFile wav = read_wav(slot_path(*export_dir_, 14));
    ASSERT_EQ(wav.samples.size(), bank->slots[14].size());
    for (size_t i = 0; i < wav.samples.size(); ++i)
        ASSERT_EQ(wav.samples[i], static_cast<float>(bank->slots[14][i])) << "sample " << i;
}

// --- failures ------------------------------------------------------------------------------

class ExportFailures : public ::testing::Test {
protected:
    test_support::ScratchDir scratch;
    const fs::path scratch_{scratch.path()};
};

int line_count(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

TEST_F(ExportFailures, DirectoryBelowAFileCannotBeCreated) {
    // Permission bits do not stop root; a regular file in the path stops everyone.
    const fs::path blocker = scratch_ / "blocker";
    std::ofstream(blocker) << "not a directory";
    const fs::path dir = blocker / "samples";
    const RunResult r = run_export(dir, scratch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(line_count(r.errors), 1) << r.errors;
    EXPECT_NE(r.errors.find(dir.string()), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("Not a directory"), std::string::npos) << r.errors;
}

TEST_F(ExportFailures, ExistingFileAsDirectoryIsRefused) {
    const fs::path file = scratch_ / "plain-file";
    std::ofstream(file) << "x";
    const RunResult r = run_export(file, scratch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(line_count(r.errors), 1) << r.errors;
    EXPECT_NE(r.errors.find(file.string()), std::string::npos) << r.errors;
}

TEST_F(ExportFailures, UnwritableSlotFileNamesThatFile) {
    // slot01.wav is taken by a directory, so libsndfile cannot create it.
    const fs::path dir = scratch_ / "out";
    fs::create_directories(dir / "slot01.wav");
    const RunResult r = run_export(dir, scratch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(line_count(r.errors), 1) << r.errors;
    EXPECT_NE(r.errors.find(slot_path(dir, 1).string()), std::string::npos) << r.errors;
}

// --patches FILE: the bank of a patch text instead of the demo's, or one of its slots.
class ExportPatches : public ::testing::Test {
protected:
    RunResult run(std::vector<std::string> args) {
        test_support::ChildOptions options;
        options.stderr_path = scratch.log("stderr.txt");
        args.insert(args.begin(), ZORAMEL_BINARY);
        RunResult result;
        result.status = test_support::run_to_end(args, options, 240.0);
        result.errors = test_support::read_file(scratch.log("stderr.txt"));
        return result;
    }
    std::string write_text(const std::string& name, const std::string& text) {
        const std::string path = (scratch_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    test_support::ScratchDir scratch;
    const fs::path scratch_{scratch.path()};
};

TEST_F(ExportPatches, WritesTheSetsSlotsAndOneSlotAsTheSameBytes) {
    std::string text, error;
    ASSERT_TRUE(write_patch_text(patch_set_kit().view(), demo_slot_names(), &text, &error));
    const std::string kit = write_text("kit.zpt", text);
    const fs::path dir = scratch_ / "kit";
    const RunResult r = run({"--patches", kit, "--export-samples", dir.string()});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors.rfind("zoramel: wrote 8 sample files to", 0), 0u) << r.errors;

    // The kit's slots, as the engine renders the built-in set, and no other slot.
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    render_patch_set(patch_set_kit().view(), *bank, *engine);
    for (int slot = 1; slot < BANK_SLOTS; ++slot) {
        SCOPED_TRACE(slot);
        const WavFile wav = read_wav(slot_path(dir, slot));
        ASSERT_EQ(wav.opened, !bank->slots[slot].empty());
        if (!wav.opened) continue;
        const std::vector<float> expected(bank->slots[slot].begin(), bank->slots[slot].end());
        EXPECT_EQ(wav.samples, expected);
    }

    // One slot by name and by number: the bytes of its exported file.
    const std::string exported = test_support::read_file(slot_path(dir, 1).string());
    for (const char* slot : {"kick", "1"}) {
        const std::string out = (scratch_ / (std::string("one-") + slot + ".wav")).string();
        const RunResult one = run({"--patches", kit, "--slot", slot, "--wav", out, "--quiet"});
        EXPECT_EQ(one.status, 0) << one.errors;
        EXPECT_EQ(one.errors, "");
        EXPECT_TRUE(test_support::read_file(out) == exported) << slot;
    }

    // --format writes the slot as 16-bit or 24-bit PCM: each value the float's, rounded.
    const std::vector<double>& kick = bank->slots[1];
    for (const auto& [format, subtype, shift, scale] :
         {std::tuple{"s16", SF_FORMAT_PCM_16, 16, 32768.0},
          std::tuple{"s24", SF_FORMAT_PCM_24, 8, 8388608.0}}) {
        SCOPED_TRACE(format);
        const std::string out = (scratch_ / (std::string("kick-") + format + ".wav")).string();
        const RunResult one =
            run({"--patches", kit, "--slot", "kick", "--wav", out, "--quiet", "--format", format});
        ASSERT_EQ(one.status, 0) << one.errors;
        SF_INFO info{};
        SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | subtype);
        EXPECT_EQ(info.channels, 1);
        std::vector<int> values(static_cast<size_t>(info.frames));
        sf_readf_int(file, values.data(), info.frames);
        sf_close(file);
        ASSERT_EQ(values.size(), kick.size());
        for (size_t i = 0; i < kick.size(); ++i) {
            const double expected =
                std::clamp(std::nearbyint(static_cast<float>(kick[i]) * scale), -scale, scale - 1);
            ASSERT_EQ(values[i] >> shift, expected) << i;
        }
    }
}

TEST_F(ExportPatches, BadTextsAndSlotsFailWithOneLineAndNoFiles) {
    const std::string bad = write_text(
        "bad.zpt", "slot kick 1\nnoise_tone kick duration=0.2 sine_level=1\nflanger kick rate=1\n");
    const std::string good = write_text("good.zpt",
                                        "slot kick 1\nslot pad 3\n"
                                        "noise_tone kick duration=0.2 sine_level=1\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const fs::path dir = scratch_ / "none";
    const std::string wav = (scratch_ / "none.wav").string();
    const Case cases[] = {
        {{"--patches", bad, "--export-samples", dir.string()},
         "zoramel: " + bad +
             ":3:14: unknown parameter 'rate' of flanger (expected rate_hz, delay_a_ms, "
             "delay_b_ms, feedback, wet)\n"},
        {{"--patches", (scratch_ / "missing.zpt").string(), "--slot", "1", "--wav", wav},
         "zoramel: " + (scratch_ / "missing.zpt").string() + ": cannot read the file\n"},
        {{"--patches", good, "--slot", "drum", "--wav", wav},
         "zoramel: --slot drum: no such slot in " + good +
             " (a number 1..19 or one of kick, pad)\n"},
        {{"--patches", good, "--slot", "pad", "--wav", wav},
         "zoramel: " + good + ": slot 3 is empty after its set\n"},
        {{"--patches", good, "--slot", "kick", "--wav", wav + ".flac"},
         "zoramel: " + wav + ".flac: a slot is written as a 32-bit float WAV file (use .wav)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, c.message);
        EXPECT_FALSE(fs::exists(slot_path(dir, 1)));
        EXPECT_FALSE(fs::exists(wav));
    }
}

TEST_F(ExportPatches, OptionsThatDoNotGoWithAPatchFileAreUsageErrors) {
    const std::string good = write_text("good.zpt", "noise_tone 1 duration=0.1\n");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--patches", good},
         "--patches needs --play SONG, --export-xm OUT, --export-samples DIR, --audition SLOT, or "
         "--wav OUT with --slot"},
        {{"--patches", good, "--wav", "x.wav"}, "--patches with --wav needs --slot"},
        {{"--patches", good, "--info", "x.xm"},
         "--patches needs --play SONG, --export-xm OUT, --export-samples DIR, --audition SLOT, or "
         "--wav OUT with --slot"},
        {{"--patches", good, "--play", "x.xm", "--slot", "1", "--wav", "x.wav"},
         "--slot needs --patches and --wav"},
        {{"--patches", good, "--slot", "1", "--wav", "x.wav", "--gain", "3"},
         "--gain cannot be used with --patches"},
        {{"--slot", "1", "--wav", "x.wav"}, "--slot needs --patches and --wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors.rfind(std::string("zoramel: ") + c.message + "\n", 0), 0u) << r.errors;
    }
}

}  // namespace
