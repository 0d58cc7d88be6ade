// SPDX-License-Identifier: MIT
// The MOD and S3M loaders and the format probe: fields read into the module model, hostile headers
// refused or repaired, every truncation loaded safely, and the shared corpus's modules loaded.
#include <gtest/gtest.h>

#include <functional>

#include "module_builders.h"
#include "song/file_stream.h"
#include "song/mod_loader.h"
#include "song/module_loader.h"
#include "song_test_support.h"

using namespace module_test;
using song_test::expect_song_is_safe;
using song_test::load_bytes;
using song_test::SongPtr;

namespace {

// The probe through a stream, as a load makes it, and on the bytes alone, as the library's
// zoramel_probe does: both must agree.
bool probe_bytes(const std::vector<uint8_t>& bytes, ModuleFormat& format) {
    MemoryStream memory{bytes.data(), static_cast<int32_t>(bytes.size()), 0};
    const bool found = probe_module_format(memory_stream(memory), format);
    ModuleFormat from_bytes = ModuleFormat::xm;
    const bool found_in_bytes = probe_module_bytes(bytes.data(), bytes.size(), from_bytes);
    EXPECT_EQ(found, found_in_bytes);
    if (found) {
        EXPECT_EQ(format, from_bytes);
    }
    return found;
}

ModModule mod_with_tag(const std::string& tag, int channels) {
    ModModule m = small_mod();
    m.tag = tag;
    m.channels = channels;
    m.patterns = {std::vector<ModCell>(static_cast<size_t>(64 * channels))};
    return m;
}

S3mModule small_s3m() {
    S3mModule m;
    S3mSample s;
    s.length = 4;
    s.data = {0x80, 0xC0, 0x80, 0x40};
    m.samples.push_back(s);
    return m;
}

}  // namespace

TEST(ModuleProbe, TellsTheFormatFromTheContent) {
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;
        bool found;
        ModuleFormat format;
    };
    const Case cases[] = {
        {"xm", [] { return song_test::build_xm(song_test::small_module()); }, true,
         ModuleFormat::xm},
        {"s3m", [] { return build_s3m(small_s3m()); }, true, ModuleFormat::s3m},
        {"mod M.K.", [] { return build_mod(small_mod()); }, true, ModuleFormat::mod},
        {"mod 6CHN", [] { return build_mod(mod_with_tag("6CHN", 6)); }, true, ModuleFormat::mod},
        {"mod 12CH", [] { return build_mod(mod_with_tag("12CH", 12)); }, true, ModuleFormat::mod},
        {"mod 15 samples",
         [] {
             ModModule m = small_mod();
             m.tag.clear();
             return build_mod(m);
         },
         true, ModuleFormat::mod},
        {"text", [] { return std::vector<uint8_t>(3000, 'x'); }, false, ModuleFormat::xm},
        {"15-sample form with a volume of 65",
         [] {
             ModModule m = small_mod();
             m.tag.clear();
             m.samples[3].volume = 65;
             return build_mod(m);
         },
         false, ModuleFormat::xm},
        {"empty", [] { return std::vector<uint8_t>(); }, false, ModuleFormat::xm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFormat format = ModuleFormat::xm;
        EXPECT_EQ(probe_bytes(c.bytes(), format), c.found);
        if (c.found) {
            EXPECT_EQ(format, c.format);
        }
    }
}

TEST(ModLoader, ChannelTags) {
    const std::pair<const char*, int> tags[] = {
        {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4},     {"6CHN", 6},  {"8CHN", 8},
        {"FLT8", 8}, {"OCTA", 8}, {"CD81", 8}, {"16CH", 16},    {"32CN", 32}, {"99CH", 99},
        {"TDZ3", 3}, {"M.K!", 0}, {"abcd", 0}, {"\0\0\0\0", 0},
    };
    for (const auto& [tag, channels] : tags) {
        EXPECT_EQ(mod_tag_channels(reinterpret_cast<const uint8_t*>(tag)), channels) << tag;
    }
}

TEST(ModLoader, ReadsNotesSamplesAndPans) {
    ModModule m = small_mod();
    m.samples[0].finetune = 0x0F;  // -1 eighth
    m.samples[0].volume = 70;      // above 64
    m.samples[1].length_words = 2;
    m.samples[1].loop_length_words = 1;  // ProTracker's "no loop"
    m.samples[1].data = {1, 2, 3, 4};
    m.patterns[0][0] = {428, 1, 0xC, 0x20};  // C-2 of ProTracker
    m.patterns[0][1] = {856, 2, 0, 0};       // C-1
    m.patterns[0][2] = {113, 0, 0, 0};       // B-3
    m.patterns[0][3] = {430, 0, 0, 0};       // near C-2
    std::string error;
    const SongPtr song = load_bytes(build_mod(m), &error);
    ASSERT_NE(song, nullptr) << error;
    expect_song_is_safe(*song, "mod");
    EXPECT_EQ(song->format, ModuleFormat::mod);
    EXPECT_EQ(song->channel_count, 4);
    EXPECT_EQ(song->instrument_count, 31);
    const NoteCell* row = song->patterns[0].cells.data();
    EXPECT_EQ(row[0].note, 49);
    EXPECT_EQ(row[0].instrument, 1);
    EXPECT_EQ(row[0].effect, 0xC);
    EXPECT_EQ(row[0].parameter, 0x20);
    EXPECT_EQ(row[1].note, 37);
    EXPECT_EQ(row[2].note, 72);
    EXPECT_EQ(row[3].note, 49);
    const Sample& first = *song->instruments[0].samples[0];
    EXPECT_EQ(first.finetune, -16);
    EXPECT_EQ(first.volume, 64);
    EXPECT_EQ(first.loop_mode, LOOP_FORWARD);
    EXPECT_EQ(first.length, 8u);
    EXPECT_EQ(first.data[1], 16 << 8);
    EXPECT_EQ(first.data[8], first.data[0]);  // the loop's guard entry
    EXPECT_EQ(song->instruments[1].samples[0]->loop_mode, LOOP_NONE);
    const uint8_t lrrl[] = {64, 192, 192, 64};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(song->channel_pan[c], lrrl[c]) << c;
    EXPECT_TRUE(song->amiga_period_limits);
}

TEST(ModLoader, FifteenSampleModulesAreVblankTimed) {
    // Soundtracker's 15-sample form: every Fxx sets the speed (F40: 64 ticks a row), and the
    // header's tempo byte gives the tempo (120: the vertical blank, 125 BPM; 160: the CIA timer
    // at 709379 / (80 * 122) = 72 ticks a second, 180 BPM). ProTracker's form keeps F40 a tempo.
    struct Case {
        const char* tag;
        uint8_t tempo_byte;
        bool vblank;
        int bpm;
        uint8_t effect;
    };
    const Case cases[] = {
        {"", 120, true, 125, CELL_EFFECT_SET_SPEED},
        {"", 160, true, 180, CELL_EFFECT_SET_SPEED},
        {"", 0, true, 125, CELL_EFFECT_SET_SPEED},
        {"M.K.", 160, false, 125, 0x0F},  // Fxx as it stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.tempo_byte));
        ModModule m = small_mod();
        m.tag = c.tag;
        m.restart = c.tempo_byte;
        m.patterns[0][0] = {428, 1, 0xF, 0x40};
        std::string error;
        const SongPtr song = load_bytes(build_mod(m), &error);
        ASSERT_NE(song, nullptr) << error;
        EXPECT_EQ(song->vblank_timing, c.vblank);
        EXPECT_EQ(song->default_bpm, c.bpm);
        EXPECT_EQ(song->patterns[0].cells[0].effect, c.effect);
        EXPECT_EQ(song->patterns[0].cells[0].parameter, 0x40);
    }
}

TEST(ModLoader, SplitPatternsOfFlt8AreJoined) {
    ModModule m = mod_with_tag("FLT8", 4);  // stored as halves of four channels
    m.patterns.push_back(std::vector<ModCell>(64 * 4));
    m.patterns[0][0] = {428, 1, 0, 0};
    m.patterns[1][3] = {214, 1, 0, 0};
    const SongPtr song = load_bytes(build_mod(m));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->channel_count, 8);
    EXPECT_EQ(song->pattern_count, 1);
    EXPECT_EQ(song->patterns[0].cells[0].note, 49);
    EXPECT_EQ(song->patterns[0].cells[7].note, 61);
}

TEST(ModLoader, HostileHeadersAreRefusedOrRepaired) {
    {
        SCOPED_TRACE("99 channels");
        std::string error;
        EXPECT_EQ(load_bytes(build_mod(mod_with_tag("99CH", 4)), &error), nullptr);
        EXPECT_EQ(error, "test.xm: the module has 99 channels (at most 32)");
    }
    {
        SCOPED_TRACE("0 channels");
        std::string error;
        EXPECT_EQ(load_bytes(build_mod(mod_with_tag("0CHN", 4)), &error), nullptr);
        EXPECT_NE(error.find("not an XM, S3M or MOD module"), std::string::npos) << error;
    }
    {
        SCOPED_TRACE("a pattern count past the file");
        ModModule m = small_mod();
        m.orders[5] = 120;
        m.samples[0].data.clear();
        const SongPtr song = load_bytes(build_mod(m));
        ASSERT_NE(song, nullptr);
        expect_song_is_safe(*song, "patterns past the end");
        EXPECT_EQ(song->pattern_count, 121);
        EXPECT_EQ(song->instruments[0].samples[0]->length, 0u);
    }
    {
        SCOPED_TRACE("a sample longer than the file");
        ModModule m = small_mod();
        m.samples[0].length_words = 0xFFFF;
        m.samples[0].loop_start_words = 2;
        m.samples[0].loop_length_words = 0xFFF0;
        const SongPtr song = load_bytes(build_mod(m));
        ASSERT_NE(song, nullptr);
        expect_song_is_safe(*song, "long sample");
        const Sample& s = *song->instruments[0].samples[0];
        EXPECT_EQ(s.length, 8u);
        EXPECT_EQ(s.loop_start, 4u);
        EXPECT_EQ(s.loop_length, 4u);
    }
    {
        SCOPED_TRACE("song length 0 and 200");
        for (int length : {0, 200}) {
            ModModule m = small_mod();
            m.song_length = static_cast<uint8_t>(length);
            const SongPtr song = load_bytes(build_mod(m));
            ASSERT_NE(song, nullptr);
            EXPECT_EQ(song->song_length, length == 0 ? 1 : 128);
        }
    }
}

TEST(S3mLoader, ReadsHeaderChannelsCellsAndSamples) {
    S3mModule m = small_s3m();
    m.channel_settings[2] = 0x81;  // disabled
    m.channel_settings[3] = 16;    // Adlib
    m.channel_settings[4] = 9;     // R2
    m.global_volume = 48;
    m.speed = 3;
    m.tempo = 150;
    m.flags = 0x10;
    m.orders = {254, 0, 254, 0, 255, 0};
    m.samples[0].c2spd = 16726;  // an octave up
    m.samples[0].flags = 1;
    m.samples[0].loop_begin = 1;
    m.samples[0].loop_end = 4;
    S3mSample adlib;
    adlib.type = 2;
    m.samples.push_back(adlib);
    m.patterns[0] = {
        {0, 0, 0x40, 1, 32, 1, 0x04},   // C-4, instrument 1, volume 32, A04
        {0, 4, 0x51, 2, -1, 20, 0x80},  // C#5 on R2, T80
        {1, 0, 254, 0, -1, 4, 0x0F},    // note cut, D0F
        {1, 4, 255, 0, -1, 19, 0xB2},   // SB2
        {2, 0, 255, 0, -1, 24, 0x80},   // X80
        {2, 4, 255, 0, -1, 10, 0x00},   // J00, the memory's arpeggio
        {2, 2, 0x40, 1, -1, 0, 0},      // in the disabled channel: left out
    };
    std::string error;
    const SongPtr song = load_bytes(build_s3m(m), &error);
    ASSERT_NE(song, nullptr) << error;
    expect_song_is_safe(*song, "s3m");
    EXPECT_EQ(song->format, ModuleFormat::s3m);
    EXPECT_EQ(song->channel_count, 3);
    EXPECT_EQ(song->song_length, 2);
    EXPECT_EQ(song->orders[1], 0);
    EXPECT_EQ(song->initial_global_volume, 48);
    EXPECT_EQ(song->default_speed, 3);
    EXPECT_EQ(song->default_bpm, 150);
    EXPECT_TRUE(song->amiga_period_limits);
    EXPECT_FALSE(song->fast_volume_slides);
    EXPECT_EQ(song->channel_pan[0], 51);
    EXPECT_EQ(song->channel_pan[1], 204);
    EXPECT_EQ(song->channel_pan[2], 204);
    const NoteCell* cells = song->patterns[0].cells.data();
    EXPECT_EQ(cells[0].note, 49);
    EXPECT_EQ(cells[0].volume, 0x10 + 32);
    EXPECT_EQ(cells[0].effect, CELL_EFFECT_SET_SPEED);
    EXPECT_EQ(cells[2].note, 62);
    EXPECT_EQ(cells[2].effect, CELL_EFFECT_SET_TEMPO);
    EXPECT_EQ(cells[3].note, KEY_OFF);
    EXPECT_EQ(cells[3].effect, CELL_EFFECT_VOLUME_SLIDE_FINE);
    EXPECT_EQ(cells[5].effect, 0x0E);
    EXPECT_EQ(cells[5].parameter, 0x62);
    EXPECT_EQ(cells[6].effect, 0x08);
    EXPECT_EQ(cells[6].parameter, 0xFF);
    EXPECT_EQ(cells[8].effect, CELL_EFFECT_ARPEGGIO_RECALL);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cells[2 * 3 + c].instrument, 0) << c;
    const Sample& s = *song->instruments[0].samples[0];
    EXPECT_EQ(s.relative_note, 12);
    EXPECT_EQ(s.finetune, 0);
    EXPECT_EQ(s.data[0], 0);  // unsigned 0x80
    EXPECT_EQ(s.data[1], 0x40 << 8);
    EXPECT_EQ(s.loop_start, 1u);
    EXPECT_EQ(s.loop_length, 3u);
    EXPECT_EQ(song->instruments[1].sample_count, 0);  // Adlib: silent
}

TEST(S3mLoader, FastSlidesByFlagOrVersion) {
    for (const auto& [version, flags, fast] :
         {std::tuple{0x1300, 0, true}, std::tuple{0x1320, 0x40, true},
          std::tuple{0x1320, 0, false}}) {
        S3mModule m = small_s3m();
        m.version = static_cast<uint16_t>(version);
        m.flags = static_cast<uint16_t>(flags);
        const SongPtr song = load_bytes(build_s3m(m));
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->fast_volume_slides, fast) << version << " " << flags;
    }
}

TEST(S3mLoader, HostileHeadersAreRefusedOrRepaired) {
    struct Case {
        const char* name;
        std::function<void(S3mModule&)> change;
        const char* error;  // null: loads
    };
    const Case cases[] = {
        {"no channels", [](S3mModule& m) { std::memset(m.channel_settings, 255, 32); },
         "test.xm: the module has no sample channels"},
        {"only Adlib channels",
         [](S3mModule& m) { m.channel_settings[0] = m.channel_settings[1] = 20; },
         "test.xm: the module has no sample channels"},
        {"300 patterns", [](S3mModule& m) { m.stated_pattern_count = 300; },
         "test.xm: the module has 300 patterns (at most 256)"},
        {"no order", [](S3mModule& m) { m.orders = {255}; },
         "test.xm: the order list plays no pattern"},
        {"a sample of 4 GiB", [](S3mModule& m) { m.samples[0].length = 0xFFFFFFFF; }, nullptr},
        {"sample data past the end", [](S3mModule& m) { m.samples[0].data_in_file = false; },
         nullptr},
        {"a pattern the file lacks",
         [](S3mModule& m) {
             m.orders = {0, 9, 255};
         },
         nullptr},
        {"loop past the end",
         [](S3mModule& m) {
             m.samples[0].flags = 1;
             m.samples[0].loop_begin = 2;
             m.samples[0].loop_end = 0xFFFFFF;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S3mModule m = small_s3m();
        c.change(m);
        std::string error;
        const SongPtr song = load_bytes(build_s3m(m), &error);
        if (c.error) {
            EXPECT_EQ(song, nullptr);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_NE(song, nullptr) << error;
        expect_song_is_safe(*song, c.name);
        // No more than the file holds after the sample's start (4 entries and the padding to the
        // next paragraph).
        EXPECT_LE(song->instruments[0].samples[0]->length, 16u);
    }
}

TEST(ModuleTruncation, EveryCutOfAModOrS3mLoadsSafelyOrIsRefused) {
    ModModule mod = small_mod();
    mod.patterns[0][0] = {428, 1, 0, 0};
    S3mModule s3m = small_s3m();
    s3m.patterns[0] = {{0, 0, 0x40, 1, 32, 4, 0x01}};
    for (const std::vector<uint8_t>& full : {build_mod(mod), build_s3m(s3m)}) {
        for (size_t cut = 0; cut < full.size(); ++cut) {
            const std::vector<uint8_t> part(full.begin(), full.begin() + cut);
            std::string error;
            const SongPtr song = load_bytes(part, &error);
            if (!song) {
                EXPECT_FALSE(error.empty());
                continue;
            }
            expect_song_is_safe(*song, "cut at " + std::to_string(cut));
        }
    }
}

TEST(ModuleCorpus, RealAndSelfCheckingModAndS3mModulesAllLoad) {
    const std::filesystem::path dir = song_test::corpus_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared corpus is not present";
    int loaded = 0;
    for (const char* sub : {"mod", "selfcheck-mod", "selfcheck-s3m"}) {
        if (!std::filesystem::is_directory(dir / sub)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir / sub)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".mod" && ext != ".s3m") continue;
            std::string error;
            SongPtr song(load_song_file(entry.path().string().c_str(), SampleFill{}, &error));
            ASSERT_NE(song, nullptr) << error;
            expect_song_is_safe(*song, entry.path().filename().string());
            EXPECT_EQ(song->format, ext == ".mod" ? ModuleFormat::mod : ModuleFormat::s3m);
            ++loaded;
        }
    }
    EXPECT_EQ(loaded, 28);
}
