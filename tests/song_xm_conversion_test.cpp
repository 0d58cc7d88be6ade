// SPDX-License-Identifier: MIT
// MOD and S3M modules converted into XM terms: channel pans as instrument copies, the effects XM
// lacks in its letters, the trackers' effect memories resolved, and the result written and read
// back as an XM module.
#include <gtest/gtest.h>

#include "module_builders.h"
#include "song/xm_conversion.h"
#include "song/xm_writer.h"
#include "song_test_support.h"

using namespace module_test;
using song_test::load_bytes;
using song_test::SongPtr;

namespace {

const NoteCell& at(const Song& song, int row, int channel) {
    return song.patterns[0].cells[static_cast<size_t>(row) * song.channel_count + channel];
}

}  // namespace

TEST(XmConversion, ModPansBecomeInstrumentCopiesAndSlidesWithoutMemoryNothing) {
    ModModule m = small_mod();
    m.samples[0].finetune = 0x01;
    m.patterns[0][0] = {428, 1, 0xA, 0x02};  // left
    m.patterns[0][1] = {428, 1, 0x0, 0x00};  // right: the same instrument at another pan
    m.patterns[0][4] = {0, 0, 0xA, 0x00};    // A00: nothing in ProTracker
    m.patterns[0][5] = {0, 0, 0x5, 0x00};    // 500: the tone portamento alone
    m.patterns[0][6] = {0, 0, 0xE, 0xA0};    // EA0: nothing
    m.patterns[0][7] = {0, 0, 0x3, 0x00};    // 300 keeps its memory
    const SongPtr mod = load_bytes(build_mod(m));
    ASSERT_NE(mod, nullptr);
    std::string note;
    const auto xm = convert_for_xm(*mod, &note);
    EXPECT_TRUE(note.empty()) << note;
    EXPECT_EQ(xm->format, ModuleFormat::xm);
    ASSERT_EQ(xm->instrument_count, 2);
    EXPECT_EQ(at(*xm, 0, 0).instrument, 1);
    EXPECT_EQ(at(*xm, 0, 1).instrument, 2);
    EXPECT_EQ(xm->instruments[0].samples[0]->panning, 64);
    EXPECT_EQ(xm->instruments[1].samples[0]->panning, 192);
    // Retuned from ProTracker's PAL clock: +1 eighth (16 units) less 20.
    EXPECT_EQ(xm->instruments[0].samples[0]->finetune, 16 - 20);
    EXPECT_EQ(at(*xm, 0, 0).effect, 0xA);
    EXPECT_EQ(at(*xm, 0, 0).parameter, 0x02);
    EXPECT_EQ(at(*xm, 1, 0).effect, 0x0);
    EXPECT_EQ(at(*xm, 1, 0).parameter, 0x00);
    EXPECT_EQ(at(*xm, 1, 1).effect, 0x3);
    EXPECT_EQ(at(*xm, 1, 2).effect, 0x0);
    EXPECT_EQ(at(*xm, 1, 3).effect, 0x3);
}

TEST(XmConversion, S3mEffectsInXmLettersWithTheSharedMemoryResolved) {
    S3mModule m;
    S3mSample s;
    s.length = 4;
    s.data = {0x80, 0xC0, 0x80, 0x40};
    m.samples.push_back(s);
    m.channel_settings[2] = 2;  // three channels: made even
    m.global_volume = 40;
    m.patterns[0] = {
        {0, 0, 0x40, 1, -1, 5, 0xF3},  // EF3: fine down by 3 -> E23
        {0, 1, 0x40, 1, -1, 1, 0x40},  // A40: speed 64 -> F1F (XM's most)
        {1, 0, 255, 0, -1, 4, 0x00},   // D00: the shared memory's F3 -> fine down EB3
        {1, 1, 255, 0, -1, 20, 0x90},  // T90 -> F90
        {2, 0, 255, 0, -1, 6, 0xE2},   // FE2 -> X12
        {2, 1, 255, 0, -1, 4, 0x2F},   // D2F -> EA2
        {3, 0, 255, 0, -1, 4, 0x04},   // D04 -> A04
        {3, 1, 255, 0, -1, 6, 0x10},   // F10 -> 110
    };
    const SongPtr s3m = load_bytes(build_s3m(m));
    ASSERT_NE(s3m, nullptr);
    const auto xm = convert_for_xm(*s3m);
    EXPECT_EQ(xm->channel_count, 4);
    const std::tuple<int, int, uint8_t, uint8_t> expected[] = {
        {0, 0, 0x0E, 0x23}, {0, 1, 0x0F, 0x1F}, {1, 0, 0x0E, 0xB3}, {1, 1, 0x0F, 0x90},
        {2, 0, 0x21, 0x12}, {2, 1, 0x0E, 0xA2}, {3, 0, 0x0A, 0x04}, {3, 1, 0x01, 0x10},
        {0, 2, 0x10, 40},  // the global volume at the start, in the first free slot
    };
    for (const auto& [row, channel, effect, parameter] : expected) {
        SCOPED_TRACE(std::to_string(row) + "/" + std::to_string(channel));
        EXPECT_EQ(at(*xm, row, channel).effect, effect);
        EXPECT_EQ(at(*xm, row, channel).parameter, parameter);
    }
    EXPECT_EQ(at(*xm, 0, 3).effect, 0);  // the channel added
    // Written and read back: an XM module with the same cells.
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_xm(*xm, bytes, &error)) << error;
    const SongPtr back = load_bytes(bytes, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->format, ModuleFormat::xm);
    EXPECT_EQ(back->channel_count, 4);
    EXPECT_EQ(at(*back, 1, 0).parameter, 0xB3);
    EXPECT_EQ(back->instruments[0].samples[0]->panning, 51);
}
