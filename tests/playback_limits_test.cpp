// SPDX-License-Identifier: MIT
// Hostile timing and flow in a loaded module: the fastest and slowest tempos, speed 0, the longest
// pattern delays, loops and jumps that never leave a row, breaks past a pattern's end. Playback
// must keep consuming frames block after block (each tick uses up its frames, so no fill may spin
// on ticks) and the position must stay inside the order list and the pattern's rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/playback.h"
#include "player_test_song.h"
#include "song_test_support.h"

namespace {

using namespace song_test;

constexpr int BLOCKS = 150;  // 3 s of output

struct FlowCase {
    const char* name;
    uint16_t speed;
    uint16_t bpm;
    std::vector<uint8_t> row0;  // packed cells of row 0, both channels
};

class PlaybackLimits : public ::testing::TestWithParam<FlowCase> {};

// A cell with only an effect and its parameter.
std::vector<uint8_t> effect(uint8_t number, uint8_t parameter) { return {0x98, number, parameter}; }

std::vector<uint8_t> cells(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<uint8_t> NOTE = {0x83, 49, 1};  // note and instrument 1

TEST_P(PlaybackLimits, EveryBlockConsumesItsFramesAndThePositionStaysInside) {
    const FlowCase& c = GetParam();
    XmModule m = small_module();
    m.speed = c.speed;
    m.bpm = c.bpm;
    XmPattern p = empty_pattern(4, 2);
    p.packed = c.row0;
    p.packed.insert(p.packed.end(), 6, 0x80);  // rows 1..3 empty
    m.patterns[0] = p;
    m.song_length = 2;
    m.orders[1] = 1;  // not stored: 64 empty rows
    std::string error;
    SongPtr song(load_bytes(build_xm(m), &error));
    ASSERT_TRUE(song) << error;

    auto playback = std::make_unique<Playback>();
    ASSERT_TRUE(set_up_ring(*playback, *song)) << playback->last_error;
    const PlayerState& state = playback->renderer.state;
    for (int block = 0; block < BLOCKS; ++block) {
        fill_block(*playback);
        ASSERT_EQ(playback->filled_frames, uint64_t(block + 1) * playback->block_frames);
        ASSERT_GE(state.order, 0);
        ASSERT_LT(state.order, song->song_length) << "block " << block;
        const Pattern& pattern = song->patterns[song->orders[state.order]];
        ASSERT_GE(state.row, 0);
        ASSERT_LT(state.row, pattern.row_count) << "block " << block;
    }
    stop_playback(*playback, song.get());
}

const FlowCase FLOW_CASES[] = {
    {"speed_0_plays_a_row_every_tick", 0, 125, cells({NOTE, {0x80}})},
    {"fastest_tempo_and_speed_0", 0, 32767, cells({NOTE, effect(0x0F, 0x00)})},
    {"slowest_tempo", 31, 1, cells({NOTE, {0x80}})},
    {"longest_pattern_delay_on_a_row_that_jumps_to_itself", 31, 255,
     cells({effect(0x0E, 0xEF), effect(0x0B, 0x00)})},
    {"loop_to_the_same_row_on_both_channels", 1, 32767,
     cells({effect(0x0E, 0x6F), effect(0x0E, 0x6F)})},
    {"jump_to_itself_every_tick", 1, 32767, cells({effect(0x0B, 0x00), effect(0x0F, 0x01)})},
    {"break_past_the_end_of_a_4_row_pattern", 1, 32767,
     cells({effect(0x0D, 0x63), effect(0x0B, 0x00)})},
    {"jump_past_the_order_list", 1, 32767, cells({effect(0x0B, 0xFF), {0x80}})},
    {"speed_0_by_effect_with_a_pattern_delay", 6, 125,
     cells({effect(0x0F, 0x00), effect(0x0E, 0xEF)})},
};

INSTANTIATE_TEST_SUITE_P(Flow, PlaybackLimits, ::testing::ValuesIn(FLOW_CASES),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name);
                         });

// 9xx beyond the sample's end rewinds the playing voice to entry 0. A ping-pong voice caught on
// its way back must play on forward from there: moving backward from entry 0 it would read before
// the sample's first entry (found by fuzzing).
TEST(PlaybackRewind, PingPongVoiceOnItsWayBackPlaysForwardFromEntry0) {
    using namespace player_test;
    auto test = make_song(1, {1}, {0});
    SampleShape sample_shape;
    sample_shape.length = 16;
    sample_shape.loop_mode = LOOP_PINGPONG;
    sample_shape.loop_start = 4;
    sample_shape.loop_length = 8;
    const uint8_t inst = add_instrument(*test, sample_shape);
    start(*test);
    MusicChannel& ch = channel(*test, 0);
    MixerVoice& voice = *ch.voice;
    voice.sample = &sample_of(*test, inst);
    voice.position = 9;
    voice.direction = DIRECTION_BACKWARD;
    voice.increment = 1;
    voice.increment_fraction = 0;
    ch.update_flags = UPDATE_REWIND;
    update_voice(ch, sample_of(*test, inst), test->song, test->player);
    ASSERT_EQ(voice.position, 0);

    float out[2 * 3] = {};
    mix_voices(test->player.voices, out, 3);
    EXPECT_EQ(voice.direction, DIRECTION_FORWARD);
    EXPECT_EQ(voice.position, 3);
}

// The song clock in milliseconds stops at its largest value, after 24.8 days of song time,
// instead of overflowing into negative times.
TEST(PlaybackClock, SongTimeStopsAtItsLargestValue) {
    XmModule m = small_module();
    std::string error;
    SongPtr song(load_bytes(build_xm(m), &error));
    ASSERT_TRUE(song) << error;
    auto playback = std::make_unique<Playback>();
    set_up_ring(*playback, *song);
    fill_block(*playback);
    const int32_t block_ms = playback->renderer.state.time_ms;
    EXPECT_GT(block_ms, 0);
    playback->renderer.state.time_ms = INT32_MAX - block_ms / 2;
    fill_block(*playback);
    EXPECT_EQ(playback->renderer.state.time_ms, INT32_MAX);
    fill_block(*playback);
    EXPECT_EQ(playback->renderer.state.time_ms, INT32_MAX);
    stop_playback(*playback, song.get());
}

}  // namespace
