// SPDX-License-Identifier: MIT
// The listener's controls of a library player: seeks that land on the frames playing from the
// start gives (by time and by row, both rule sets, every corpus module), mute and solo against a
// module whose other channels play nothing, the repeat count, the position snapshot, a channel's
// state, and the calls an audio callback makes allocating nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "cli_support.h"
#include "lib/handles.h"
#include "song_test_support.h"

namespace {

using cli_test::build_module;
using cli_test::ModulePlan;

constexpr int RATE = 44100;
constexpr int64_t ROW_FRAMES = 6 * 882;  // speed 6 at 125 BPM

struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A small module of three orders, and every module of the shared corpus (one under the
// sanitizers, which make a render many times slower).
std::vector<Case> modules() {
    ModulePlan plan;
    plan.pattern_rows = {8, 8, 8};
    plan.orders = {0, 2, 1};
    std::vector<Case> cases{{"three orders", build_module(plan)}};
    size_t corpus = ZORAMEL_SANITIZED != 0 ? 1 : SIZE_MAX;
    for (const auto& path : song_test::corpus_modules("xm")) {
        if (corpus-- == 0) break;
        const std::string bytes = test_support::read_file(path.string());
        cases.push_back(
            {path.filename().string(), std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    return cases;
}

ModulePtr load(const std::vector<uint8_t>& bytes) {
    zoramel_module* module = nullptr;
    EXPECT_EQ(zoramel_module_load_memory(bytes.data(), bytes.size(), "test.xm", &module),
              ZORAMEL_OK)
        << zoramel_last_error();
    return ModulePtr(module);
}

PlayerPtr player_of(const zoramel_module* module, int rules) {
    zoramel_player* player = nullptr;
    EXPECT_EQ(zoramel_player_create(module, RATE, rules, &player), ZORAMEL_OK)
        << zoramel_last_error();
    return PlayerPtr(player);
}

// Up to `count` frames, in calls of 1000 (fewer at the song's end).
std::vector<int16_t> render(zoramel_player* player, int64_t count) {
    std::vector<int16_t> frames;
    int16_t buffer[2 * 1000];
    while (static_cast<int64_t>(frames.size() / 2) < count) {
        const auto wanted =
            static_cast<size_t>(std::min<int64_t>(1000, count - int64_t(frames.size() / 2)));
        size_t got = 0;
        EXPECT_EQ(zoramel_player_render_s16(player, buffer, wanted, &got), ZORAMEL_OK);
        frames.insert(frames.end(), buffer, buffer + 2 * got);
        if (got < wanted) break;
    }
    return frames;
}

zoramel_play_position position_of(const zoramel_player* player) {
    zoramel_play_position at{};
    at.size = sizeof at;
    EXPECT_EQ(zoramel_player_get_play_position(player, &at), ZORAMEL_OK) << zoramel_last_error();
    return at;
}

// The frames of `reference` from `from` on, `count` of them (fewer at its end).
std::vector<int16_t> slice(const std::vector<int16_t>& reference, int64_t from, int64_t count) {
    const auto begin = std::min<size_t>(reference.size(), static_cast<size_t>(2 * from));
    const auto end = std::min<size_t>(reference.size(), static_cast<size_t>(2 * (from + count)));
    return std::vector<int16_t>(reference.begin() + begin, reference.begin() + end);
}

TEST(LibraryControls, SeeksLandOnTheFramesPlayingFromTheStartGives) {
    constexpr int64_t LISTEN = RATE / 2;  // frames compared after each seek
    for (const Case& c : modules()) {
        SCOPED_TRACE(c.name);
        const ModulePtr module = load(c.bytes);
        ASSERT_TRUE(module);
        for (const int rules : {ZORAMEL_RULES_DEMO, ZORAMEL_RULES_FT2}) {
            SCOPED_TRACE(rules == ZORAMEL_RULES_FT2 ? "ft2" : "demo");
            // The reference, and two rows it plays (where it is after 1 s and after 7 s).
            const PlayerPtr straight = player_of(module.get(), rules);
            std::vector<int16_t> reference = render(straight.get(), RATE);
            std::vector<std::pair<int, int>> rows{
                {position_of(straight.get()).order, position_of(straight.get()).row}};
            for (const int64_t more : {6 * RATE, 9 * RATE}) {
                const std::vector<int16_t> next = render(straight.get(), more);
                reference.insert(reference.end(), next.begin(), next.end());
                if (rows.size() == 1)
                    rows.push_back(
                        {position_of(straight.get()).order, position_of(straight.get()).row});
            }
            const auto played = static_cast<int64_t>(reference.size() / 2);
            const PlayerPtr player = player_of(module.get(), rules);
            // Three times, back and forth, on one player: a seek leaves nothing of what was
            // played before it. The times fall inside ticks, and one past a short song's end.
            for (const int64_t ms : {int64_t{9871}, int64_t{1234}, int64_t{15003}}) {
                SCOPED_TRACE(ms);
                ASSERT_EQ(zoramel_player_seek_time(player.get(), ms), ZORAMEL_OK);
                const int64_t frame = std::min(ms * RATE / 1000, played);
                EXPECT_EQ(position_of(player.get()).frame, frame);
                EXPECT_TRUE(render(player.get(), LISTEN) == slice(reference, frame, LISTEN));
            }
            // By row: to the rows the reference played.
            for (const auto& [order, row] : rows) {
                SCOPED_TRACE(std::to_string(order) + ":" + std::to_string(row));
                ASSERT_EQ(zoramel_player_seek_row(player.get(), order, row), ZORAMEL_OK)
                    << zoramel_last_error();
                const zoramel_play_position at = position_of(player.get());
                EXPECT_EQ(at.order, order);
                EXPECT_EQ(at.row, row);
                EXPECT_EQ(at.tick, 0);
                if (at.frame >= played) continue;  // beyond the reference
                EXPECT_TRUE(render(player.get(), LISTEN) == slice(reference, at.frame, LISTEN));
            }
        }
    }
}

TEST(LibraryControls, TheRowSeekFindsTheRowsFirstTick) {
    ModulePlan plan;
    plan.pattern_rows = {8, 4};
    plan.orders = {0, 1, 0};
    const ModulePtr module = load(build_module(plan));
    const PlayerPtr player = player_of(module.get(), ZORAMEL_RULES_FT2);
    ASSERT_EQ(zoramel_player_seek_row(player.get(), 1, 3), ZORAMEL_OK);
    zoramel_play_position at = position_of(player.get());
    EXPECT_EQ(at.frame, (8 + 3) * ROW_FRAMES);
    EXPECT_EQ(at.pattern, 1);
    // Order 2 plays pattern 0 again: its row 5 lies after both orders before it.
    ASSERT_EQ(zoramel_player_seek_row(player.get(), 2, 5), ZORAMEL_OK);
    at = position_of(player.get());
    EXPECT_EQ(at.frame, (8 + 4 + 5) * ROW_FRAMES);
    EXPECT_EQ(at.pattern, 0);
    EXPECT_EQ(zoramel_player_seek_row(player.get(), 1, 4), ZORAMEL_ERROR_ARGUMENT);
    EXPECT_EQ(zoramel_player_seek_row(player.get(), 3, 0), ZORAMEL_ERROR_ARGUMENT);
    EXPECT_EQ(zoramel_player_seek_time(player.get(), -1), ZORAMEL_ERROR_ARGUMENT);
}

// The module with every channel but `kept` stripped of its notes, instruments and volume
// column: that channel alone sounds, and the effects (tempo, jumps, global volume) stay.
ModulePtr keeping_one_channel(const std::vector<uint8_t>& bytes, int kept) {
    ModulePtr module = load(bytes);
    auto& song = const_cast<Song&>(module_song(*module));
    for (Pattern& pattern : song.patterns) {
        for (size_t k = 0; k < pattern.cells.size(); ++k) {
            if (static_cast<int>(k % static_cast<size_t>(song.channel_count)) == kept) continue;
            pattern.cells[k].note = 0;
            pattern.cells[k].instrument = 0;
            pattern.cells[k].volume = 0;
        }
    }
    return module;
}

TEST(LibraryControls, MutingAllButOneChannelIsThatChannelAlone) {
    constexpr int64_t LISTEN = 8 * RATE;
    std::vector<Case> cases = modules();
    if (cases.size() > 4) cases.resize(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModulePtr module = load(c.bytes);
        zoramel_module_info info{};
        ASSERT_EQ(zoramel_module_get_info(module.get(), &info), ZORAMEL_OK);
        for (const int rules : {ZORAMEL_RULES_DEMO, ZORAMEL_RULES_FT2}) {
            for (const int kept : {0, info.channels - 1}) {
                SCOPED_TRACE(std::to_string(rules) + " channel " + std::to_string(kept));
                const ModulePtr alone = keeping_one_channel(c.bytes, kept);
                const PlayerPtr wanted = player_of(alone.get(), rules);
                const std::vector<int16_t> expected = render(wanted.get(), LISTEN);
                const PlayerPtr muted = player_of(module.get(), rules);
                for (int ch = 0; ch < info.channels; ++ch) {
                    ASSERT_EQ(zoramel_player_set_channel_mute(muted.get(), ch, ch != kept ? 1 : 0),
                              ZORAMEL_OK);
                }
                const PlayerPtr solo = player_of(module.get(), rules);
                ASSERT_EQ(zoramel_player_set_solo(solo.get(), kept), ZORAMEL_OK);
                EXPECT_TRUE(render(muted.get(), LISTEN) == expected);
                EXPECT_TRUE(render(solo.get(), LISTEN) == expected);
            }
        }
    }
}

TEST(LibraryControls, ChannelVolumeAndMuteChangeTheChannelWhilePlaying) {
    ModulePlan plan;
    plan.pattern_rows = {8, 8};
    plan.orders = {0, 1};
    const ModulePtr module = load(build_module(plan));
    const PlayerPtr player = player_of(module.get(), ZORAMEL_RULES_FT2);
    const auto peak = [](const std::vector<int16_t>& frames) {
        int most = 0;
        for (const int16_t v : frames) most = std::max(most, std::abs(int{v}));
        return most;
    };
    const int full = peak(render(player.get(), ROW_FRAMES));
    ASSERT_GT(full, 1000);
    ASSERT_EQ(zoramel_player_set_channel_volume(player.get(), 0, 0.5f), ZORAMEL_OK);
    render(player.get(), ROW_FRAMES);  // the change and its ramp
    const int half = peak(render(player.get(), ROW_FRAMES));
    EXPECT_NEAR(half, full / 2, full / 50);
    ASSERT_EQ(zoramel_player_set_channel_mute(player.get(), 0, 1), ZORAMEL_OK);
    render(player.get(), ROW_FRAMES);
    EXPECT_EQ(peak(render(player.get(), ROW_FRAMES)), 0);
    zoramel_channel_state state{};
    state.size = sizeof state;
    ASSERT_EQ(zoramel_player_get_channel_state(player.get(), 0, &state), ZORAMEL_OK);
    EXPECT_EQ(state.muted, 1);
    EXPECT_EQ(state.mix_volume, 0.5f);
    // Settings stay through a seek; solo -1 unmutes.
    ASSERT_EQ(zoramel_player_seek_time(player.get(), 0), ZORAMEL_OK);
    EXPECT_EQ(peak(render(player.get(), ROW_FRAMES)), 0);
    ASSERT_EQ(zoramel_player_set_solo(player.get(), -1), ZORAMEL_OK);
    render(player.get(), ROW_FRAMES);
    EXPECT_NEAR(peak(render(player.get(), ROW_FRAMES)), full / 2, full / 50);
    for (const auto bad : {zoramel_player_set_channel_mute(player.get(), 2, 1),
                           zoramel_player_set_channel_mute(player.get(), 0, 2),
                           zoramel_player_set_channel_volume(player.get(), 0, 1.5f),
                           zoramel_player_set_channel_volume(player.get(), -1, 1.0f),
                           zoramel_player_set_solo(player.get(), 2)}) {
        EXPECT_EQ(bad, ZORAMEL_ERROR_ARGUMENT);
    }
}

// Sign changes of the left channel: the square tone's cycles, twice each.
int crossings(const std::vector<int16_t>& frames) {
    int count = 0;
    for (size_t i = 2; i < frames.size(); i += 2) count += (frames[i] < 0) != (frames[i - 2] < 0);
    return count;
}

TEST(LibraryControls, TempoAndPitchFactorsSpeedTheTicksAndTheVoices) {
    ModulePlan plan;
    plan.pattern_rows = {8, 8, 8};
    plan.orders = {0, 1, 2};
    const ModulePtr module = load(build_module(plan));
    for (const int rules : {ZORAMEL_RULES_DEMO, ZORAMEL_RULES_FT2}) {
        SCOPED_TRACE(rules);
        const PlayerPtr plain = player_of(module.get(), rules);
        const std::vector<int16_t> song = render(plain.get(), 60 * RATE);
        const PlayerPtr fast = player_of(module.get(), rules);
        ASSERT_EQ(zoramel_player_set_tempo_factor(fast.get(), 2.0), ZORAMEL_OK);
        const std::vector<int16_t> quick = render(fast.get(), 60 * RATE);
        // Half the frames per tick (882 -> 441 at 125 BPM), the same pitch.
        EXPECT_EQ(quick.size(), song.size() / 2);
        EXPECT_NEAR(crossings(slice(quick, 0, RATE / 4)), crossings(slice(song, 0, RATE / 4)), 2);
        const PlayerPtr high = player_of(module.get(), rules);
        ASSERT_EQ(zoramel_player_set_pitch_factor(high.get(), 2.0), ZORAMEL_OK);
        const std::vector<int16_t> octave = render(high.get(), 60 * RATE);
        EXPECT_EQ(octave.size(), song.size());
        EXPECT_NEAR(crossings(slice(octave, 0, RATE)), 2 * crossings(slice(song, 0, RATE)), 4);
        // Back to 1 while playing: the same frames per tick and pitch as the song's own.
        ASSERT_EQ(zoramel_player_set_pitch_factor(high.get(), 1.0), ZORAMEL_OK);
        EXPECT_EQ(zoramel_player_set_tempo_factor(high.get(), 4.5), ZORAMEL_ERROR_ARGUMENT);
        EXPECT_EQ(zoramel_player_set_pitch_factor(high.get(), 0.2), ZORAMEL_ERROR_ARGUMENT);
    }
    // A factor of 1 leaves the frames as they are.
    const PlayerPtr one = player_of(module.get(), ZORAMEL_RULES_FT2);
    const PlayerPtr other = player_of(module.get(), ZORAMEL_RULES_FT2);
    ASSERT_EQ(zoramel_player_set_pitch_factor(one.get(), 1.0), ZORAMEL_OK);
    ASSERT_EQ(zoramel_player_set_tempo_factor(one.get(), 1.0), ZORAMEL_OK);
    EXPECT_TRUE(render(one.get(), 5 * RATE) == render(other.get(), 5 * RATE));
}

TEST(LibraryControls, TheRuleSetChangesOnALivePlayer) {
    for (const Case& c : modules()) {
        SCOPED_TRACE(c.name);
        const ModulePtr module = load(c.bytes);
        // The demo's rules with the mixer of a player made by FastTracker 2's (a player made by
        // the demo's takes the demo's mixer too).
        const PlayerPtr demo = player_of(module.get(), ZORAMEL_RULES_FT2);
        ASSERT_EQ(zoramel_player_set_rules(demo.get(), ZORAMEL_RULES_DEMO), ZORAMEL_OK);
        const std::vector<int16_t> by_demo = render(demo.get(), 3 * RATE);
        const PlayerPtr ft2 = player_of(module.get(), ZORAMEL_RULES_FT2);
        if (c.name == "three orders") {
            EXPECT_FALSE(render(ft2.get(), 3 * RATE) == by_demo);  // the switch changes something
        }
        // FastTracker 2's rules, then the demo's again while playing: from the next tick on,
        // and a seek plays from the start by the rules of the moment.
        const PlayerPtr player = player_of(module.get(), ZORAMEL_RULES_FT2);
        render(player.get(), RATE);
        ASSERT_EQ(zoramel_player_set_rules(player.get(), ZORAMEL_RULES_DEMO), ZORAMEL_OK);
        render(player.get(), RATE);
        ASSERT_EQ(zoramel_player_seek_time(player.get(), 0), ZORAMEL_OK);
        EXPECT_TRUE(render(player.get(), 3 * RATE) == by_demo);
        EXPECT_EQ(zoramel_player_set_rules(player.get(), 5), ZORAMEL_ERROR_ARGUMENT);
    }
}

TEST(LibraryControls, LevelMetersGiveEachChannelsPeak) {
    ModulePlan plan;
    plan.pattern_rows = {8, 8};
    plan.orders = {0, 1};
    const ModulePtr module = load(build_module(plan));
    const PlayerPtr player = player_of(module.get(), ZORAMEL_RULES_DEMO);
    const auto peak_of = [&](int channel) {
        zoramel_channel_state state{};
        state.size = sizeof state;
        EXPECT_EQ(zoramel_player_get_channel_state(player.get(), channel, &state), ZORAMEL_OK);
        return state.peak;
    };
    render(player.get(), 2000);
    EXPECT_EQ(peak_of(0), 0.0f);  // off
    ASSERT_EQ(zoramel_player_set_level_meters(player.get(), 1), ZORAMEL_OK);
    render(player.get(), 2000);
    // The square wave of +-8000 at volume 64, centred: the demo's gains are 63 of 255 a side.
    EXPECT_NEAR(peak_of(0), 8000.0f / 32768 * 63 / 255, 1e-6);
    EXPECT_EQ(peak_of(1), 0.0f);
    ASSERT_EQ(zoramel_player_set_channel_mute(player.get(), 0, 1), ZORAMEL_OK);
    render(player.get(), ROW_FRAMES);
    EXPECT_EQ(peak_of(0), 0.0f);
    ASSERT_EQ(zoramel_player_set_level_meters(player.get(), 0), ZORAMEL_OK);
    EXPECT_EQ(zoramel_player_set_level_meters(player.get(), 2), ZORAMEL_ERROR_ARGUMENT);
    // Meters change nothing of the frames.
    const PlayerPtr plain = player_of(module.get(), ZORAMEL_RULES_FT2);
    const PlayerPtr metered = player_of(module.get(), ZORAMEL_RULES_FT2);
    ASSERT_EQ(zoramel_player_set_level_meters(metered.get(), 1), ZORAMEL_OK);
    EXPECT_TRUE(render(plain.get(), 3 * RATE) == render(metered.get(), 3 * RATE));
}

TEST(LibraryControls, SoundEffectsPlayAnInstrumentsNoteOverTheSong) {
    ModulePlan plan;
    plan.pattern_rows = {8, 8};
    plan.orders = {0, 1};
    const ModulePtr module = load(build_module(plan));
    for (const int rules : {ZORAMEL_RULES_DEMO, ZORAMEL_RULES_FT2}) {
        SCOPED_TRACE(rules);
        const PlayerPtr plain = player_of(module.get(), rules);
        const PlayerPtr player = player_of(module.get(), rules);
        EXPECT_EQ(zoramel_player_play_effect(player.get(), 1, 61, 64, 128, nullptr),
                  ZORAMEL_ERROR_ARGUMENT);  // none set apart yet
        ASSERT_EQ(zoramel_player_set_effect_channels(player.get(), 2), ZORAMEL_OK);
        // Set apart but silent: the song's frames as they are.
        EXPECT_TRUE(render(player.get(), RATE) == render(plain.get(), RATE));
        int first = -1, second = -1;
        ASSERT_EQ(zoramel_player_play_effect(player.get(), 1, 61, 64, 0, &first), ZORAMEL_OK);
        ASSERT_EQ(zoramel_player_play_effect(player.get(), 1, 73, -1, -1, &second), ZORAMEL_OK);
        EXPECT_EQ(first, 30);
        EXPECT_EQ(second, 31);
        EXPECT_FALSE(render(player.get(), ROW_FRAMES) == render(plain.get(), ROW_FRAMES));
        zoramel_channel_state state{};
        state.size = sizeof state;
        ASSERT_EQ(zoramel_player_get_channel_state(player.get(), first, &state), ZORAMEL_OK);
        EXPECT_EQ(state.active, 1);
        EXPECT_EQ(state.note, 61);
        EXPECT_EQ(state.instrument, 1);
        EXPECT_EQ(state.pan, 0);
        ASSERT_EQ(zoramel_player_get_channel_state(player.get(), second, &state), ZORAMEL_OK);
        EXPECT_EQ(state.note, 73);
        EXPECT_EQ(state.frequency, 4 * 8363);  // two octaves above C-4
        // Both busy: a third takes the channel in turn.
        int third = -1;
        ASSERT_EQ(zoramel_player_play_effect(player.get(), 1, 49, 32, -1, &third), ZORAMEL_OK);
        EXPECT_TRUE(third == 30 || third == 31);
        // Released (no volume envelope: silent at once), the song alone again after the ramps.
        ASSERT_EQ(zoramel_player_stop_effect(player.get(), 30), ZORAMEL_OK);
        ASSERT_EQ(zoramel_player_stop_effect(player.get(), 31), ZORAMEL_OK);
        render(player.get(), ROW_FRAMES);
        render(plain.get(), ROW_FRAMES);
        EXPECT_TRUE(render(player.get(), ROW_FRAMES) == render(plain.get(), ROW_FRAMES));
        EXPECT_EQ(zoramel_player_stop_effect(player.get(), 1), ZORAMEL_ERROR_ARGUMENT);
        EXPECT_EQ(zoramel_player_set_effect_channels(player.get(), 31), ZORAMEL_ERROR_ARGUMENT);
        EXPECT_EQ(zoramel_player_play_effect(player.get(), 2, 49, 64, -1, nullptr),
                  ZORAMEL_ERROR_ARGUMENT);
        EXPECT_EQ(zoramel_player_play_effect(player.get(), 1, 97, 64, -1, nullptr),
                  ZORAMEL_ERROR_ARGUMENT);
    }
}

TEST(LibraryControls, TheRepeatCountPlaysThatManyMorePasses) {
    ModulePlan plan;
    plan.pattern_rows = {8, 8, 8};
    plan.orders = {0, 1, 2};
    const ModulePtr module = load(build_module(plan));
    constexpr int64_t PASS = 3 * 8 * ROW_FRAMES;
    for (const int repeats : {0, 1, 3}) {
        SCOPED_TRACE(repeats);
        const PlayerPtr player = player_of(module.get(), ZORAMEL_RULES_FT2);
        ASSERT_EQ(zoramel_player_set_repeat_count(player.get(), repeats), ZORAMEL_OK);
        EXPECT_EQ(static_cast<int64_t>(render(player.get(), 10 * PASS).size() / 2),
                  (repeats + 1) * PASS);
        const zoramel_play_position at = position_of(player.get());
        EXPECT_EQ(at.ended, 1);
        EXPECT_EQ(at.loops, repeats);
    }
    const PlayerPtr endless = player_of(module.get(), ZORAMEL_RULES_FT2);
    ASSERT_EQ(zoramel_player_set_repeat_count(endless.get(), -1), ZORAMEL_OK);
    EXPECT_EQ(static_cast<int64_t>(render(endless.get(), 5 * PASS).size() / 2), 5 * PASS);
    EXPECT_EQ(zoramel_player_set_repeat_count(endless.get(), -2), ZORAMEL_ERROR_ARGUMENT);
}

TEST(LibraryControls, ThePositionAndTheChannelSayWhatPlays) {
    ModulePlan plan;
    plan.pattern_rows = {8, 8};
    plan.orders = {1, 0};
    plan.speed = 3;
    plan.bpm = 150;
    const ModulePtr module = load(build_module(plan));
    const PlayerPtr player = player_of(module.get(), ZORAMEL_RULES_DEMO);
    constexpr int64_t TICK = RATE * 5 / 2 / 150;  // 735 frames
    // Into the fifth tick of row 1 of order 1 (rows of 3 ticks).
    render(player.get(), (8 + 1) * 3 * TICK + TICK + 10);
    const zoramel_play_position at = position_of(player.get());
    EXPECT_EQ(at.order, 1);
    EXPECT_EQ(at.pattern, 0);
    EXPECT_EQ(at.row, 1);
    EXPECT_EQ(at.tick, 1);
    EXPECT_EQ(at.speed, 3);
    EXPECT_EQ(at.bpm, 150);
    EXPECT_EQ(at.frame, (8 + 1) * 3 * TICK + TICK + 10);
    zoramel_channel_state state{};
    state.size = sizeof state;
    ASSERT_EQ(zoramel_player_get_channel_state(player.get(), 0, &state), ZORAMEL_OK);
    EXPECT_EQ(state.active, 1);
    EXPECT_EQ(state.note, cli_test::NOTE_C4);
    EXPECT_EQ(state.instrument, 1);
    EXPECT_EQ(state.sample, 0);
    EXPECT_EQ(state.volume, 64);
    EXPECT_EQ(state.frequency, 8363);  // C-4 of a sample without finetune or relative note
    ASSERT_EQ(zoramel_player_get_channel_state(player.get(), 1, &state), ZORAMEL_OK);
    EXPECT_EQ(state.active, 0);
    EXPECT_EQ(state.note, 0);
    EXPECT_EQ(state.sample, -1);
    state.size = 4;
    EXPECT_EQ(zoramel_player_get_channel_state(player.get(), 0, &state), ZORAMEL_ERROR_ARGUMENT);
}

// What an audio callback calls, 2000 times: no operator new.
TEST(LibraryControls, TheCallbacksCallsAllocateNothing) {
    std::vector<Case> cases = modules();
    const ModulePtr module = load(cases.back().bytes);
    const PlayerPtr player = player_of(module.get(), ZORAMEL_RULES_FT2);
    ASSERT_EQ(zoramel_player_set_repeat_count(player.get(), -1), ZORAMEL_OK);
    ASSERT_EQ(zoramel_player_set_effect_channels(player.get(), 1), ZORAMEL_OK);
    zoramel_module_info info{};
    ASSERT_EQ(zoramel_module_get_info(module.get(), &info), ZORAMEL_OK);
    std::vector<int16_t> s16(2 * 512), left(512), right(512);
    std::vector<float> f32(2 * 512);
    zoramel_play_position at{};
    at.size = sizeof at;
    zoramel_channel_state state{};
    state.size = sizeof state;
    zoramel_position old{};
    zoramel_cell cell{};
    cell.size = sizeof cell;
    int failures = 0;
    allocation_count::start();
    for (int k = 0; k < 2000; ++k) {
        size_t got = 0;
        const int channel = k % info.channels;
        int status = 0;
        switch (k % 4) {
        case 0: status |= zoramel_player_render_s16(player.get(), s16.data(), 512, &got); break;
        case 1: status |= zoramel_player_render_float(player.get(), f32.data(), 512, &got); break;
        case 2:
            status |= zoramel_player_render_planar_s16(player.get(), left.data(), right.data(), 512,
                                                       &got);
            break;
        default: status |= zoramel_player_render_mono_float(player.get(), f32.data(), 512, &got);
        }
        status |= zoramel_player_get_play_position(player.get(), &at);
        status |= zoramel_player_get_position(player.get(), &old);
        status |= zoramel_player_get_channel_state(player.get(), channel, &state);
        status |= zoramel_module_get_cell(module.get(), at.pattern, at.row, channel, &cell);
        status |= zoramel_player_set_channel_mute(player.get(), channel, k % 7 == 0);
        status |= zoramel_player_set_channel_volume(player.get(), channel, (k % 5) / 4.0f);
        status |= zoramel_player_set_volume(player.get(), 0.5f + (k % 3) * 0.25f);
        if (k % 500 == 0) status |= zoramel_player_set_solo(player.get(), k % 1000 == 0 ? 0 : -1);
        status |= zoramel_player_set_repeat_count(player.get(), -1);
        status |= zoramel_player_set_tempo_factor(player.get(), k % 3 == 0 ? 1.25 : 1.0);
        status |= zoramel_player_set_pitch_factor(player.get(), k % 2 == 0 ? 0.75 : 1.0);
        status |= zoramel_player_set_level_meters(player.get(), k % 3 != 0);
        status |= zoramel_player_set_interpolation(player.get(), (k / 4) % 4);
        status |= zoramel_player_set_stereo_separation(player.get(), (k * 37) % 201);
        status |= zoramel_player_set_limiter(player.get(), k % 2);
        if (k % 50 == 0) {
            status |= zoramel_player_play_effect(player.get(), 1, 49 + k % 24, 48, -1, nullptr);
        }
        if (status != ZORAMEL_OK || got != 512) ++failures;
    }
    const int64_t allocations = allocation_count::stop();
    EXPECT_EQ(failures, 0);
    if (ZORAMEL_SANITIZED == 0) {
        EXPECT_EQ(allocations, 0);
        // The counter counts: the dry run of the song's length allocates.
        zoramel_length length{};
        allocation_count::start();
        EXPECT_EQ(zoramel_player_get_length(player.get(), 0, &length), ZORAMEL_OK);
        EXPECT_GT(allocation_count::stop(), 0);
    }
}

}  // namespace
