// SPDX-License-Identifier: MIT
// Shared by the audio tests: a small song whose tick plays two looped voices with gain, pitch and
// tempo changes; ALSA configurations written by the test; sound file reading.
#pragma once

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/playback.h"
#include "lib/handles.h"
#include "player/player_state.h"
#include "scratch_dir.h"
#include "song/song.h"

namespace audio_test {

inline Sample make_looped(uint32_t length, uint8_t loop_mode, uint32_t loop_start,
                          uint32_t loop_length, double cycles) {
    Sample sample;
    sample.length = length;
    sample.loop_start = loop_start;
    sample.loop_length = loop_length;
    sample.loop_mode = loop_mode;
    sample.bits = 16;
    sample.data.assign(length + SAMPLE_PADDING, 0);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < length; ++i) {
        sample.data[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * pi * cycles * i / length));
    }
    const uint32_t end = loop_start + loop_length;
    sample.data[end] = loop_mode == LOOP_FORWARD ? sample.data[loop_start] : sample.data[end - 1];
    return sample;
}

// Built before main, so that the tick never initialises anything.
inline const Sample tone_sample = make_looped(4000, LOOP_FORWARD, 1000, 3000, 30.0);
inline const Sample bounce_sample = make_looped(2000, LOOP_PINGPONG, 200, 1500, 7.0);

inline void trigger(MixerVoice& voice, const Sample& sample, uint32_t step_fraction, int32_t left,
                    int32_t right) {
    voice.sample = &sample;
    voice.position = 0;
    voice.position_fraction = 0;
    voice.increment = 0;
    voice.increment_fraction = step_fraction;
    voice.direction = DIRECTION_FORWARD;
    voice.ramp_level_left = 0;
    voice.ramp_level_right = 0;
    voice.ramp_remaining = 0;
    voice.left_gain = left;
    voice.right_gain = right;
}

// The test song's sequencer: player.tick counts ticks from 0; rows of 6 ticks, orders of 64 rows.
// Voice 0 restarts every 48 ticks at one of four pitches and changes its gains every 12 ticks;
// voice 33 plays a ping-pong loop from tick 3; the tempo drops to 108 BPM at tick 100 and comes
// back to 125 at tick 200.
inline void test_song_tick(const Song&, PlayerState& player) {
    const int32_t t = player.tick++;
    player.row = (t / 6) % 64;
    player.order = t / (6 * 64);
    MixerVoice& lead = player.voices[0];
    if (t % 48 == 0) {
        const uint32_t steps[] = {0x60000000u, 0x80000000u, 0x90000000u, 0xC0000000u};
        trigger(lead, tone_sample, steps[(t / 48) % 4], 180, 90);
    } else if (t % 12 == 6) {
        lead.left_gain = (lead.left_gain * 7) % 256;
        lead.right_gain = 255 - lead.left_gain;
    }
    if (t == 3) trigger(player.voices[33], bounce_sample, 0xB0000000u, 60, 140);
    if (t == 100) set_bpm(player, 108);
    if (t == 200) set_bpm(player, 125);
}

// The module fields of the test song: the playback reset then starts it at 125 BPM, tick 0.
inline void reset_test_song(Song& song) {
    song.default_bpm = 125;
    song.default_speed = 6;
    song.initial_global_volume = 64;
    song.channel_count = 2;
    song.song_length = 1;
}

inline Song* new_test_song() {
    auto* song = new Song;
    reset_test_song(*song);
    return song;
}

// A playback whose block fill runs test_song_tick.
inline std::unique_ptr<Playback> new_test_playback() {
    auto playback = std::make_unique<Playback>();
    playback->renderer.tick = test_song_tick;
    return playback;
}

// A player of the library over a song that the test keeps, at 44100 Hz by the demo's rules,
// playing on past the song's end (as the device does) or once through.
struct LibraryPlayer {
    ModulePtr module;
    PlayerPtr player;
};

inline LibraryPlayer library_player(const Song& song, TickCallback tick, bool loop) {
    LibraryPlayer made{ModulePtr(module_borrowing(song)), nullptr};
    zoramel_player* player = nullptr;
    if (made.module && zoramel_player_create(made.module.get(), MIX_RATE, ZORAMEL_RULES_DEMO,
                                             &player) == ZORAMEL_OK) {
        player->renderer.tick = tick;
        zoramel_player_set_loop(player, loop ? 1 : 0);
    }
    made.player.reset(player);
    return made;
}

// The same over the test song's tick.
inline LibraryPlayer test_song_player(const Song& song) {
    return library_player(song, test_song_tick, true);
}

// Points this process's ALSA at a configuration of its own; the next open reads it.
inline void use_alsa_config(const std::string& path, const std::string& text) {
    test_support::write_file(path, text);
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    snd_config_update_free_global();
}

inline std::string null_config() { return "pcm.!default { type null }\n"; }

inline std::string file_config(const std::string& capture) {
    return "pcm.!default { type file slave.pcm { type null } file \"" + capture +
           "\" format \"raw\" }\n";
}

// Interleaved 16-bit frames of a sound file, with its rate and channel count.
struct SoundFile {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<int16_t> samples;
};

inline bool read_sound_file(const std::string& path, SoundFile& out) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return false;
    out.rate = info.samplerate;
    out.channels = info.channels;
    out.format = info.format;
    out.samples.assign(static_cast<size_t>(info.frames) * info.channels, 0);
    const sf_count_t got = sf_readf_short(file, out.samples.data(), info.frames);
    out.samples.resize(static_cast<size_t>(got) * info.channels);
    sf_close(file);
    return true;
}

// Index of the last frame that is not silent, or -1.
inline int64_t last_sound(const std::vector<int16_t>& samples) {
    for (size_t i = samples.size() / 2; i-- > 0;) {
        if (samples[2 * i] != 0 || samples[2 * i + 1] != 0) return static_cast<int64_t>(i);
    }
    return -1;
}

// Index of the first frame that is not silent, or -1.
inline int64_t first_sound(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] != 0 || samples[i + 1] != 0) return static_cast<int64_t>(i / 2);
    }
    return -1;
}

}  // namespace audio_test
