// SPDX-License-Identifier: MIT
// The library's modules and players (lib/zoramel.h) against the program's own path: the frames of
// the device ring's block fill whatever the render calls' sizes, the volume as --gain, other
// rates, seeks, looping and passes, many players of one module on many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/playback.h"
#include "cli_support.h"
#include "lib/handles.h"
#include "player/rules.h"
#include "player/sequencer.h"
#include "song_test_support.h"

namespace {

using cli_test::build_module;
using cli_test::ModulePlan;

constexpr int64_t ROW_FRAMES = 6 * 882;  // speed 6 at 125 BPM, 44100 Hz

ModulePtr load(const std::vector<uint8_t>& bytes, const char* name = "test.xm") {
    zoramel_module* module = nullptr;
    EXPECT_EQ(zoramel_module_load_memory(bytes.data(), bytes.size(), name, &module), ZORAMEL_OK)
        << zoramel_last_error();
    return ModulePtr(module);
}

PlayerPtr player_of(const zoramel_module* module, int rate = 44100, bool loop = false,
                    RuleSet rules = RuleSet::demo) {
    zoramel_player* player = nullptr;
    const int set = rules == RuleSet::ft2 ? ZORAMEL_RULES_FT2 : ZORAMEL_RULES_DEMO;
    EXPECT_EQ(zoramel_player_create(module, rate, set, &player), ZORAMEL_OK)
        << zoramel_last_error();
    if (player != nullptr) zoramel_player_set_loop(player, loop ? 1 : 0);
    return PlayerPtr(player);
}

// Up to `limit` frames in calls of `chunk` frames, until the song ends.
std::vector<int16_t> render(zoramel_player* player, size_t chunk, int64_t limit) {
    std::vector<int16_t> frames;
    std::vector<int16_t> buffer(2 * chunk);
    while (static_cast<int64_t>(frames.size() / 2) < limit) {
        const size_t wanted = std::min<size_t>(
            chunk, static_cast<size_t>(limit - static_cast<int64_t>(frames.size() / 2)));
        size_t got = 0;
        EXPECT_EQ(zoramel_player_render_s16(player, buffer.data(), wanted, &got), ZORAMEL_OK);
        frames.insert(frames.end(), buffer.begin(),
                      buffer.begin() + 2 * static_cast<ptrdiff_t>(got));
        if (got < wanted) break;
    }
    return frames;
}

// The device path's frames: the ring's block fill, once through or on, from `start_order`, at
// `gain`, by `rules` as the program sets them for the song, up to `limit` frames.
std::vector<int16_t> render_ring(const Song& song, bool once, int64_t limit, float gain = 1.0f,
                                 int start_order = 0, RuleSet rules = RuleSet::demo) {
    auto playback = std::make_unique<Playback>();
    playback->renderer.state.rules = rules_for(rules, song);
    playback->renderer.passes = once ? 1 : 0;
    playback->renderer.gain = gain;
    // The sound a library player takes by the same rules, as --play gives the device.
    playback->renderer.sound = rules == RuleSet::demo ? DEMO_SOUND : player_sound();
    EXPECT_TRUE(set_up_ring(*playback, song)) << playback->last_error;
    // As a seek of the device does (seek_playback) from the start.
    if (start_order != 0) renderer_seek_order(playback->renderer, start_order, 0);
    std::vector<int16_t> frames;
    while (static_cast<int64_t>(frames.size() / 2) < limit) {
        const int32_t block = playback->write_block;
        fill_block(*playback);
        const int16_t* data = playback->wave_buffer.data() + 2 * static_cast<size_t>(block) * 884;
        int64_t take = std::min<int64_t>(884, limit - static_cast<int64_t>(frames.size() / 2));
        const int64_t end = playback->song_end_frame.load();
        if (once && end >= 0) {
            take = std::min<int64_t>(take, end - static_cast<int64_t>(frames.size() / 2));
        }
        frames.insert(frames.end(), data, data + 2 * take);
        if (once && end >= 0) break;
    }
    stop_playback(*playback, &song);
    return frames;
}

// Three orders of 8 rows with a tone on every row 0, and a module of more: the corpus, when it
// is there (its first 20 s).
struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Case> modules_to_compare() {
    ModulePlan plan;
    plan.pattern_rows = {8, 8, 8};
    plan.orders = {0, 1, 2};
    std::vector<Case> cases{{"three orders", build_module(plan)}};
    for (const auto& path : song_test::corpus_modules("xm")) {
        const std::string bytes = test_support::read_file(path.string());
        cases.push_back(
            {path.filename().string(), std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    return cases;
}

// By either rule set: the library's rule set value reaches the player as the program's choice
// reaches the device's play state, and the two sets play the test's module differently (its
// gains), so a value that went astray would show.
TEST(LibraryPlayer, RendersTheDeviceRingsFramesWhateverTheCallsSizes) {
    constexpr int64_t LIMIT = 20 * 44100;
    for (const Case& c : modules_to_compare()) {
        SCOPED_TRACE(c.name);
        const ModulePtr module = load(c.bytes);
        ASSERT_TRUE(module);
        std::vector<std::vector<int16_t>> by_set;
        for (const RuleSet rules : {RuleSet::demo, RuleSet::ft2}) {
            SCOPED_TRACE(rule_set_name(rules));
            const std::vector<int16_t> ring =
                render_ring(module_song(*module), true, LIMIT, 1.0f, 0, rules);
            ASSERT_GT(ring.size(), 0u);
            // One frame a call, odd sizes, a block, a block and one, a big batch.
            for (const size_t chunk :
                 {size_t{1}, size_t{7}, size_t{884}, size_t{885}, size_t{22100}}) {
                if (chunk == 1 && ring.size() > 2 * 200000) continue;  // long enough at 7
                const PlayerPtr player = player_of(module.get(), 44100, false, rules);
                EXPECT_EQ(render(player.get(), chunk, LIMIT), ring) << "chunks of " << chunk;
            }
            by_set.push_back(ring);
        }
        if (c.name == "three orders") {
            EXPECT_NE(by_set[0], by_set[1]);
        }
    }
}

TEST(LibraryPlayer, VolumeScalesTheMixAsTheProgramsGainDoes) {
    ModulePlan plan;
    plan.pattern_rows = {8};
    plan.orders = {0};
    const ModulePtr module = load(build_module(plan));
    // Half, and loud enough to clip.
    for (const float volume : {0.5f, 7.0f}) {
        const PlayerPtr player = player_of(module.get());
        ASSERT_EQ(zoramel_player_set_volume(player.get(), volume), ZORAMEL_OK);
        const std::vector<int16_t> frames = render(player.get(), 1000, 8 * ROW_FRAMES);
        EXPECT_EQ(frames, render_ring(module_song(*module), true, 8 * ROW_FRAMES, volume))
            << volume;
    }
    // A change takes effect at the next frame: the frames after it are those at the new volume.
    const PlayerPtr player = player_of(module.get());
    const PlayerPtr quieter = player_of(module.get());
    zoramel_player_set_volume(quieter.get(), 0.25f);
    render(player.get(), 1000, 1234);
    render(quieter.get(), 1000, 1234);
    zoramel_player_set_volume(player.get(), 0.25f);
    EXPECT_EQ(render(player.get(), 1000, 3000), render(quieter.get(), 1000, 3000));
}

// The sound settings on a live player: each takes effect from the next block mixed (20 ms on),
// and a player changed while playing gives from there the frames of one that had the setting from
// the start. By FastTracker 2's rules a player starts with the sinc, the limiter and a level 4 dB
// below the demo rules' mix.
TEST(LibraryPlayer, SoundSettingsChangeOnALivePlayerFromTheNextBlock) {
    const std::string path =
        song_test::corpus_dir().string() + "/xm/heroes-sound-tracks__heroes07.xm";
    if (!test_support::file_exists(path)) GTEST_SKIP() << "corpus not found";
    const std::string bytes = test_support::read_file(path);
    const ModulePtr module = load(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(module);
    struct Setting {
        const char* name;
        zoramel_status (*apply)(zoramel_player*);
    };
    const Setting settings[] = {
        {"linear", [](zoramel_player* p) { return zoramel_player_set_interpolation(p, 1); }},
        {"nearest", [](zoramel_player* p) { return zoramel_player_set_interpolation(p, 0); }},
        {"cubic", [](zoramel_player* p) { return zoramel_player_set_interpolation(p, 2); }},
        {"mono", [](zoramel_player* p) { return zoramel_player_set_stereo_separation(p, 0); }},
        {"wide", [](zoramel_player* p) { return zoramel_player_set_stereo_separation(p, 170); }},
        {"no limiter", [](zoramel_player* p) { return zoramel_player_set_limiter(p, 0); }},
    };
    constexpr int64_t BLOCK = 884;
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        const PlayerPtr changed = player_of(module.get(), 44100, false, RuleSet::ft2);
        const PlayerPtr from_start = player_of(module.get(), 44100, false, RuleSet::ft2);
        const PlayerPtr plain = player_of(module.get(), 44100, false, RuleSet::ft2);
        ASSERT_EQ(setting.apply(from_start.get()), ZORAMEL_OK);
        // Two blocks and a part as they were, then the setting.
        const std::vector<int16_t> before = render(changed.get(), 500, 2 * BLOCK + 100);
        EXPECT_EQ(before, render(plain.get(), 500, 2 * BLOCK + 100));
        ASSERT_EQ(setting.apply(changed.get()), ZORAMEL_OK);
        render(from_start.get(), 500, 2 * BLOCK + 100);
        const std::vector<int16_t> rest_of_block = render(changed.get(), 500, BLOCK - 100);
        EXPECT_EQ(rest_of_block, render(plain.get(), 500, BLOCK - 100));
        render(from_start.get(), 500, BLOCK - 100);
        const std::vector<int16_t> after = render(changed.get(), 1000, 40 * BLOCK);
        const std::vector<int16_t> unchanged = render(plain.get(), 1000, 40 * BLOCK);
        if (std::string(setting.name) == "no limiter") {
            // The limiter works on frames handed out: at once, and equal wherever it bends nothing.
            EXPECT_EQ(after, unchanged);
        } else {
            EXPECT_EQ(after, render(from_start.get(), 1000, 40 * BLOCK));
            EXPECT_NE(after, unchanged);
        }
    }
    // The level is 4 dB below the mix: a volume of +4 dB gives it back (limiter off).
    const PlayerPtr ft2 = player_of(module.get(), 44100, false, RuleSet::ft2);
    zoramel_player_set_interpolation(ft2.get(), ZORAMEL_INTERPOLATION_LINEAR);
    zoramel_player_set_limiter(ft2.get(), 0);
    zoramel_player_set_volume(ft2.get(), static_cast<float>(std::pow(10.0, 4.0 / 20.0)));
    const PlayerPtr reference = player_of(module.get(), 44100, false, RuleSet::ft2);
    zoramel_player_set_interpolation(reference.get(), ZORAMEL_INTERPOLATION_LINEAR);
    zoramel_player_set_limiter(reference.get(), 0);
    const std::vector<int16_t> undone = render(ft2.get(), 1000, 20 * BLOCK);
    const std::vector<int16_t> level = render(reference.get(), 1000, 20 * BLOCK);
    double undone_energy = 0.0;
    double level_energy = 0.0;
    for (size_t i = 0; i < undone.size(); ++i) {
        undone_energy += static_cast<double>(undone[i]) * undone[i];
        level_energy += static_cast<double>(level[i]) * level[i];
    }
    EXPECT_NEAR(10.0 * std::log10(undone_energy / level_energy), 4.0, 0.05);
}

// The limiter's curve: the identity up to the threshold, then rising ever more slowly (no step
// at the threshold, never past the ceiling), the same on both sides.
TEST(SoundLimiter, CurveIsTheIdentityBelowItsThresholdAndStaysBelowFullScale) {
    for (const float x : {0.0f, 1.0f, 12345.5f, 29000.0f, LIMITER_THRESHOLD}) {
        EXPECT_EQ(soft_limit(x), x);
        EXPECT_EQ(soft_limit(-x), -x);
    }
    float previous = LIMITER_THRESHOLD;
    for (float x = LIMITER_THRESHOLD + 1.0f; x < 400000.0f; x *= 1.01f) {
        const float y = soft_limit(x);
        ASSERT_GE(y, previous) << x;
        ASSERT_LE(y, LIMITER_CEILING) << x;
        ASSERT_LE(y - LIMITER_THRESHOLD, x - LIMITER_THRESHOLD) << x;
        ASSERT_EQ(soft_limit(-x), -y) << x;
        previous = y;
    }
    EXPECT_NEAR(soft_limit(LIMITER_THRESHOLD + 1.0f), LIMITER_THRESHOLD + 1.0f, 0.01f);
    EXPECT_GT(soft_limit(1e9f), LIMITER_CEILING - 1.0f);
}

// Zero crossings of the left side per second of the render.
double crossings_per_second(const std::vector<int16_t>& frames, int rate) {
    int crossings = 0;
    for (size_t i = 2; i < frames.size(); i += 2) {
        if ((frames[i - 2] < 0) != (frames[i] < 0)) ++crossings;
    }
    return crossings * static_cast<double>(rate) / static_cast<double>(frames.size() / 2);
}

// A tone keeps its pitch and the song its tempo at every rate, by either rule set: the demo's
// whole-Hz steps and FastTracker 2's exact ones both count in frames of the player's rate.
TEST(LibraryPlayer, OtherRatesKeepThePitchAndTheTempo) {
    ModulePlan plan;
    plan.pattern_rows = {16, 16};
    plan.orders = {0, 1};
    const ModulePtr module = load(build_module(plan));
    for (const RuleSet rules : {RuleSet::demo, RuleSet::ft2}) {
        SCOPED_TRACE(rule_set_name(rules));
        const double at_44100 = crossings_per_second(
            render(player_of(module.get(), 44100, false, rules).get(), 4096, 44100), 44100);
        ASSERT_GT(at_44100, 100);
        for (const int rate : {8000, 22050, 48000, 96000, 192000}) {
            SCOPED_TRACE(rate);
            const PlayerPtr player = player_of(module.get(), rate, false, rules);
            // The song lasts its ticks at the rate's frames per tick.
            auto state = std::make_unique<PlayerState>();
            state->mix_rate = rate;
            set_bpm(*state, 125);
            const int64_t song = 2 * 16 * 6 * int64_t{state->frames_per_tick};
            zoramel_length length{};
            ASSERT_EQ(zoramel_player_get_length(player.get(), 0, &length), ZORAMEL_OK);
            EXPECT_EQ(length.frames, song);
            const std::vector<int16_t> frames = render(player.get(), 4096, 10 * int64_t{rate});
            EXPECT_EQ(static_cast<int64_t>(frames.size() / 2), song);
            // The tone keeps its pitch: its crossings per second of song within 2 %.
            const std::vector<int16_t> first_second(frames.begin(), frames.begin() + 2 * rate);
            EXPECT_NEAR(crossings_per_second(first_second, rate), at_44100, at_44100 * 0.02);
            zoramel_position end{};
            zoramel_player_get_position(player.get(), &end);
            EXPECT_EQ(end.time_ms, song * 1000 / rate);
        }
    }
}

TEST(LibraryPlayer, SeekStartsTheOrderAsTheDeviceDoesAtTheOrdersSongTime) {
    ModulePlan plan;
    plan.pattern_rows = {8, 4, 8};
    plan.orders = {0, 1, 2};
    const ModulePtr module = load(build_module(plan));
    const PlayerPtr player = player_of(module.get());
    render(player.get(), 1000, 3000);
    ASSERT_EQ(zoramel_player_seek_order(player.get(), 2), ZORAMEL_OK);
    zoramel_position position{};
    zoramel_player_get_position(player.get(), &position);
    EXPECT_EQ(position.order, 2);
    EXPECT_EQ(position.row, 0);
    EXPECT_EQ(position.frame, 12 * ROW_FRAMES);  // orders 0 and 1 take 12 rows
    const std::vector<int16_t> frames = render(player.get(), 1000, 60 * 44100);
    EXPECT_EQ(frames, render_ring(module_song(*module), true, 60 * 44100, 1.0f, 2));
    EXPECT_EQ(static_cast<int64_t>(frames.size() / 2), 8 * ROW_FRAMES);
    zoramel_player_get_position(player.get(), &position);
    EXPECT_EQ(position.frame, 20 * ROW_FRAMES);
    EXPECT_EQ(position.ended, 1);
    // Back to the start: the song time is 0 again.
    ASSERT_EQ(zoramel_player_seek_order(player.get(), 0), ZORAMEL_OK);
    zoramel_player_get_position(player.get(), &position);
    EXPECT_EQ(position.frame, 0);
}

TEST(LibraryPlayer, PositionFollowsTheRowOfTheLastFrameRendered) {
    ModulePlan plan;
    plan.pattern_rows = {4, 4};
    plan.orders = {0, 1};
    const ModulePtr module = load(build_module(plan));
    const PlayerPtr player = player_of(module.get());
    zoramel_position position{};
    for (int64_t row = 0; row < 8; ++row) {
        // The last frame of the row, then the first of the next.
        render(player.get(), 4096, ROW_FRAMES - 1);
        zoramel_player_get_position(player.get(), &position);
        EXPECT_EQ(position.order * 4 + position.row, row);
        render(player.get(), 4096, 1);
        zoramel_player_get_position(player.get(), &position);
        EXPECT_EQ(position.order * 4 + position.row, row) << "its last frame";
        EXPECT_EQ(position.frame, (row + 1) * ROW_FRAMES);
    }
    EXPECT_EQ(position.ended, 1);
}

TEST(LibraryPlayer, LoopingCountsPassesAndLoopingOffEndsThePassBeingPlayed) {
    ModulePlan plan;
    plan.pattern_rows = {4, 4};
    plan.orders = {0, 1};
    const ModulePtr module = load(build_module(plan));
    const int64_t pass = 8 * ROW_FRAMES;  // 42336 frames: the return lies inside block 47
    // Looping: two and a half passes, then off: the song ends with the third.
    const PlayerPtr player = player_of(module.get(), 44100, true);
    EXPECT_EQ(render(player.get(), 1000, pass * 5 / 2).size(),
              2u * static_cast<size_t>(pass * 5 / 2));
    zoramel_position position{};
    zoramel_player_get_position(player.get(), &position);
    EXPECT_EQ(position.loops, 2);
    ASSERT_EQ(zoramel_player_set_loop(player.get(), 0), ZORAMEL_OK);
    EXPECT_EQ(static_cast<int64_t>(render(player.get(), 1000, 10 * pass).size() / 2), pass / 2);
    zoramel_player_get_position(player.get(), &position);
    EXPECT_EQ(position.frame, 3 * pass);
    EXPECT_EQ(position.ended, 1);

    // Looping off when the block already holds the return, past the frames rendered: the song
    // ends on the return's frame all the same.
    const PlayerPtr late = player_of(module.get(), 44100, true);
    render(late.get(), 1000, pass - 50);
    ASSERT_EQ(zoramel_player_set_loop(late.get(), 0), ZORAMEL_OK);
    EXPECT_EQ(render(late.get(), 1000, 1000).size(), 2u * 50);
    // And on again: the frames after the return are those of an uninterrupted loop.
    ASSERT_EQ(zoramel_player_set_loop(late.get(), 1), ZORAMEL_OK);
    const std::vector<int16_t> after = render(late.get(), 1000, 2000);
    const PlayerPtr straight = player_of(module.get(), 44100, true);
    const std::vector<int16_t> whole = render(straight.get(), 1000, pass + 2000);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), whole.end() - 2 * 2000));
    zoramel_player_get_position(late.get(), &position);
    EXPECT_EQ(position.loops, 1);
    EXPECT_EQ(position.order, 0);
}

TEST(LibraryThreads, PlayersOfOneModuleRenderTheSameOnManyThreads) {
    ModulePlan plan;
    plan.pattern_rows = {16, 16};
    plan.orders = {0, 1, 0};
    const ModulePtr module = load(build_module(plan));
    const std::vector<int16_t> alone = render(player_of(module.get()).get(), 777, 60 * 44100);
    std::vector<std::vector<int16_t>> results(4);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < results.size(); ++k) {
        threads.emplace_back([&, k] {
            zoramel_player* player = nullptr;
            if (zoramel_player_create(module.get(), 44100, ZORAMEL_RULES_DEMO, &player) !=
                ZORAMEL_OK)
                return;
            results[k] = render(player, 500 + 100 * k, 60 * 44100);
            zoramel_player_free(player);
        });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, alone);
}

TEST(LibraryThreads, ModulesLoadOnManyThreadsAndMessagesStayWithTheirThread) {
    ModulePlan plan;
    plan.pattern_rows = {4};
    plan.orders = {0};
    const std::vector<uint8_t> bytes = build_module(plan);
    std::vector<std::string> messages(6);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < messages.size(); ++k) {
        threads.emplace_back([&, k] {
            zoramel_module* module = nullptr;
            // Half the threads load a module, half fail with their own name.
            const std::string name = "thread " + std::to_string(k);
            const bool good = k % 2 == 0;
            const zoramel_status status = zoramel_module_load_memory(
                good ? bytes.data() : reinterpret_cast<const uint8_t*>("junk"),
                good ? bytes.size() : 4, name.c_str(), &module);
            messages[k] = status == ZORAMEL_OK ? "" : zoramel_last_error();
            zoramel_module_free(module);
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < messages.size(); ++k) {
        if (k % 2 == 0) {
            EXPECT_EQ(messages[k], "");
        } else {
            EXPECT_EQ(messages[k].rfind(
                          "thread " + std::to_string(k) + ": not an XM, S3M or MOD module", 0),
                      0u)
                << messages[k];
        }
    }
}

TEST(LibraryModule, LoadsAsTheLoaderDoesFromFileAndMemory) {
    test_support::ScratchDir dir;
    for (const Case& c : modules_to_compare()) {
        SCOPED_TRACE(c.name);
        const song_test::SongPtr direct = song_test::load_bytes(c.bytes);
        ASSERT_TRUE(direct);
        const ModulePtr from_memory = load(c.bytes);
        ASSERT_TRUE(from_memory);
        song_test::expect_same_song(module_song(*from_memory), *direct);
        const std::string path = dir.file("module.xm");
        test_support::write_file(path, c.bytes);
        zoramel_module* from_file = nullptr;
        ASSERT_EQ(zoramel_module_load_file(path.c_str(), &from_file), ZORAMEL_OK);
        song_test::expect_same_song(module_song(*from_file), *direct);
        zoramel_module_free(from_file);
    }
}

TEST(LibraryModule, RefusalsSayWhereAndWhatLikeTheLoader) {
    // A module cut inside its header, and one whose song length is beyond its order table.
    ModulePlan plan;
    plan.pattern_rows = {4};
    plan.orders = {0};
    std::vector<uint8_t> bytes = build_module(plan);
    song_test::set_u16(bytes, 64, 300);  // song length
    std::string direct;
    EXPECT_FALSE(song_test::load_bytes(bytes, &direct));
    zoramel_module* module = nullptr;
    EXPECT_EQ(zoramel_module_load_memory(bytes.data(), bytes.size(), "test.xm", &module),
              ZORAMEL_ERROR_FORMAT);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(zoramel_last_error(), direct);
    EXPECT_EQ(direct, "test.xm: song length 300 (at most 256)");
}

}  // namespace

// The end rule counts passes: a renderer set to play N passes ends at the N-th return, whether
// it hands out frames to a player's calls or fills the device's ring, and both give the same
// frames up to there.
TEST(SongRenderer, EndsAfterTheGivenNumberOfPassesOnEveryOutput) {
    ModulePlan plan;
    plan.pattern_rows = {4, 4};
    plan.orders = {0, 1};
    const ModulePtr module = load(build_module(plan));
    const Song& song = module_song(*module);
    const int64_t pass = 8 * ROW_FRAMES;
    for (const int32_t passes : {1, 2, 3}) {
        SCOPED_TRACE(passes);
        SongRenderer renderer;
        renderer.passes = passes;
        std::string error;
        ASSERT_TRUE(renderer_open(renderer, song, MIX_RATE, &error)) << error;
        std::vector<int16_t> frames(2 * static_cast<size_t>(4 * pass));
        const size_t rendered = render_s16(renderer, frames.data(), frames.size() / 2);
        EXPECT_EQ(static_cast<int64_t>(rendered), passes * pass);
        EXPECT_EQ(renderer.end_frame, passes * pass);
        const RenderPosition position = renderer_position(renderer);
        EXPECT_TRUE(position.ended);
        EXPECT_EQ(position.loops, passes - 1);  // the return that ended the last one is not heard

        auto playback = std::make_unique<Playback>();
        playback->renderer.passes = passes;
        ASSERT_TRUE(set_up_ring(*playback, song)) << playback->last_error;
        std::vector<int16_t> ring;
        while (playback->song_end_frame.load() < 0 && ring.size() < frames.size()) {
            const int32_t block = playback->write_block;
            fill_block(*playback);
            const int16_t* data =
                playback->wave_buffer.data() + 2 * static_cast<size_t>(block) * 884;
            ring.insert(ring.end(), data, data + 2 * 884);
        }
        ASSERT_EQ(playback->song_end_frame.load(), passes * pass);
        ring.resize(2 * rendered);
        frames.resize(2 * rendered);
        EXPECT_EQ(ring, frames);
        stop_playback(*playback, &song);
    }
}
