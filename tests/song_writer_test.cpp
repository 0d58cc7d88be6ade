// SPDX-License-Identifier: MIT
// The XM writer and the song source text: read-write-read round trips, the standard layout, the
// writer's refusals, the text's errors, and the embedded module being the compiled source.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "song/embedded_song.h"
#include "song/file_stream.h"
#include "song/song_text.h"
#include "song/xm_writer.h"
#include "song_test_support.h"

namespace {

using namespace song_test;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string SONG_SOURCE = std::string(ZORAMEL_SOURCE_DIR) + "/data/song.xmt";

// A song that uses every part of the text: envelopes with sustain and loop, both loop modes, a
// split keymap, key off, every volume-column command and letter effects.
const char* const RICH_TEXT = R"(
song "round trip"
channels 3
speed 6
bpm 125
frequencies amiga
restart 1
order 0 1
order 0

instrument 01 "lead"
  fadeout 300
  vibrato square 4 8 16
  volume-envelope 0,64 4,32 10,48 20,0 sustain 2 loop 1 2
  panning-envelope 0,32 8,0 16,64
  keymap C-0..B-3 1 C-4..B-7 2
  sample 1 "low" length 20 volume 48 panning 64 relative-note -12 finetune 16 loop forward 4 8
  sample 2 "high" length 9 loop pingpong 0 9

instrument 02 "empty"

instrument 03 "one shot"
  keymap 1
  sample 1 "hit" length 5 volume 0

pattern 0 rows 8
00 | C-4 01 40 A0F | === .. .. ... | B-7 03 -1 F06 |
03 | C#0 02 +2 ... | --- .. D3 000 | --- .. U4 Z80 |
07 | --- .. S5 ... | --- .. V6 E91 | --- 80 P7 ... |

pattern 1 rows 2
00 | --- .. L8 ... | --- .. R9 ... | --- .. MA ... |
01 | G#5 01 00 3FF | A-2 .. 40 B01 | --- .. .. ... |
)";

TEST(SongWriter, TextToXmToSongKeepsEverythingAndRewritesTheSameBytes) {
    std::string error;
    SongPtr parsed(parse_song_text(RICH_TEXT, "rich", &error));
    ASSERT_TRUE(parsed) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(write_xm(*parsed, bytes, &error)) << error;
    SongPtr loaded(load_bytes(bytes, &error));
    ASSERT_TRUE(loaded) << error;
    // The parser sets no guard entries (all data is zero, so the guards are zero as well).
    expect_same_song(*parsed, *loaded);
    std::vector<uint8_t> again;
    ASSERT_TRUE(write_xm(*loaded, again, &error));
    EXPECT_EQ(bytes, again);

    const Pattern& p = loaded->patterns[0];
    EXPECT_EQ(p.cells[0].note, 49);
    EXPECT_EQ(p.cells[0].volume, 0x50);
    EXPECT_EQ(p.cells[0].effect, 10);
    EXPECT_EQ(p.cells[1].note, KEY_OFF);
    EXPECT_EQ(p.cells[2].note, 96);
    EXPECT_EQ(p.cells[2].volume, 0x61);
    EXPECT_EQ(p.cells[3 * 3 + 0].volume, 0x72);
    EXPECT_EQ(p.cells[3 * 3 + 1].volume, 0x83);
    EXPECT_EQ(p.cells[3 * 3 + 2].effect, 35);
    EXPECT_EQ(p.cells[3 * 3 + 2].parameter, 0x80);
    EXPECT_EQ(p.cells[7 * 3 + 2].instrument, 128);
    EXPECT_EQ(loaded->patterns[1].cells[2].volume, 0xFA);
    const Instrument& lead = loaded->instruments[0];
    EXPECT_EQ(lead.fadeout, 600);
    EXPECT_EQ(lead.volume_envelope_type, 7);
    EXPECT_EQ(lead.sample_map[47], 0);
    EXPECT_EQ(lead.sample_map[48], 1);
    EXPECT_EQ(lead.samples[0]->loop_mode, LOOP_FORWARD);
    EXPECT_EQ(lead.samples[1]->loop_mode, LOOP_PINGPONG);
    EXPECT_EQ(loaded->instruments[1].sample_count, 0);
    EXPECT_EQ(loaded->flags, 0);
}

TEST(SongWriter, StandardLayoutAndFastTrackerPacking) {
    std::string error;
    SongPtr song(parse_song_text(RICH_TEXT, "rich", &error));
    ASSERT_TRUE(song) << error;
    std::vector<uint8_t> b;
    ASSERT_TRUE(write_xm(*song, b, &error));
    auto u16 = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (u16(at + 2) << 16)); };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 17), "Extended Module: ");
    EXPECT_EQ(b[37], 0x1A);
    EXPECT_EQ(u16(58), 0x0104);
    EXPECT_EQ(u32(60), 276u);
    // Pattern 0 at 336: a 9-byte header, then its cells. The first cell has all five fields and
    // is stored plainly; the second is a masked key off.
    EXPECT_EQ(u32(336), 9u);
    EXPECT_EQ(u16(341), 8);
    const std::vector<uint8_t> first_cells = {49, 1, 0x50, 10, 0x0F, 0x81, 97};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 345, b.begin() + 352), first_cells);
    const size_t pattern1 = 345 + u16(343);
    const size_t instrument1 = pattern1 + 9 + u16(pattern1 + 7);
    EXPECT_EQ(u32(instrument1), 263u);
    EXPECT_EQ(u16(instrument1 + 27), 2);
    EXPECT_EQ(u32(instrument1 + 29), 40u);
    EXPECT_EQ(u32(instrument1 + 263), 40u);      // first sample: 20 frames of 16 bits
    EXPECT_EQ(b[instrument1 + 263 + 14], 0x11);  // 16-bit, forward loop
}

TEST(SongWriter, AllEmptyPatternIsStoredWithoutDataAndAParameter0x80CellIsNotEmpty) {
    std::string error;
    SongPtr song(
        parse_song_text("channels 1\nspeed 6\nbpm 125\norder 0 1\npattern 0 rows 2\n"
                        "pattern 1 rows 1\n00 | C-4 01 40 F80 |\n",
                        "p", &error));
    ASSERT_TRUE(song) << error;
    std::vector<uint8_t> b;
    ASSERT_TRUE(write_xm(*song, b, &error)) << error;
    EXPECT_EQ(b[343] | (b[344] << 8), 0);          // pattern 0: packed size 0
    EXPECT_EQ(b[345 + 7] | (b[345 + 8] << 8), 5);  // pattern 1: one plain cell
    SongPtr loaded(load_bytes(b, &error));
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->patterns[1].cells[0].parameter, 0x80);
}

struct RefusalCase {
    const char* name;
    void (*change)(Song&);
    const char* error;
};

class SongWriterRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SongWriterRefusal, SaysWhatXmCannotHold) {
    std::string error;
    SongPtr song(parse_song_text(RICH_TEXT, "rich", &error));
    ASSERT_TRUE(song) << error;
    GetParam().change(*song);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(write_xm(*song, bytes, &error));
    EXPECT_EQ(error, GetParam().error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SongWriter, SongWriterRefusal,
    ::testing::Values(
        RefusalCase{"no_channels", [](Song& s) { s.channel_count = 0; }, "the song has 0 channels (1 to 32)"},
        RefusalCase{"33_channels", [](Song& s) { s.channel_count = 33; }, "the song has 33 channels (1 to 32)"},
        RefusalCase{"more_instruments_than_records", [](Song& s) { s.instrument_count = 4; },
                    "the song has 4 instruments (at most 128)"},
        RefusalCase{"cells_do_not_match_rows", [](Song& s) { s.patterns[1].row_count = 3; },
                    "pattern 1 has 6 cells for 3 rows"},
        RefusalCase{"packed_data_too_large", [](Song& s) {
                        s.patterns[0].row_count = 5000;
                        s.patterns[0].cells.assign(15000, NoteCell{49, 1, 0x50, 1, 1});
                    }, "pattern 0 packs to 75000 bytes (at most 65535)"},
        RefusalCase{"17_samples", [](Song& s) { s.instruments[1].sample_count = 17; },
                    "instrument 2 has 17 samples (at most 16)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SongWriter, WriteFileNamesThePathWhenItCannotBeCreated) {
    std::string error;
    SongPtr song(parse_song_text(RICH_TEXT, "rich", &error));
    ASSERT_TRUE(song);
    EXPECT_FALSE(write_xm_file(*song, "/nonexistent/zoramel/out.xm", &error));
    EXPECT_EQ(error, "/nonexistent/zoramel/out.xm: No such file or directory");
}

TEST(SongWriter, CorpusModulesSurviveReadWriteRead) {
    const auto files = corpus_modules("xm");
    if (files.empty()) GTEST_SKIP() << "the shared corpus is not present";
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::string error;
        SongPtr first(load_song_file(path.string().c_str(), SampleFill{}, &error));
        ASSERT_TRUE(first) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(write_xm(*first, bytes, &error)) << error;
        SongPtr second(load_bytes(bytes, &error));
        ASSERT_TRUE(second) << error;
        expect_same_song(*first, *second);
        std::vector<uint8_t> again;
        ASSERT_TRUE(write_xm(*second, again, &error));
        EXPECT_TRUE(bytes == again);
    }
}

struct TextErrorCase {
    const char* name;
    const char* text;
    const char* error;
};

class SongTextError : public ::testing::TestWithParam<TextErrorCase> {};

TEST_P(SongTextError, NamesTheLineAndTheFault) {
    std::string error;
    EXPECT_EQ(parse_song_text(GetParam().text, "t.xmt", &error), nullptr);
    EXPECT_EQ(error, GetParam().error);
}

#define HEAD "channels 2\nspeed 6\nbpm 125\norder 0\n"

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SongText, SongTextError,
    ::testing::Values(
        TextErrorCase{"unknown_keyword", HEAD "tempo 5\n", "t.xmt:5: unknown keyword 'tempo'"},
        TextErrorCase{"bad_note", HEAD "pattern 0 rows 4\n00 | H-4 01 .. ... | --- .. .. ... |\n",
                      "t.xmt:6: 'H-4' is no note (C-0 to B-7, === or ---)"},
        TextErrorCase{"cell_count", HEAD "pattern 0 rows 4\n00 | C-4 01 .. ... |\n",
                      "t.xmt:6: row 0 has 1 cells for 2 channels"},
        TextErrorCase{"rows_must_rise", HEAD "pattern 0 rows 4\n02 | --- .. .. ... | --- .. .. ... |\n"
                      "01 | --- .. .. ... | --- .. .. ... |\n", "t.xmt:7: row 1 comes after row 2"},
        TextErrorCase{"row_past_pattern", HEAD "pattern 0 rows 4\n04 | --- .. .. ... | --- .. .. ... |\n",
                      "t.xmt:6: the row '04' is not a number from 0 to 3"},
        TextErrorCase{"volume_above_40", HEAD "pattern 0 rows 4\n00 | C-4 01 41 ... | --- .. .. ... |\n",
                      "t.xmt:6: the volume column '41' is neither 00..40 nor a command (-+DUSVPLRM) with a hex digit"},
        TextErrorCase{"bad_effect", HEAD "pattern 0 rows 4\n00 | C-4 01 .. A0 | --- .. .. ... |\n",
                      "t.xmt:6: the effect 'A0' is not a letter and two hex digits"},
        TextErrorCase{"order_names_missing_pattern", HEAD "order 3\npattern 0 rows 4\n",
                      "t.xmt: the order list names pattern 3, which is not written"},
        TextErrorCase{"instrument_out_of_sequence", HEAD "instrument 02 \"x\"\n",
                      "t.xmt:5: instrument 02 is out of sequence (instruments are numbered from 01 in hex)"},
        TextErrorCase{"loop_past_sample", HEAD "instrument 01 \"x\"\nsample 1 \"s\" length 10 loop forward 4 7\n",
                      "t.xmt:6: the loop length '7' is not a number from 1 to 6"},
        TextErrorCase{"envelope_ticks_fall", HEAD "instrument 01 \"x\"\nvolume-envelope 0,64 10,0 5,0\n",
                      "t.xmt:6: envelope ticks must rise"},
        TextErrorCase{"sample_outside_instrument", HEAD "sample 1 \"s\" length 10\n",
                      "t.xmt:5: 'sample' outside an instrument"},
        TextErrorCase{"long_name", "song \"a name of more than twenty\"\n",
                      "t.xmt:1: the name \"a name of more than twenty\" is longer than 20 characters"},
        TextErrorCase{"no_channels", "speed 6\nbpm 125\norder 0\n", "t.xmt: no 'channels' line"}),
    [](const ::testing::TestParamInfo<TextErrorCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SongText, PrintedSongParsesToTheSameSong) {
    std::string error;
    SongPtr rich(parse_song_text(RICH_TEXT, "rich", &error));
    ASSERT_TRUE(rich) << error;
    SongPtr reparsed(parse_song_text(print_song_text(*rich), "printed", &error));
    ASSERT_TRUE(reparsed) << error;
    expect_same_song(*rich, *reparsed);

    SongPtr source(parse_song_text(read_text(SONG_SOURCE), SONG_SOURCE, &error));
    ASSERT_TRUE(source) << error;
    SongPtr printed(parse_song_text(print_song_text(*source), "printed", &error));
    ASSERT_TRUE(printed) << error;
    expect_same_song(*source, *printed);
}

// The build embeds what data/song.xmt says: compiling the source here gives the embedded bytes.
TEST(SongText, EmbeddedModuleIsTheCompiledSource) {
    std::string error;
    SongPtr source(parse_song_text(read_text(SONG_SOURCE), SONG_SOURCE, &error));
    ASSERT_TRUE(source) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(write_xm(*source, bytes, &error)) << error;
    ASSERT_EQ(bytes.size(), static_cast<size_t>(embedded_song_size()));
    EXPECT_EQ(0, std::memcmp(bytes.data(), embedded_song_data(), bytes.size()));
}

}  // namespace
