// SPDX-License-Identifier: MIT
// The hand-over from a channel to its voices: gains from volume, envelope, fadeout and global
// volume; panning with the panning envelope; note starts on the partner voice; rewind.
#include <gtest/gtest.h>

#include "player_test_song.h"

namespace {

using namespace player_test;

struct Gains {
    int volume, left, right, panning;
    bool operator==(const Gains&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Gains& g) {
    return out << "{" << g.volume << ", " << g.left << ", " << g.right << ", " << g.panning << "}";
}

TEST(PlayerVoiceGains, FromVolumeEnvelopeFadeoutGlobalAndPan) {
    struct Case {
        int volume, delta, envelope, fadeout, global, pan, pan_envelope;
        Gains expected;
    };
    const Case cases[] = {
        {64, 0, 64, 65536, 64, 128, 32, {127, 63, 63, 128}},
        {64, 0, 64, 65536, 64, 0, 32, {127, 127, 0, 0}},
        {64, 0, 64, 65536, 64, 255, 32, {127, 0, 127, 255}},
        {64, 0, 64, 65536, 32, 128, 32, {63, 31, 31, 128}},
        {32, 0, 64, 65536, 64, 128, 32, {63, 31, 31, 128}},
        {48, 16, 64, 65536, 64, 128, 32, {127, 63, 63, 128}},  // the tick's offset counts
        {64, 0, 32, 65536, 64, 128, 32, {63, 31, 31, 128}},
        {64, 0, 64, 32768, 64, 128, 32, {63, 31, 31, 128}},
        {80, 0, 64, 65536, 64, 128, 32, {159, 79, 79, 128}},  // Cxx above 64 is not limited
        {64, 0, 64, 65536, 64, 64, 40, {127, 87, 39, 80}},    // reach 2: 64 + 2 * 8
        {64, 0, 64, 65536, 64, 200, 20, {127, 33, 93, 188}},  // reach 1: 200 - 12
        {64, 0, 64, 65536, 64, 128, 64, {127, 0, 127, 255}},  // reach 4: 128 + 128, limited
        {64, 0, 64, 65536, 64, 128, 0, {127, 127, 0, 0}},     // 128 - 128
        {64, 0, 64, 65536, 64, 0, 64, {127, 127, 0, 0}},      // at the edge: no reach
        {64, 0, 64, 65536, 64, 250, 0, {127, 2, 124, 250}},   // reach (128 - 122) / 32 = 0
        {64, 0, 64, 65536, 64, -20, 32, {127, 127, 0, 0}},    // out-of-range channel pan: limited
        {64, 0, 64, 65536, 64, 300, 32, {127, 0, 127, 255}},
    };
    for (const Case& c : cases) {
        auto test = make_song(1, {1}, {0});
        start(*test);
        test->player.global_volume = c.global;
        MusicChannel& ch = channel(*test, 0);
        ch.volume = c.volume;
        ch.volume_delta = c.delta;
        ch.vol_env_value = c.envelope;
        ch.fadeout_volume = c.fadeout;
        ch.pan = c.pan;
        ch.pan_env_value = c.pan_envelope;
        ch.period = 4608;
        ch.update_flags = UPDATE_VOLUME | UPDATE_PAN;
        update_voice(ch, empty_sample, test->song, test->player);
        const MixerVoice& v = *ch.voice;
        const Gains gains{ch.voice_volume, v.left_gain, v.right_gain, ch.voice_panning};
        EXPECT_EQ(gains, c.expected) << c.volume << " " << c.pan << " " << c.pan_envelope;
    }
}

// A volume change alone uses the voice's current panning; a pan change alone the current volume.
TEST(PlayerVoiceGains, VolumeAndPanUpdatesUseEachOthersLastValue) {
    auto test = make_song(1, {1}, {0});
    start(*test);
    MusicChannel& ch = channel(*test, 0);
    ch.volume = 64;
    ch.vol_env_value = 64;
    ch.fadeout_volume = 65536;
    ch.pan = 0;
    ch.pan_env_value = 32;
    ch.update_flags = UPDATE_PAN;
    update_voice(ch, empty_sample, test->song, test->player);
    EXPECT_EQ(ch.voice->left_gain, 0);  // no volume yet
    ch.update_flags = UPDATE_VOLUME;
    update_voice(ch, empty_sample, test->song, test->player);
    EXPECT_EQ(ch.voice->left_gain, 127);
    EXPECT_EQ(ch.voice->right_gain, 0);
    ch.pan = 255;
    ch.volume = 0;  // not handed over: only the pan is pending
    ch.update_flags = UPDATE_PAN;
    update_voice(ch, empty_sample, test->song, test->player);
    EXPECT_EQ(ch.voice->left_gain, 0);
    EXPECT_EQ(ch.voice->right_gain, 127);
}

TEST(PlayerVoiceHandOver, NoteStartOnASoundingVoiceMovesToThePartner) {
    auto test = make_song(6, {3}, {0});
    const uint8_t first = add_instrument(*test);
    const uint8_t second = add_instrument(*test, {.volume = 32});
    put(*test, 0, 0, 5, 49, first);
    put(*test, 0, 1, 5, 61, second);
    put(*test, 0, 2, 5, 49, first);
    start(*test);
    PlayerState& player = test->player;
    run_tick(*test);
    EXPECT_EQ(channel(*test, 5).voice, &player.voices[5]);
    EXPECT_EQ(player.voices[5].sample, &sample_of(*test, first));
    // As the mixer leaves it after a while: playing, ramp done.
    player.voices[5].position = 123;
    player.voices[5].ramp_level_left = 63 * 256;
    player.voices[5].ramp_level_right = 63 * 256;
    for (int i = 0; i < 6; ++i) run_tick(*test);

    const MixerVoice& old_voice = player.voices[5];
    const MixerVoice& new_voice = player.voices[37];
    EXPECT_EQ(channel(*test, 5).voice, &new_voice);
    // The old note goes on silently with its sample, position and ramp level, so the mixer ramps
    // it down from where it is.
    EXPECT_EQ(old_voice.sample, &sample_of(*test, first));
    EXPECT_EQ(old_voice.position, 123);
    EXPECT_EQ(old_voice.ramp_level_left, 63 * 256);
    EXPECT_EQ(old_voice.left_gain, 0);
    EXPECT_EQ(old_voice.right_gain, 0);
    // The new one starts from silence with the new sample.
    EXPECT_EQ(new_voice.sample, &sample_of(*test, second));
    EXPECT_EQ(new_voice.position, 0);
    EXPECT_EQ(new_voice.position_fraction, 0u);
    EXPECT_EQ(new_voice.direction, DIRECTION_FORWARD);
    EXPECT_EQ(new_voice.ramp_level_left, 0);
    EXPECT_EQ(new_voice.ramp_level_right, 0);
    EXPECT_EQ(new_voice.ramp_remaining, 0);
    EXPECT_EQ(channel(*test, 5).voice_volume, 63);  // the channel's volume goes on on the new voice
    EXPECT_EQ(new_voice.left_gain, 31);
    EXPECT_EQ(new_voice.increment_fraction, 1628971042u);

    // The next note start takes the first voice back, overwriting the fading note before last.
    for (int i = 0; i < 6; ++i) run_tick(*test);
    EXPECT_EQ(channel(*test, 5).voice, &player.voices[5]);
    EXPECT_EQ(player.voices[5].sample, &sample_of(*test, first));
    EXPECT_EQ(player.voices[37].sample, &sample_of(*test, second));
    EXPECT_EQ(player.voices[37].left_gain, 0);
    EXPECT_EQ(player.voices[37].right_gain, 0);
    // Voices outside the pair are never touched.
    for (int i = 0; i < VOICE_SLOTS; ++i) {
        if (i == 5 || i == 37) continue;
        EXPECT_EQ(player.voices[i].sample, nullptr) << i;
    }
}

TEST(PlayerVoiceHandOver, NoteStartOnAnIdleVoiceStaysOnIt) {
    auto test = make_song(1, {2}, {0});
    const uint8_t inst = add_instrument(*test);
    put(*test, 0, 0, 0, 49, inst);
    put(*test, 0, 1, 0, 49, inst);
    start(*test);
    run_tick(*test);
    test->player.voices[0].sample = nullptr;  // the mixer ended the sample
    for (int i = 0; i < 6; ++i) run_tick(*test);
    EXPECT_EQ(channel(*test, 0).voice, &test->player.voices[0]);
    EXPECT_EQ(test->player.voices[32].sample, nullptr);
}

TEST(PlayerVoiceHandOver, PartnerIndices) {
    EXPECT_EQ(partner_voice_index(0), 32);
    EXPECT_EQ(partner_voice_index(31), 63);
    EXPECT_EQ(partner_voice_index(32), 0);
    EXPECT_EQ(partner_voice_index(63), 31);
}

TEST(PlayerVoiceHandOver, StartOffsetBeyondTheLoopEndStartsAtZero) {
    auto test = make_song(1, {1}, {0});
    const uint8_t inst = add_instrument(*test, {.length = 300});
    start(*test);
    MusicChannel& ch = channel(*test, 0);
    ch.start_offset = 300;
    ch.update_flags = UPDATE_TRIGGER;
    update_voice(ch, sample_of(*test, inst), test->song, test->player);
    EXPECT_EQ(ch.voice->position, 0);
    EXPECT_EQ(ch.start_offset, 0);
    ch.voice->sample = nullptr;
    ch.start_offset = 299;
    ch.update_flags = UPDATE_TRIGGER;
    update_voice(ch, sample_of(*test, inst), test->song, test->player);
    EXPECT_EQ(ch.voice->position, 299);
}

TEST(PlayerVoiceHandOver, RewindRestartsThePlayingVoiceWithoutANoteStart) {
    auto test = make_song(1, {1}, {0});
    const uint8_t inst = add_instrument(*test);
    start(*test);
    MusicChannel& ch = channel(*test, 0);
    MixerVoice* voice = ch.voice;
    voice->sample = &sample_of(*test, inst);
    voice->position = 200;
    voice->position_fraction = 77;
    ch.start_offset = 40;
    voice->ramp_level_left = 1000;
    ch.update_flags = UPDATE_REWIND;
    update_voice(ch, sample_of(*test, inst), test->song, test->player);
    EXPECT_EQ(ch.voice, voice);
    EXPECT_EQ(voice->position, 0);
    EXPECT_EQ(voice->position_fraction, 0u);
    EXPECT_EQ(ch.start_offset, 0);
    EXPECT_EQ(voice->ramp_level_left, 1000);  // no fade
}

}  // namespace
