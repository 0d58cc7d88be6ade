// SPDX-License-Identifier: MIT
// What the --play status line shows: the length from the sequencer's dry run must be the frame at
// which the block fill, mixing for real, finds the song's first return; and the module's name as
// printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/song_info.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "song/file_stream.h"
#include "song_test_support.h"

namespace {

using song_test::SongPtr;

constexpr int64_t LIMIT_FRAMES = int64_t{600} * MIX_RATE;  // ten minutes of song

// The frame the block fill records for the first return, or -1 within the limit.
int64_t filled_end_frame(Song& song) {
    auto playback = std::make_unique<Playback>();
    playback->renderer.passes = 1;
    set_up_ring(*playback, song);
    while (playback->song_end_frame.load() < 0 &&
           static_cast<int64_t>(playback->filled_frames) <= LIMIT_FRAMES) {
        fill_block(*playback);
    }
    const int64_t end = playback->song_end_frame.load();
    stop_playback(*playback, &song);
    return end;
}

TEST(SongInfo, DryRunLengthIsWhereTheBlockFillEndsTheSong) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> modules;
    song_test::XmModule small = song_test::small_module();
    modules.emplace_back("small module", song_test::build_xm(small));
    // Tempo and speed changes on the way (Fxx), then a jump back (B00) from the second order.
    song_test::XmModule tempo = song_test::small_module();
    tempo.song_length = 2;
    tempo.orders[1] = 1;
    song_test::XmPattern changes;
    changes.rows = 3;
    changes.packed = {0x98, 0x0F, 0x03, 0x80, 0x98, 0x0F, 0x96, 0x80, 0x98, 0x0B, 0x00, 0x80};
    tempo.patterns.push_back(changes);
    modules.emplace_back("tempo changes and a jump", song_test::build_xm(tempo));
    for (const auto& [label, bytes] : modules) {
        SCOPED_TRACE(label);
        SongPtr song(song_test::load_bytes(bytes));
        ASSERT_TRUE(song);
        auto player = std::make_unique<PlayerState>();
        const int64_t length = song_length_frames(*song, *player, LIMIT_FRAMES);
        EXPECT_GT(length, 0);
        EXPECT_EQ(length, filled_end_frame(*song));
    }
    // The modules of the shared corpus, where there is one.
    int checked = 0;
    int ended = 0;
    for (const auto& path : song_test::corpus_modules("xm")) {
        if (++checked > 3) break;
        SCOPED_TRACE(path.string());
        SongPtr song(load_song_file(path.string().c_str(), SampleFill{}));
        if (!song) continue;
        auto player = std::make_unique<PlayerState>();
        const int64_t length = song_length_frames(*song, *player, LIMIT_FRAMES);
        EXPECT_EQ(length, filled_end_frame(*song));
        if (length > 0) ++ended;
    }
    if (checked > 0) {
        EXPECT_GT(ended, 0) << "no corpus song ended: nothing was compared";
    }
}

// The first `seconds` of a song through the block fill, by `rules`; first the dry run of the
// status line's length on the same play state when `measured`, as --play does.
std::vector<int16_t> rendered(const Song& song, const PlayRules& rules, bool measured,
                              double seconds) {
    auto playback = std::make_unique<Playback>();
    playback->renderer.state.rules = rules;
    if (measured) song_length_frames(song, playback->renderer.state, LIMIT_FRAMES);
    set_up_ring(*playback, song);
    std::vector<int16_t> frames;
    while (static_cast<double>(frames.size()) < 2 * seconds * MIX_RATE) {
        const int32_t block = playback->write_block;
        fill_block(*playback);
        const auto first = playback->wave_buffer.begin() +
                           2 * static_cast<ptrdiff_t>(block) * playback->block_frames;
        frames.insert(frames.end(), first, first + 2 * playback->block_frames);
    }
    stop_playback(*playback, &song);
    return frames;
}

// The dry run leaves the song as loaded: what plays afterwards is what plays without it, by
// either rule set. E5x is the case in point (the demo's rules give a sample a new finetune for
// the rest of the playback; rafkill-data__song2's notes after its E53, 25.7 s in, once played
// sharp after a measured length).
TEST(SongInfo, WhatPlaysIsTheSameWithAndWithoutTheDryRun) {
    song_test::XmModule finetune = song_test::small_module();
    finetune.patterns[0].packed = {0x9B, 49,   1,  0x0E, 0x53, 0x80, 0x80,
                                   0x80, 0x83, 49, 1,    0x80, 0x80, 0x80};
    SongPtr small(song_test::load_bytes(song_test::build_xm(finetune)));
    ASSERT_TRUE(small);
    std::vector<std::pair<const Song*, double>> songs = {{small.get(), 3.0}};
    SongPtr song2;
    for (const auto& path : song_test::corpus_modules("xm")) {
        if (path.filename() != "rafkill-data__song2.xm") continue;
        song2.reset(load_song_file(path.string().c_str(), SampleFill{}).release());
        ASSERT_TRUE(song2);
        songs.emplace_back(song2.get(), 30.0);
    }
    for (const auto& [song, seconds] : songs) {
        for (const PlayRules& rules : {DEMO_RULES, FT2_RULES}) {
            SCOPED_TRACE(std::string(song->name) + (rules.fine_gains ? " by ft2" : " by demo"));
            EXPECT_EQ(rendered(*song, rules, true, seconds),
                      rendered(*song, rules, false, seconds));
        }
    }
}

TEST(SongInfo, DisplayNameIsPrintableAndFallsBackToTheFileName) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"tune", "/music/a.xm", "tune"},
        {"tune   ", "/music/a.xm", "tune"},
        {"\x1b[2Jx\x07y", "/music/a.xm", "\\x1B[2Jx\\x07y"},
        {"caf\xe9", "/music/a.xm", "caf\\xE9"},
        {"", "/music/a.xm", "a.xm"},
        {"    ", "/music/b\x1b.xm", "b\\x1B.xm"},
    };
    for (const auto& [name, path, shown] : cases) {
        Song song;
        std::snprintf(song.name, sizeof song.name, "%s", name.c_str());
        EXPECT_EQ(song_display_name(song, path), shown) << path;
    }
}

TEST(SongInfo, TimeTextInMinutesSecondsAndHundredths) {
    for (const auto& [frames, text] : {std::pair<int64_t, std::string>{0, "0:00.00"},
                                       {44100 * 61 + 441 * 5, "1:01.05"},
                                       {int64_t{44100} * 3600, "60:00.00"},
                                       {440, "0:00.00"}}) {
        EXPECT_EQ(song_time_text(frames), text);
    }
}

}  // namespace
