// SPDX-License-Identifier: MIT
// Untrusted modules: refusals with one clear line, repaired loads, truncation at every byte, and
// the shared corpus of real and broken modules. None may crash or touch memory outside a buffer
// (the sanitizer build runs these).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "song/file_stream.h"
#include "song/xm_loader.h"
#include "song_test_support.h"

namespace {

using namespace song_test;

// One broken module and what must come of it. Changes to the description let the builder write a
// consistent file around them; changes to the bytes reach fields and cuts that the description
// can't express. A null function is skipped, and the expected message leaves out the file name
// prefix.
struct MalformedCase {
    const char* name;
    std::function<void(XmModule&)> change_module;             // applied before building
    std::function<void(std::vector<uint8_t>&)> change_bytes;  // applied after building
    const char* error;                                        // expected message; null: loads
    std::function<void(const Song&)> check;                   // for a repaired load
};

class SongMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(SongMalformed, RefusedClearlyOrRepaired) {
    const MalformedCase& c = GetParam();
    XmModule m = small_module();
    // The description must be changed before the build and the bytes after it, because build_xm()
    // makes the byte vector anew from the description.
    if (c.change_module) c.change_module(m);
    std::vector<uint8_t> bytes = build_xm(m);
    if (c.change_bytes) c.change_bytes(bytes);
    std::string error;
    SongPtr song(load_bytes(bytes, &error));
    // A refusal must return no song and exactly the expected line. The return keeps the checks
    // below from using a null song.
    if (c.error) {
        EXPECT_EQ(song, nullptr);
        EXPECT_EQ(error, std::string("test.xm: ") + c.error);
        return;
    }
    ASSERT_TRUE(song) << error;
    // This runs for every case that loads, so a case without its own check still has its song's
    // bounds tested.
    expect_song_is_safe(*song, c.name);
    if (c.check) c.check(*song);
}

// Offset of the first instrument in small_module(): header, then one 4-row 2-channel pattern.
constexpr size_t FIRST_INSTRUMENT = 60 + 276 + 9 + 8;

// clang-format off
const MalformedCase MALFORMED_CASES[] = {
    {"wrong_identification", nullptr, [](auto& b) { b[9] = 'm'; },
     "not an XM, S3M or MOD module (none of their signatures is in its header)", nullptr},
    {"empty_file", nullptr, [](auto& b) { b.clear(); },
     "not an XM, S3M or MOD module (none of their signatures is in its header)", nullptr},
    {"zero_channels_load_with_rows_of_no_cells", [](XmModule& m) { m.channels = 0; }, nullptr,
     nullptr,
     [](const Song& s) {
         EXPECT_EQ(s.channel_count, 0);
         EXPECT_EQ(s.patterns[0].row_count, 4);
         EXPECT_TRUE(s.patterns[0].cells.empty());
         EXPECT_EQ(s.instruments[0].samples[0]->data[5], 600);  // found after the pattern
     }},
    {"33_channels", [](XmModule& m) { m.channels = 33; }, nullptr,
     "the module has 33 channels (at most 32)", nullptr},
    {"65535_channels", [](XmModule& m) { m.channels = 65535; }, nullptr,
     "the module has 65535 channels (at most 32)", nullptr},
    {"song_length_257", [](XmModule& m) { m.song_length = 257; }, nullptr,
     "song length 257 (at most 256)", nullptr},
    {"orders_beyond_the_header", nullptr, [](auto& b) { set_u32(b, 60, 30); set_u16(b, 64, 11); },
     "song length 11 but the header holds only 10 order entries", nullptr},
    {"bpm_zero", [](XmModule& m) { m.bpm = 0; }, nullptr,
     "default BPM 0 (must be 1 to 32767)", nullptr},
    {"bpm_negative_as_int16", [](XmModule& m) { m.bpm = 40000; }, nullptr,
     "default BPM 40000 (must be 1 to 32767)", nullptr},
    {"instrument_count_300", [](XmModule& m) { m.instrument_count = 300; }, nullptr,
     "the module has 300 instruments (at most 128)", nullptr},
    {"17_samples", [](XmModule& m) { m.instruments[0].sample_count = 17; }, nullptr,
     "instrument 1 has 17 samples (at most 16)", nullptr},
    {"65535_samples", [](XmModule& m) { m.instruments[0].sample_count = 65535; }, nullptr,
     "instrument 1 has 65535 samples (at most 16)", nullptr},
    // A sample the file ends inside keeps the bytes the file holds: a short file cannot make the
    // loader allocate and decode the memory it declares.
    {"huge_sample_length_cut_to_the_file", nullptr,
     [](auto& b) { set_u32(b, FIRST_INSTRUMENT + 263, 0xFFFFFFFF); }, nullptr,
     [](const Song& s) {
         const Sample& smp = *s.instruments[0].samples[0];
         EXPECT_EQ(smp.length, 6u);  // the 12 stored bytes
         EXPECT_EQ(smp.data[5], 600);
         EXPECT_EQ(smp.loop_start, 1u);
         EXPECT_EQ(smp.loop_length, 3u);
     }},
    {"sixteen_samples_of_200_mib_share_the_32_stored_bytes", [](XmModule& m) {
         XmSample s = sample16({1});
         s.length_bytes = 200u << 20;
         m.instruments[0].samples.assign(16, s);
     }, nullptr, nullptr,
     [](const Song& s) {
         const Instrument& in = s.instruments[0];
         EXPECT_EQ(in.samples[0]->length, 16u);
         EXPECT_EQ(in.samples[0]->loop_mode, LOOP_NONE);
         for (int j = 1; j < 16; ++j) EXPECT_EQ(in.samples[j]->length, 0u) << "sample " << j + 1;
     }},
    {"loop_cut_with_a_sample_the_file_ends_inside", [](XmModule& m) {
         XmSample s = sample16({1, 2, 3, 4, 5, 6, 7, 8}, 0x01, 2, 6);
         s.data.resize(10);  // five of the eight values
         m.instruments[0].samples = {s};
     }, nullptr, nullptr,
     [](const Song& s) {
         const Sample& smp = *s.instruments[0].samples[0];
         EXPECT_EQ(smp.length, 5u);
         EXPECT_EQ(smp.loop_mode, LOOP_FORWARD);
         EXPECT_EQ(smp.loop_start, 2u);
         EXPECT_EQ(smp.loop_length, 3u);
         EXPECT_EQ(smp.data[5], 3);  // the guard: a copy of the loop's first entry
     }},
    {"loop_start_beyond_a_sample_the_file_ends_inside_is_no_loop", [](XmModule& m) {
         XmSample s = sample16({1, 2, 3, 4, 5, 6, 7, 8}, 0x02, 6, 2);
         s.data.resize(8);
         m.instruments[0].samples = {s};
     }, nullptr, nullptr,
     [](const Song& s) {
         const Sample& smp = *s.instruments[0].samples[0];
         EXPECT_EQ(smp.length, 4u);
         EXPECT_EQ(smp.loop_mode, LOOP_NONE);
         EXPECT_EQ(smp.loop_length, 4u);
     }},
    {"many_huge_patterns", [](XmModule& m) {
         m.channels = 32;
         m.patterns.assign(256, XmPattern{65535, {}, 0});
     }, nullptr,
     "pattern 25 would take the module past 256 MiB of sample and pattern data", nullptr},
    {"257_patterns", nullptr, [](auto& b) { set_u16(b, 70, 257); },
     "the module has 257 patterns (at most 256)", nullptr},
    {"65535_patterns_from_a_bare_header", nullptr,
     [](auto& b) { set_u16(b, 70, 65535); b.resize(336); },
     "the module has 65535 patterns (at most 256)", nullptr},
    {"256_patterns_from_a_bare_header", [](XmModule& m) { m.channels = 32; }, [](auto& b) {
         set_u16(b, 70, 256);
         b.resize(336);
     }, nullptr,
     [](const Song& s) {
         EXPECT_EQ(s.pattern_count, 256);
         EXPECT_EQ(s.patterns[255].row_count, 64);  // a header of zeros: no rows, played as 64
         EXPECT_EQ(s.instruments[0].sample_count, 0);  // read past the end: zeros
     }},
    {"restart_past_song_length_restarts_at_0", [](XmModule& m) { m.restart = 5; }, nullptr, nullptr,
     [](const Song& s) { EXPECT_EQ(s.restart_position, 0); }},
    {"pattern_of_zero_rows_plays_as_64_empty_rows",
     [](XmModule& m) { m.patterns[0] = XmPattern{0, {0x81, 49}, -1}; }, nullptr, nullptr,
     [](const Song& s) {
         EXPECT_EQ(s.patterns[0].row_count, 64);
         EXPECT_EQ(s.instruments[0].samples[0]->length, 6u);
     }},
    {"packed_data_shorter_than_its_cells", [](XmModule& m) {
         m.patterns[0] = XmPattern{4, {0x81, 49, 0x81, 50}, -1};  // two cells of eight
         m.patterns.push_back(XmPattern{2, {0x81, 51, 0x80, 0x80, 0x80}, -1});
     }, nullptr, nullptr,
     [](const Song& s) {
         EXPECT_EQ(s.patterns[0].cells[1].note, 50);
         EXPECT_EQ(s.patterns[0].cells[2].note, 0);
         EXPECT_EQ(s.patterns[1].cells[0].note, 51);  // the next pattern is found after the data
     }},
    {"packed_data_ending_inside_a_cell", [](XmModule& m) {
         m.patterns[0] = XmPattern{4, {0x9F, 49, 2}, -1};
     }, nullptr, nullptr,
     [](const Song& s) {
         EXPECT_EQ(s.patterns[0].cells[0].note, 49);
         EXPECT_EQ(s.patterns[0].cells[0].instrument, 2);
         EXPECT_EQ(s.patterns[0].cells[0].volume, 0);
     }},
    {"notes_above_96_dropped", [](XmModule& m) {
         m.patterns[0] = XmPattern{4, {0x81, 96, 0x81, 97, 0x81, 98, 0x81, 255, 127, 1, 0, 0, 0}, -1};
     }, nullptr, nullptr,
     [](const Song& s) {
         const auto& c = s.patterns[0].cells;
         EXPECT_EQ(c[0].note, 96);
         EXPECT_EQ(c[1].note, KEY_OFF);
         EXPECT_EQ(c[2].note, 0);
         EXPECT_EQ(c[3].note, 0);
         EXPECT_EQ(c[4].note, 0);
         EXPECT_EQ(c[4].instrument, 1);
     }},
    {"envelope_counts_and_points_beyond_the_file", [](XmModule& m) {
         XmInstrument& in = m.instruments[0];
         in.explicit_counts = true;
         in.bytes[0] = 200;  // volume points
         in.bytes[1] = 13;
         in.bytes[2] = 100;  // sustain
         in.bytes[3] = 250;  // loop start
         in.bytes[4] = 255;  // loop end
         in.bytes[5] = 12;
         in.bytes[8] = 7;
     }, nullptr, nullptr,
     [](const Song& s) {
         // Only what reads a point is limited: the count and the loop start. Sustain and loop end
         // are only compared with the point reached; limited to 11 they would add a loop or a hold
         // at the last point that the file does not have.
         const Instrument& in = s.instruments[0];
         EXPECT_EQ(in.volume_point_count, 12);
         EXPECT_EQ(in.panning_point_count, 12);
         EXPECT_EQ(in.volume_sustain_point, 100);
         EXPECT_EQ(in.volume_loop_start, 11);
         EXPECT_EQ(in.volume_loop_end, 255);
         EXPECT_EQ(in.panning_sustain_point, 12);
         EXPECT_EQ(in.volume_envelope_type, 7);
     }},
    {"envelope_values_above_64_are_64", [](XmModule& m) {
         XmInstrument& in = m.instruments[0];
         in.volume_points = {{0, 15}, {4, 32767}, {7, 65535}, {8, 128}, {9, 64}};
         in.panning_points = {{0, 65535}, {10, 65}, {20, 0}};
     }, nullptr, nullptr,
     [](const Song& s) {
         const Instrument& in = s.instruments[0];
         const int volume[] = {15, 64, 64, 64, 64};
         for (int k = 0; k < 5; ++k) EXPECT_EQ(in.volume_envelope[k].y, volume[k]) << k;
         EXPECT_EQ(in.volume_envelope[3].x, 8);  // ticks stay as read
         EXPECT_EQ(in.panning_envelope[0].y, 64);
         EXPECT_EQ(in.panning_envelope[1].y, 64);
         EXPECT_EQ(in.panning_envelope[2].y, 0);
     }},
    {"sample_volumes_above_64_are_64", [](XmModule& m) {
         XmSample loud = m.instruments[0].samples[0];
         loud.volume = 255;
         XmSample just_over = loud;
         just_over.volume = 65;
         XmSample full = loud;
         full.volume = 64;
         m.instruments[0].samples = {loud, just_over, full};
     }, nullptr, nullptr,
     [](const Song& s) {
         for (int j = 0; j < 3; ++j) EXPECT_EQ(s.instruments[0].samples[j]->volume, 64) << j;
     }},
    {"speed_beyond_int16_is_the_largest_int16", [](XmModule& m) { m.speed = 40000; }, nullptr,
     nullptr, [](const Song& s) { EXPECT_EQ(s.default_speed, 32767); }},
    {"instrument_header_shorter_than_its_fields", [](XmModule& m) {
         m.instruments[0].header_size = 33;  // sample count, sample header size, nothing more
         m.instruments[0].map_value = 3;
     }, nullptr, nullptr,
     [](const Song& s) {
         const Instrument& in = s.instruments[0];
         EXPECT_EQ(in.sample_count, 1);
         EXPECT_EQ(in.sample_map[0], 0);  // beyond the header: zero
         EXPECT_EQ(in.fadeout, 0);
         EXPECT_EQ(in.samples[0]->length, 6u);
         EXPECT_EQ(in.samples[0]->data[5], 600);
     }},
    {"instrument_header_size_zero", [](XmModule& m) {
         m.instruments[0].header_size = 0;
         m.instruments.push_back(m.instruments[0]);
     }, nullptr, nullptr, nullptr},
    {"instrument_header_size_huge", nullptr,
     [](auto& b) { set_u32(b, FIRST_INSTRUMENT, 0xFFFFFF8F); }, nullptr,
     [](const Song& s) { EXPECT_EQ(s.instruments[0].samples[0]->length, 0u); }},
    {"header_size_huge", nullptr, [](auto& b) { set_u32(b, 60, 0x7FFFFFF0); }, nullptr,
     [](const Song& s) { EXPECT_EQ(s.instruments[0].sample_count, 0); }},
    {"pattern_header_longer_than_9_bytes_is_skipped", nullptr,
     [](auto& b) {
         // Header length 9 + 3 with three extra bytes inserted before the pattern's data.
         set_u32(b, 336, 12);
         b.insert(b.begin() + 345, {0xAA, 0xBB, 0xCC});
     }, nullptr,
     [](const Song& s) {
         EXPECT_EQ(s.patterns[0].cells[0].note, 0);
         EXPECT_EQ(s.instruments[0].samples[0]->data[5], 600);
     }},
    {"pattern_header_length_beyond_the_file_is_taken_as_9", nullptr,
     [](auto& b) { set_u32(b, 336, 0x80000000); }, nullptr,
     [](const Song& s) { EXPECT_EQ(s.instruments[0].samples[0]->data[5], 600); }},
    {"odd_16_bit_byte_length_keeps_the_next_instrument", [](XmModule& m) {
         XmSample s = sample16({1, 2, 3});
         s.length_bytes = 7;
         s.data.push_back(0x55);
         m.instruments[0].samples = {s};
         m.instruments.push_back(small_module().instruments[0]);
     }, nullptr, nullptr,
     [](const Song& s) {
         EXPECT_EQ(s.instruments[0].samples[0]->length, 3u);
         EXPECT_EQ(s.instruments[1].samples[0]->data[0], 100);
     }},
    {"sample_data_cut_short_keeps_the_whole_values_it_holds",
     [](XmModule& m) { m.instruments[0].samples = {sample16({100, 200, 300, 1300, 2300, 3300})}; },
     [](auto& b) { b.resize(b.size() - 5); }, nullptr,
     [](const Song& s) {
         const Sample& smp = *s.instruments[0].samples[0];
         EXPECT_EQ(smp.length, 3u);  // 7 bytes: three values and an odd byte
         EXPECT_EQ(smp.data[2], 300);
         EXPECT_EQ(smp.data[3], 0);
     }},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SongLoader, SongMalformed, ::testing::ValuesIn(MALFORMED_CASES),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must be unique within the suite.
                             return std::string(info.param.name);
                         });

// A module cut after every byte count either is refused (only while its header is incomplete)
// or loads with the missing rest read as zeros.
TEST(SongMalformedTruncation, EveryCutLoadsSafelyOrIsRefused) {
    // The second instrument has two samples, so the cuts also fall between sample headers, between
    // the data of two samples and inside a ping-pong loop.
    XmModule m = small_module();
    m.instruments.push_back(m.instruments[0]);
    m.instruments[1].samples.push_back(sample16({9, 8, 7}, 0x02, 0, 3));
    // Eight cells for four rows of two channels: one unmasked, one key off and six empty, so cuts
    // fall inside both kinds of stored cell.
    m.patterns[0] =
        XmPattern{4, {49, 1, 0x40, 0x0A, 0x0F, 0x81, 97, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, -1};
    const std::vector<uint8_t> full = build_xm(m);
    // Both ends are included: cut 0 is an empty file and the last cut is the whole module, which
    // must load.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        const std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<long>(cut));
        std::string error;
        SongPtr song(load_bytes(bytes, &error));
        // The BPM is the last header field that can cause a refusal here. It takes bytes 78 and
        // 79, so every cut that keeps 80 bytes or more has to load.
        if (!song) {
            // Only a cut inside the module header can make it unplayable (identification,
            // channels, BPM).
            EXPECT_LT(cut, 80u) << "cut at " << cut << ": " << error;
            // Searching from position 0 only makes this a test for the prefix.
            EXPECT_EQ(error.rfind("test.xm: ", 0), 0u);
            continue;
        }
        expect_song_is_safe(*song, "cut at " + std::to_string(cut));
    }
}

// A module that ends before its header's fixed fields (80 bytes) is refused as ending there,
// not for the zeros read in place of the fields.
TEST(SongMalformedTruncation, AModuleEndingInsideItsHeaderIsRefusedAsSuch) {
    const std::vector<uint8_t> full = build_xm(small_module());
    for (const size_t cut : {size_t{17}, size_t{38}, size_t{60}, size_t{64}, size_t{79}}) {
        const std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<long>(cut));
        std::string error;
        EXPECT_EQ(SongPtr(load_bytes(bytes, &error)), nullptr) << cut;
        EXPECT_EQ(error, "test.xm: the module ends after " + std::to_string(cut) +
                             " bytes, inside its header (at least 80 bytes)");
    }
}

// Every byte of a module set to 0xFF in turn, and to a value that grows counts: each variant
// loads safely or is refused with a message.
TEST(SongMalformedTruncation, EverySingleByteCorruptionLoadsSafelyOrIsRefused) {
    // One byte differs from a good module in each variant, so a failure names the exact offset
    // that caused it.
    const std::vector<uint8_t> full = build_xm(small_module());
    for (size_t at = 0; at < full.size(); ++at) {
        // In the high byte of a 16-bit field, 0x81 gives at least 33024, which is negative as
        // int16_t. Among packed cells it is a mask announcing a note, so the bytes after it are
        // taken in a new sense.
        for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x81}}) {
            std::vector<uint8_t> bytes = full;
            bytes[at] = value;
            std::string error;
            SongPtr song(load_bytes(bytes, &error));
            if (!song) {
                EXPECT_FALSE(error.empty()) << "byte " << at;
                continue;
            }
            expect_song_is_safe(*song, "byte " + std::to_string(at));
        }
    }
}

void load_corpus(const char* sub, bool expect_all_load) {
    const auto files = corpus_modules(sub);
    if (files.empty()) GTEST_SKIP() << "the shared corpus (" << sub << ") is not present";
    for (const auto& path : files) {
        std::string error;
        SongPtr song(load_song_file(path.string().c_str(), SampleFill{}, &error));
        if (!song) {
            EXPECT_FALSE(expect_all_load) << error;
            EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
            continue;
        }
        expect_song_is_safe(*song, path.filename().string());
    }
}

TEST(SongCorpus, RealModulesAllLoad) { load_corpus("xm", true); }
TEST(SongCorpus, SelfCheckModulesAllLoad) { load_corpus("selfcheck", true); }
// Either outcome passes here, but a refusal must still name its file and a loaded song must still
// pass the bounds check.
TEST(SongCorpus, MalformedModulesLoadSafelyOrAreRefused) { load_corpus("malformed", false); }

}  // namespace
