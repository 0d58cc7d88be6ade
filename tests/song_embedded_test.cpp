// SPDX-License-Identifier: MIT
// The embedded module: its instruments and sample lengths, the hand-over of bank slots through
// the fill hook, and zoramel --export-xm checked by the program's reader and, when installed, by
// the reference players xmp and openmpt123.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/startup_render.h"
#include "child_process.h"
#include "data/demo.h"
#include "scratch_dir.h"
#include "song/embedded_song.h"
#include "song/file_stream.h"
#include "song/xm_loader.h"
#include "song_test_support.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

using namespace song_test;

// Sample length per instrument index: the lengths of the bank slots the instruments draw from
// (instrument 2 has no slot and a short silent sample).
constexpr std::array<uint32_t, 11> SAMPLE_LENGTHS = {196000, 379750, 114,    196000, 428750, 22050,
                                                     22050,  88200,  110250, 22050,  57329};

std::unique_ptr<Song> load_embedded(SampleFillCallback fill, void* context, std::string* error) {
    return load_embedded_song(SampleFill{fill, context}, error);
}

TEST(SongEmbedded, LoadsWithElevenInstrumentsOfTheSlotLengths) {
    std::string error;
    SongPtr song(load_embedded(nullptr, nullptr, &error));
    ASSERT_TRUE(song) << error;
    expect_song_is_safe(*song, "embedded");
    ASSERT_EQ(song->instrument_count, 11);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE("instrument index " + std::to_string(i));
        const Instrument& in = song->instruments[static_cast<size_t>(i)];
        ASSERT_EQ(in.sample_count, 1);
        EXPECT_EQ(in.samples[0]->length, SAMPLE_LENGTHS[static_cast<size_t>(i)]);
        EXPECT_EQ(in.samples[0]->bits, 16);
        for (int16_t v : in.samples[0]->data) ASSERT_EQ(v, 0);
    }
}

// Pitch: the phrases and hits play at their own 44100 Hz at C-4, the bass tone (rendered at C2)
// at C-2. In linear frequency mode a note n (0-based) plays 8363 * 2^((n + relative - 48 +
// finetune / 128) / 12) Hz.
TEST(SongEmbedded, NotesPlayTheSamplesAtTheirOwnRate) {
    SongPtr song(load_embedded(nullptr, nullptr, nullptr));
    ASSERT_TRUE(song);
    EXPECT_TRUE(song->flags & SONG_FLAG_LINEAR);
    for (int i = 0; i < 11; ++i) {
        const Sample& s = *song->instruments[static_cast<size_t>(i)].samples[0];
        const int note = i == 10 ? 24 : 48;  // C-2 for the bass tone, C-4 for the others
        const double rate =
            8363.0 * std::pow(2.0, (note + s.relative_note - 48 + s.finetune / 128.0) / 12.0);
        EXPECT_NEAR(rate, 44100.0, 44100.0 * 0.001) << "instrument index " << i;
    }
}

TEST(SongEmbedded, BankSlotsAreHandedToTheirInstruments) {
    auto bank = std::make_unique<SampleBank>();
    bank_setup(*bank);
    // Each slot holds a ramp that tells slots apart; slot 14 also crosses full scale.
    for (int i = 0; i < 11; ++i) {
        const int slot = demo_slot_for_instrument(i);
        if (slot < 0) continue;
        auto& buffer = bank->slots[static_cast<size_t>(slot)];
        buffer.resize(SAMPLE_LENGTHS[static_cast<size_t>(i)]);
        for (size_t k = 0; k < buffer.size(); ++k) buffer[k] = slot * 0.01 + (k % 100) * 0.001;
    }
    auto& slot14 = bank->slots[14];
    slot14[0] = 1.5;
    slot14[1] = -2.0;
    slot14[2] = 0.5;
    slot14[3] = -0.5;
    std::string error;
    SongPtr song(load_embedded(fill_demo_sample, bank.get(), &error));
    ASSERT_TRUE(song) << error;
    const Sample& bass = *song->instruments[10].samples[0];
    ASSERT_EQ(bass.length, 57329u);
    EXPECT_EQ(bass.data[0], 32765);
    EXPECT_EQ(bass.data[1], -32765);
    EXPECT_EQ(bass.data[2], 16382);
    EXPECT_EQ(bass.data[3], -16382);
    // The bass loops: the entry after its loop is the loader's guard, a copy of the loop's first.
    ASSERT_EQ(bass.loop_mode, LOOP_FORWARD);
    const uint32_t guard = bass.loop_start + bass.loop_length;
    for (uint32_t k = 4; k < bass.length; ++k) {
        const double v = slot14[k == guard ? bass.loop_start : k];
        ASSERT_EQ(bass.data[k], static_cast<int16_t>(v * 32765)) << k;
    }
    for (int i = 0; i < 11; ++i) {
        const int slot = demo_slot_for_instrument(i);
        const Sample& s = *song->instruments[static_cast<size_t>(i)].samples[0];
        if (slot < 0) {
            for (int16_t v : s.data) ASSERT_EQ(v, 0);  // instrument 2 stays silent
            continue;
        }
        EXPECT_EQ(
            s.data[s.length - 1],
            static_cast<int16_t>(bank->slots[static_cast<size_t>(slot)][s.length - 1] * 32765))
            << "instrument index " << i;
    }
}

// Runs a program to its end; its standard output and then its standard error in `output`.
int run(const test_support::ScratchDir& dir, const std::vector<std::string>& argv,
        std::string* output) {
    test_support::ChildOptions options;
    options.stdout_path = dir.log("command.out");
    options.stderr_path = dir.log("command.err");
    const int status = test_support::run_to_end(argv, options, 240.0);
    if (output)
        *output = test_support::read_file(dir.log("command.out")) +
                  test_support::read_file(dir.log("command.err"));
    return status;
}

// The export holds what the demo would play: the embedded module with the rendered bank's
// samples. The program's reader reads it back to the same song; the reference players open it.
TEST(SongExport, ExportedModuleIsTheEmbeddedSongWithTheRenderedSamples) {
    test_support::ScratchDir dir;
    const std::string path = dir.file("export.xm");
    std::string output;
    ASSERT_EQ(run(dir, {ZORAMEL_BINARY, "--export-xm", path}, &output), 0) << output;
    // One line says what was written.
    EXPECT_EQ(output.rfind("zoramel: wrote \"" + path + "\" (XM module, ", 0), 0u) << output;

    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    startup_render(*bank, *engine, false);
    std::string error;
    SongPtr expected(load_embedded(fill_demo_sample, bank.get(), &error));
    ASSERT_TRUE(expected) << error;

    SongPtr exported(load_song_file(path.c_str(), SampleFill{}, &error));
    ASSERT_TRUE(exported) << error;
    expect_same_song(*expected, *exported);

    if (test_support::program_exists("openmpt123")) {
        ASSERT_EQ(run(dir, {"openmpt123", "--info", path}, &output), 0) << output;
        EXPECT_NE(output.find("Instruments: 11"), std::string::npos) << output;
        EXPECT_NE(output.find("Samples....: 11"), std::string::npos) << output;
        EXPECT_NE(output.find("Channels...: " + std::to_string(expected->channel_count)),
                  std::string::npos)
            << output;
        const std::string wav = path + ".wav";  // --render writes beside the module
        EXPECT_EQ(run(dir, {"openmpt123", "--quiet", "--force", "--render", path}, &output), 0)
            << output;
        EXPECT_GT(std::filesystem::exists(wav) ? std::filesystem::file_size(wav) : 0,
                  44100u * 4 * 60);
    }
    if (test_support::program_exists("xmp")) {
        ASSERT_EQ(run(dir, {"xmp", "--load-only", "-vvv", path}, &output), 0) << output;
        EXPECT_NE(output.find("Instruments  : 11"), std::string::npos) << output;
        EXPECT_NE(output.find("0b bass tone"), std::string::npos) << output;
        const std::string wav = dir.file("export_xmp.wav");
        EXPECT_EQ(run(dir, {"xmp", "-q", "-d", "wav", "-o", wav, path}, &output), 0) << output;
        EXPECT_GT(std::filesystem::exists(wav) ? std::filesystem::file_size(wav) : 0,
                  44100u * 4 * 60);
    }
}

TEST(SongExport, UnwritablePathIsOneLineAndStatus1) {
    test_support::ScratchDir dir;
    std::string output;
    EXPECT_EQ(run(dir, {ZORAMEL_BINARY, "--export-xm", "/nonexistent/zoramel/out.xm"}, &output), 1);
    EXPECT_EQ(output,
              "zoramel: cannot write \"/nonexistent/zoramel/out.xm\": No such file or directory\n");
}

}  // namespace
