// SPDX-License-Identifier: MIT
// Small songs built in the player tests: patterns of NoteCells, instruments with one sample, and
// a driver that runs the sequencer tick by tick.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/channel.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "song/song.h"

namespace player_test {

struct TestSong {
    Song song;
    PlayerState player{};
};

// A song with `channels` channels, one pattern per entry of `pattern_rows` (its row count; 0 makes
// a pattern without cells), and the given order list, which may name patterns the song lacks.
// Speed 6, 125 BPM, linear periods unless `linear` is false.
inline std::unique_ptr<TestSong> make_song(int channels, const std::vector<int>& pattern_rows,
                                           const std::vector<uint8_t>& orders, bool linear = true) {
    auto test = std::make_unique<TestSong>();
    Song& song = test->song;
    song.channel_count = static_cast<int16_t>(channels);
    for (int rows : pattern_rows) {
        Pattern pattern;
        pattern.row_count = rows;
        pattern.cells.resize(static_cast<size_t>(rows) * channels);  // exactly sized
        song.patterns.push_back(std::move(pattern));
    }
    song.pattern_count = static_cast<int32_t>(pattern_rows.size());
    song.song_length = static_cast<int16_t>(orders.size());
    for (size_t i = 0; i < orders.size(); ++i) song.orders[i] = orders[i];
    song.used_pattern_count = song.pattern_count;
    song.flags = linear ? SONG_FLAG_LINEAR : 0;
    song.default_speed = 6;
    song.default_bpm = 125;
    song.initial_global_volume = 64;
    return test;
}

inline NoteCell& cell(TestSong& test, int pattern, int row, int channel) {
    Song& song = test.song;
    return song.patterns.at(pattern).cells.at(static_cast<size_t>(row) * song.channel_count +
                                              channel);
}

// Fills a cell: note 0 = none, instrument 0 = none.
inline void put(TestSong& test, int pattern, int row, int channel, uint8_t note,
                uint8_t instrument = 0, uint8_t volume = 0, uint8_t effect = 0,
                uint8_t parameter = 0) {
    cell(test, pattern, row, channel) = NoteCell{note, instrument, volume, effect, parameter};
}

inline void put_effect(TestSong& test, int pattern, int row, int channel, uint8_t effect,
                       uint8_t parameter) {
    NoteCell& c = cell(test, pattern, row, channel);
    c.effect = effect;
    c.parameter = parameter;
}

struct SampleShape {
    uint32_t length = 300;
    uint8_t volume = 64;
    int8_t finetune = 0;
    int32_t panning = 128;
    int8_t relative_note = 0;
    uint8_t loop_mode = LOOP_NONE;
    uint32_t loop_start = 0;
    uint32_t loop_length = 0;  // 0: the whole sample (as the loader stores a sample without loop)
};

// Adds an instrument whose every note plays one sample; returns its 1-based number for cells.
inline uint8_t add_instrument(TestSong& test, const SampleShape& sample_shape = {}) {
    auto sample = std::make_unique<Sample>();
    sample->length = sample_shape.length;
    sample->data.assign(sample_shape.length + SAMPLE_PADDING, 0);
    for (uint32_t i = 0; i < sample_shape.length; ++i)
        sample->data[i] = static_cast<int16_t>((i % 64) * 256 - 8192);
    sample->loop_start = sample_shape.loop_start;
    sample->loop_length = sample_shape.loop_length ? sample_shape.loop_length : sample_shape.length;
    sample->volume = sample_shape.volume;
    sample->finetune = sample_shape.finetune;
    sample->panning = sample_shape.panning;
    sample->bits = 16;
    sample->loop_mode = sample_shape.loop_mode;
    sample->relative_note = sample_shape.relative_note;

    Instrument instrument;
    instrument.sample_count = 1;
    instrument.samples[0] = std::move(sample);
    test.song.instruments.push_back(std::move(instrument));
    test.song.instrument_count = static_cast<int16_t>(test.song.instruments.size());
    return static_cast<uint8_t>(test.song.instrument_count);
}

inline Instrument& instrument(TestSong& test, uint8_t number) {
    return test.song.instruments.at(number - 1);
}
inline Sample& sample_of(TestSong& test, uint8_t number) {
    return *instrument(test, number).samples[0];
}

inline void set_envelope(EnvelopePoint* points, uint8_t& count,
                         const std::vector<EnvelopePoint>& values) {
    for (size_t i = 0; i < values.size(); ++i) points[i] = values[i];
    count = static_cast<uint8_t>(values.size());
}

// The playback reset, as start_playback performs it.
inline void start(TestSong& test) { reset_playback_state(test.song, test.player); }

// Runs one tick; returns the tick number it ran.
inline int run_tick(TestSong& test) {
    const int tick = test.player.tick;
    tick_handler(test.song, test.player);
    return tick;
}

inline MusicChannel& channel(TestSong& test, int c) { return test.player.channels[c]; }

// Runs `ticks` ticks and collects value(channel) after each.
template <typename Value>
std::vector<int> trace(TestSong& test, int ticks, int c, Value value) {
    std::vector<int> out;
    for (int i = 0; i < ticks; ++i) {
        run_tick(test);
        out.push_back(value(test.player.channels[c]));
    }
    return out;
}

}  // namespace player_test
