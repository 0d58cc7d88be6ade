// SPDX-License-Identifier: MIT
// The two rule sets: for every place where the demo's rules and FastTracker 2's differ, a small
// song played by each rule set, traced tick by tick, and what each rule set makes of it. Also the
// record itself: every flag named once, off in the demo's set and on in FastTracker 2's.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "player/rules.h"
#include "player_test_song.h"

namespace {

using namespace player_test;

constexpr uint8_t C0 = 1;
constexpr uint8_t C4 = 49;
constexpr uint8_t C5 = 61;
constexpr uint8_t KEY = KEY_OFF;
constexpr uint8_t EXT = EFFECT_EXTENDED;

// What a probe reads after a tick.
using Probe = std::function<int(const TestSong&)>;

int audible(const TestSong& test, int c = 0) {
    const MixerVoice& voice = *test.player.channels[c].voice;
    return voice.sample != nullptr && (voice.left_gain > 0 || voice.right_gain > 0) ? 1 : 0;
}
int voice_index(const TestSong& test, int c = 0) {
    return voice_slot(test.player, *test.player.channels[c].voice);
}
int volume(const TestSong& test) { return test.player.channels[0].volume; }
// Channel 0's voice has a sample (a note sounds, or would at its volume).
int playing(const TestSong& test) { return test.player.channels[0].voice->sample != nullptr; }

struct RuleCase {
    const char* flag;  // the flag this case shows
    std::function<void(TestSong&)> build;
    int ticks;
    Probe probe;
    std::vector<int> demo;  // the probe after each tick by the demo's rules
    std::vector<int> ft2;   // and by FastTracker 2's
};

// An instrument without envelopes whose sample loops (so a voice plays on until stopped).
uint8_t looped(TestSong& test, SampleShape shape = {}) {
    shape.loop_mode = LOOP_FORWARD;
    if (shape.length == 300) shape.length = 2000;
    return add_instrument(test, shape);
}

// A looped instrument whose panning envelope goes 32 -> 64 over 4 ticks, sustained at its first
// point.
uint8_t pan_sustained(TestSong& test) {
    const uint8_t i = looped(test);
    Instrument& in = instrument(test, i);
    set_envelope(in.panning_envelope, in.panning_point_count, {{0, 32}, {4, 64}});
    in.panning_envelope_type = ENVELOPE_ON | ENVELOPE_SUSTAIN;
    in.panning_sustain_point = 0;
    return i;
}

std::vector<RuleCase> rule_cases() {
    std::vector<RuleCase> cases;
    // Key-off without volume envelope, then a volume-column value on the next row: the demo's
    // note stays silent; FastTracker 2's comes back (its voice played on at volume 0).
    cases.push_back({"key_off_zeroes_volume",
                     [](TestSong& t) {
                         const uint8_t i = looped(t);
                         put(t, 0, 0, 0, C4, i);
                         put(t, 0, 1, 0, KEY);
                         put(t, 0, 2, 0, 0, 0, 0x50);
                     },
                     13,
                     [](const TestSong& t) { return audible(t); },
                     {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                     {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1}});
    // Key-off beside an instrument number: the demo silences the note; FastTracker 2 restores the
    // volume and lets the note fade out (fadeout 0x800 per tick after the doubling).
    cases.push_back({"key_off_zeroes_volume",
                     [](TestSong& t) {
                         const uint8_t i = looped(t);
                         instrument(t, i).fadeout = 0x2000;
                         put(t, 0, 0, 0, C4, i);
                         put(t, 0, 1, 0, KEY, i);
                     },
                     12,
                     [](const TestSong& t) {
                         return t.player.channels[0].fadeout_volume > 0 ? audible(t) : -1;
                     },
                     {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
                     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    // A volume envelope of one point at 32: off by the demo's rules (full volume; the key-off
    // then silences); FastTracker 2 holds the point's value and the key-off only releases.
    cases.push_back(
        {"single_point_envelope",
         [](TestSong& t) {
             const uint8_t i = looped(t);
             Instrument& in = instrument(t, i);
             set_envelope(in.volume_envelope, in.volume_point_count, {{0, 32}});
             in.volume_envelope_type = ENVELOPE_ON;
             put(t, 0, 0, 0, C4, i);
             put(t, 0, 1, 0, KEY);
         },
         7,
         [](const TestSong& t) { return t.player.channels[0].vol_env_value * 2 + audible(t); },
         {129, 129, 129, 129, 129, 129, 0},
         {65, 65, 65, 65, 65, 65, 65}});
    // K03 beside a note: released on the first tick, or on tick 3.
    cases.push_back({"key_off_at_tick",
                     [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_KEY_OFF, 3); },
                     6,
                     [](const TestSong& t) { return t.player.channels[0].keyed_off; },
                     {1, 1, 1, 1, 1, 1},
                     {0, 0, 0, 1, 1, 1}});
    // K00 beside a note: FastTracker 2 ignores the note (nothing starts).
    cases.push_back({"key_off_at_tick",
                     [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_KEY_OFF, 0); },
                     1,
                     playing,
                     {1},
                     {0}});
    // C-5 ED3 without instrument after a note at volume 16: the demo's delayed note takes the
    // sample's volume (64); FastTracker 2's keeps the channel's. Both start it on tick 3.
    cases.push_back(
        {"delay_holds_cell",
         [](TestSong& t) {
             const uint8_t i = looped(t);
             put(t, 0, 0, 0, C4, i, 0x20);
             put(t, 0, 1, 0, C5, 0, 0, EXT, 0xD3);
         },
         12,
         [](const TestSong& t) { return volume(t) * 1000 + t.player.channels[0].real_note; },
         {16048, 16048, 16048, 16048, 16048, 16048, 16060, 16060, 16060, 64060, 64060, 64060},
         {16048, 16048, 16048, 16048, 16048, 16048, 16048, 16048, 16048, 16060, 16060, 16060}});
    // C-5 ED0: the demo's note never starts; FastTracker 2 plays it at once.
    cases.push_back({"delay_holds_cell",
                     [](TestSong& t) {
                         const uint8_t i = looped(t);
                         put(t, 0, 0, 0, C4, i);
                         put(t, 0, 1, 0, C5, 0, 0, EXT, 0xD0);
                     },
                     7,
                     [](const TestSong& t) { return t.player.channels[0].period; },
                     {4608, 4608, 4608, 4608, 4608, 4608, 4608},
                     {4608, 4608, 4608, 4608, 4608, 4608, 3840}});
    // ED2 beside EE1 at speed 4: the row lasts 8 ticks; FastTracker 2 starts the note again in
    // the row's repetition (tick 6), which moves the channel to the partner voice.
    cases.push_back({"pattern_delay_repeats_row",
                     [](TestSong& t) {
                         t.song.default_speed = 4;
                         put(t, 0, 0, 0, C4, looped(t), 0, EXT, 0xD2);
                         put_effect(t, 0, 0, 1, EXT, 0xE1);
                     },
                     8,
                     [](const TestSong& t) { return voice_index(t); },
                     {0, 0, 0, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0, 0, 32, 32}});
    // 905 beside a note on a 300-entry looped sample: the demo rewinds the voice that plays
    // (it goes on sounding); FastTracker 2 starts the new note silent.
    cases.push_back({"offset_past_end_silences",
                     [](TestSong& t) {
                         const uint8_t i = add_instrument(t, {.loop_mode = LOOP_FORWARD});
                         put(t, 0, 0, 0, C4, i);
                         put(t, 0, 1, 0, C4, 0, 0, EFFECT_SAMPLE_OFFSET, 5);
                     },
                     7,
                     playing,
                     {1, 1, 1, 1, 1, 1, 1},
                     {1, 1, 1, 1, 1, 1, 0}});
    // 902 on a row without note, then notes: the demo's next note starts at 512 and sets the
    // memory the 900 after it uses; FastTracker 2 takes 9xx only beside a starting note.
    cases.push_back({"offset_needs_note",
                     [](TestSong& t) {
                         const uint8_t i = looped(t);
                         put(t, 0, 0, 0, C4, i);
                         put_effect(t, 0, 1, 0, EFFECT_SAMPLE_OFFSET, 2);
                         put(t, 0, 2, 0, C4);
                         put(t, 0, 3, 0, C4, 0, 0, EFFECT_SAMPLE_OFFSET, 0);
                     },
                     19,
                     [](const TestSong& t) { return t.player.channels[0].voice->position; },
                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 512, 512, 512, 512, 512, 512, 512},
                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    // An instrument number alone with another instrument (sample volume 32): the demo takes the
    // new sample's volume at once; FastTracker 2 resets the playing sample's (64) and plays the
    // new instrument from the next note on.
    cases.push_back(
        {"instrument_waits_for_note",
         [](TestSong& t) {
             const uint8_t a = looped(t);
             const uint8_t b = looped(t, {.volume = 32});
             put(t, 0, 0, 0, C4, a);
             put(t, 0, 1, 0, 0, b);
             put(t, 0, 2, 0, C4);
         },
         13,
         [](const TestSong& t) { return volume(t) * 10 + t.player.channels[0].instrument; },
         {640, 640, 640, 640, 640, 640, 321, 321, 321, 321, 321, 321, 321},
         {640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 641}});
    // E60 on row 1 and E61 on row 2 of a 4-row pattern: after the loop the next pattern starts
    // at row 0, or (FastTracker 2) at the loop's row 1.
    cases.push_back({"loop_row_carries",
                     [](TestSong& t) {
                         t.song.default_speed = 1;
                         put_effect(t, 0, 1, 0, EXT, 0x60);
                         put_effect(t, 0, 2, 0, EXT, 0x61);
                     },
                     7,
                     [](const TestSong& t) { return t.player.order * 10 + t.player.row; },
                     {0, 1, 2, 1, 2, 3, 10},
                     {0, 1, 2, 1, 2, 3, 11}});
    // T12 for one row: the demo gates every tick from the first and sounds again after the
    // effect; FastTracker 2 counts from tick 1 and leaves the channel muted after it.
    cases.push_back({"tremor_holds_mute",
                     [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_TREMOR, 0x12); },
                     12,
                     [](const TestSong& t) { return audible(t); },
                     {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
                     {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    // R03 beside a note without volume-column entry: the demo retriggers on tick 3; FastTracker 2
    // counts its own ticks from the first, so it retriggers on ticks 2 and 5.
    cases.push_back(
        {"retrig_counts_own_ticks",
         [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_MULTI_RETRIG, 0x03); },
         6,
         [](const TestSong& t) { return voice_index(t); },
         {0, 0, 0, 32, 32, 32},
         {0, 0, 32, 32, 32, 0}});
    // E90 on a row without note: nothing by the demo's rules; FastTracker 2 starts the last note
    // again (on the partner voice).
    cases.push_back({"retrigger_restarts_envelopes",
                     [](TestSong& t) {
                         put(t, 0, 0, 0, C4, looped(t));
                         put_effect(t, 0, 1, 0, EXT, 0x90);
                     },
                     7,
                     [](const TestSong& t) { return voice_index(t); },
                     {0, 0, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0, 0, 32}});
    // E93 on an instrument with a volume envelope: FastTracker 2's retrigger starts the envelope
    // again (its tick counter goes back), the demo's lets it run on.
    cases.push_back(
        {"retrigger_restarts_envelopes",
         [](TestSong& t) {
             const uint8_t i = looped(t);
             Instrument& in = instrument(t, i);
             set_envelope(in.volume_envelope, in.volume_point_count, {{0, 64}, {100, 0}});
             in.volume_envelope_type = ENVELOPE_ON;
             put(t, 0, 0, 0, C4, i, 0, EXT, 0x93);
         },
         5,
         [](const TestSong& t) { return t.player.channels[0].vol_env_tick; },
         {1, 2, 3, 4, 5},
         {1, 2, 3, 1, 2}});
    // E5F beside a note, then a note without: the demo gives the sample finetune 15 from the
    // next note on; FastTracker 2 plays the row's note with (15 - 8) * 16 = 112.
    cases.push_back({"finetune_for_row_note",
                     [](TestSong& t) {
                         const uint8_t i = looped(t);
                         put(t, 0, 0, 0, C4, i, 0, EXT, 0x5F);
                         put(t, 0, 1, 0, C4);
                     },
                     7,
                     [](const TestSong& t) { return t.player.channels[0].period; },
                     {4608, 4608, 4608, 4608, 4608, 4608, 4601},
                     {4552, 4552, 4552, 4552, 4552, 4552, 4608}});
    // A sample finetune of -27: exact (period 4608 + 13), or FastTracker 2's step of 8 (-32: + 16).
    cases.push_back({"finetune_in_eighths",
                     [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t, {.finetune = -27})); },
                     1,
                     [](const TestSong& t) { return t.player.channels[0].period; },
                     {4621},
                     {4624}});
    // C-0 on a sample 12 semitones down: the demo wraps the note round (it plays); FastTracker 2
    // does not play a note below its range.
    cases.push_back({"note_range_limited",
                     [](TestSong& t) { put(t, 0, 0, 0, C0, looped(t, {.relative_note = -12})); },
                     1,
                     playing,
                     {1},
                     {0}});
    // L05 on an instrument whose volume envelope has its sustain bit on: the demo moves only the
    // volume envelope; FastTracker 2 moves the panning envelope too (both rise 0..64 over 10
    // ticks: 31 at tick 5, as 6.4 a tick rounds down in 16.16).
    cases.push_back(
        {"envelope_position_both",
         [](TestSong& t) {
             const uint8_t i = looped(t);
             Instrument& in = instrument(t, i);
             set_envelope(in.volume_envelope, in.volume_point_count, {{0, 0}, {10, 64}});
             set_envelope(in.panning_envelope, in.panning_point_count, {{0, 0}, {10, 64}});
             in.volume_envelope_type = ENVELOPE_ON | ENVELOPE_SUSTAIN;
             in.volume_sustain_point = 1;
             in.panning_envelope_type = ENVELOPE_ON;
             put(t, 0, 0, 0, C4, i, 0, EFFECT_ENVELOPE_POSITION, 5);
         },
         1,
         [](const TestSong& t) {
             return t.player.channels[0].vol_env_value * 100 + t.player.channels[0].pan_env_value;
         },
         {3100},
         {3131}});
    // A panning envelope 32 -> 64 over 4 ticks with its sustain on the first point, and a key-off
    // on the next row: the demo's envelope moves on from the key-off; FastTracker 2's stays.
    cases.push_back({"pan_sustain_sticks",
                     [](TestSong& t) {
                         put(t, 0, 0, 0, C4, pan_sustained(t));
                         put(t, 0, 1, 0, KEY);
                     },
                     9,
                     [](const TestSong& t) { return t.player.channels[0].pan_env_value; },
                     {32, 32, 32, 32, 32, 32, 32, 40, 48},
                     {32, 32, 32, 32, 32, 32, 32, 32, 32}});
    // The same, with L02 on the row after the key-off (the volume envelope's sustain bit set):
    // FastTracker 2's panning envelope leaves the sustain point for tick 2 and moves on from
    // there; the demo's Lxx leaves the panning envelope alone (it reached its end at tick 10).
    cases.push_back({"pan_sustain_sticks",
                     [](TestSong& t) {
                         const uint8_t i = pan_sustained(t);
                         Instrument& in = instrument(t, i);
                         set_envelope(in.volume_envelope, in.volume_point_count, {{0, 9}, {9, 9}});
                         in.volume_envelope_type = ENVELOPE_ON | ENVELOPE_SUSTAIN;
                         put(t, 0, 0, 0, C4, i);
                         put(t, 0, 1, 0, KEY);
                         put(t, 0, 2, 0, 0, 0, 0, EFFECT_ENVELOPE_POSITION, 2);
                     },
                     15,
                     [](const TestSong& t) { return t.player.channels[0].pan_env_value; },
                     {32, 32, 32, 32, 32, 32, 32, 40, 48, 56, 64, 64, 64, 64, 64},
                     {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 48, 56, 64}});
    // EA4 then EB0: one memory (down by 4) or each its own (EB has none: no change).
    cases.push_back({"fine_volume_memories_apart",
                     [](TestSong& t) {
                         put(t, 0, 0, 0, C4, looped(t), 0x30, EXT, 0xA4);
                         put_effect(t, 0, 1, 0, EXT, 0xB0);
                     },
                     7,
                     volume,
                     {36, 36, 36, 36, 36, 36, 32},
                     {36, 36, 36, 36, 36, 36, 36}});
    // Volume-column slide down 5 (0x65): the demo slides on the first tick too.
    cases.push_back({"volume_column_slides_later",
                     [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t), 0x65); },
                     3,
                     volume,
                     {59, 54, 49},
                     {64, 59, 54}});
    // EC0: nothing by the demo's rules; FastTracker 2 cuts the note on the first tick.
    cases.push_back({"note_cut_on_first_tick",
                     [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t), 0, EXT, 0xC0); },
                     1,
                     volume,
                     {64},
                     {0}});
    // C50: volume 80, or FastTracker 2's 64.
    cases.push_back(
        {"set_volume_limited",
         [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_SET_VOLUME, 0x50); },
         1,
         volume,
         {80},
         {64}});
    // C-4 at 8363 Hz: the demo's step is the whole Hz (8363 * 2^32 / 44100, truncated);
    // FastTracker 2's the exact frequency, rounded. Then 2FF slides the period beyond 9216, where
    // FastTracker 2's table wraps round to almost nothing and the demo plays 100 Hz at least.
    cases.push_back({"exact_frequencies",
                     [](TestSong& t) {
                         t.song.default_speed = 8;
                         put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_PORTA_DOWN, 0xFF);
                     },
                     8,
                     [](const TestSong& t) {
                         return static_cast<int>(t.player.channels[0].voice->increment_fraction /
                                                 1000000);
                     },
                     {814, 324, 129, 51, 20, 9, 9, 9},
                     {814, 324, 129, 51, 20, 0, 0, 0}});
    // G20 in channel 1 while channel 0 plays at full volume: by the demo's rules channel 0 takes
    // it at its next volume change (the next row); FastTracker 2 hands it to every voice at once.
    cases.push_back({"global_volume_at_once",
                     [](TestSong& t) {
                         put(t, 0, 0, 0, C4, looped(t));
                         put_effect(t, 0, 1, 1, EFFECT_GLOBAL_VOLUME, 0x20);
                     },
                     8,
                     [](const TestSong& t) {
                         return t.player.channels[0].voice->left_gain * 100 /
                                (t.player.channels[0].voice->gain_unit == GAIN_UNIT_FINE
                                     ? FINE_GAIN_FULL
                                     : GAIN_FULL);
                     },
                     {24, 24, 24, 24, 24, 24, 24, 24},
                     {35, 35, 35, 35, 35, 35, 17, 17}});
    // H02 in channel 0, then H00 in channel 1: one memory for the song (channel 1 slides on),
    // or one per channel (channel 1 has none).
    cases.push_back({"global_slide_memory_per_channel",
                     [](TestSong& t) {
                         put_effect(t, 0, 0, 0, EFFECT_GLOBAL_VOLUME_SLIDE, 0x02);
                         put_effect(t, 0, 1, 1, EFFECT_GLOBAL_VOLUME_SLIDE, 0x00);
                     },
                     12,
                     [](const TestSong& t) { return t.player.global_volume; },
                     {64, 62, 60, 58, 56, 54, 54, 52, 50, 48, 46, 44},
                     {64, 62, 60, 58, 56, 54, 54, 54, 54, 54, 54, 54}});
    // 481 (speed 8, depth 1) over two rows: the demo's offsets come from its own sine in steps of
    // 4 and are worked out on the first tick too; FastTracker 2's from its table at full
    // resolution, the second row's first tick holding the first row's last offset.
    cases.push_back({"vibrato_tremolo_unrounded",
                     [](TestSong& t) {
                         put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_VIBRATO, 0x81);
                         put_effect(t, 0, 1, 0, EFFECT_VIBRATO, 0x81);
                     },
                     8,
                     [](const TestSong& t) { return t.player.channels[0].period_delta; },
                     {0, 0, -4, -4, -4, 0, 4, 4},
                     {0, 0, -5, -7, -5, 0, 0, 5}});
    // An instrument's autovibrato (sine, depth 8, rate 64): the demo takes the value, then steps;
    // FastTracker 2 steps first, so its wave runs a quarter ahead.
    cases.push_back({"autovibrato_steps_first",
                     [](TestSong& t) {
                         const uint8_t i = looped(t);
                         instrument(t, i).vibrato_depth = 8;
                         instrument(t, i).vibrato_rate = 64;
                         put(t, 0, 0, 0, C4, i);
                     },
                     4,
                     [](const TestSong& t) { return t.player.channels[0].period_delta; },
                     {0, 7, 0, -8},
                     {7, 0, -8, 0}});
    // 037 at speed 6: +3, +7, 0 on ticks 1, 2, 3, or FastTracker 2's +7, +3, 0.
    cases.push_back({"arpeggio_counts_down",
                     [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_ARPEGGIO, 0x37); },
                     6,
                     [](const TestSong& t) { return t.player.channels[0].period_delta; },
                     {0, 192, 448, 0, 192, 448},
                     {0, 448, 192, 0, 448, 192}});
    // A full-volume voice in the centre: 63 and 63 of 255 (the integer voice volume 127 split
    // linearly), or FastTracker 2's square-root law at full resolution, 0.5 * sqrt(1/2) each.
    cases.push_back({"fine_gains",
                     [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t)); },
                     1,
                     [](const TestSong& t) { return t.player.channels[0].voice->left_gain; },
                     {63},
                     {23170}});
    // E-4 in the Amiga mode with a finetune of -35: the formula's period, or FastTracker 2's
    // table at finetune step -5 (of 16 per semitone), between its entries 1388 and 1378.
    cases.push_back({"amiga_period_table",
                     [](TestSong& t) {
                         t.song.flags = 0;
                         put(t, 0, 0, 0, C4 + 4, looped(t, {.finetune = -35}));
                     },
                     1,
                     [](const TestSong& t) { return t.player.channels[0].period; },
                     {1380},
                     {1383}});
    // C-4; C-5 with 3FF (the target is reached at once); 210 slides the period up past it; a 308
    // without a note: the demo's heads back for the target by 32 a tick, FastTracker 2's goes on
    // growing the period (its direction since the target was reached) and lands on the target.
    cases.push_back({"tone_porta_keeps_direction",
                     [](TestSong& t) {
                         put(t, 0, 0, 0, C4, looped(t));
                         put(t, 0, 1, 0, C5, 0, 0, EFFECT_TONE_PORTA, 0xFF);
                         put_effect(t, 0, 2, 0, EFFECT_PORTA_DOWN, 0x10);
                         put_effect(t, 0, 3, 0, EFFECT_TONE_PORTA, 0x08);
                     },
                     24,
                     [](const TestSong& t) { return t.player.channels[0].period; },
                     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 3840, 3840, 3840, 3840, 3840,
                      3840, 3904, 3968, 4032, 4096, 4160, 4160, 4128, 4096, 4064, 4032, 4000},
                     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 3840, 3840, 3840, 3840, 3840,
                      3840, 3904, 3968, 4032, 4096, 4160, 4160, 3840, 3840, 3840, 3840, 3840}});
    // The same, with a note G-5 started between: the demo's 308 takes G-5 as its target and
    // stays; FastTracker 2's target is still C-5 (only a tone-portamento row's note sets it),
    // and its direction since reaching it grows the period from G-5's towards it.
    cases.push_back({"tone_porta_keeps_direction",
                     [](TestSong& t) {
                         put(t, 0, 0, 0, C4, looped(t));
                         put(t, 0, 1, 0, C5, 0, 0, EFFECT_TONE_PORTA, 0xFF);
                         put(t, 0, 2, 0, C5 + 7);
                         put_effect(t, 0, 3, 0, EFFECT_TONE_PORTA, 0x08);
                     },
                     24,
                     [](const TestSong& t) { return t.player.channels[0].period; },
                     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 3840, 3840, 3840, 3840, 3840,
                      3392, 3392, 3392, 3392, 3392, 3392, 3392, 3392, 3392, 3392, 3392, 3392},
                     {4608, 4608, 4608, 4608, 4608, 4608, 4608, 3840, 3840, 3840, 3840, 3840,
                      3392, 3392, 3392, 3392, 3392, 3392, 3392, 3424, 3456, 3488, 3520, 3552}});
    // C-0 of a sample one semitone down (relative note -1) on a channel that has had no period:
    // FastTracker 2 starts it at the channel's period 0, and its voice stands still until 201
    // moves the period; the demo's note wraps round to a very high one that plays at once.
    cases.push_back({"zero_period_stops_voice",
                     [](TestSong& t) {
                         put(t, 0, 0, 0, C0, looped(t, {.relative_note = -1}));
                         put_effect(t, 0, 1, 0, EFFECT_PORTA_DOWN, 0x01);
                     },
                     8,
                     [](const TestSong& t) {
                         const MixerVoice& v = *t.player.channels[0].voice;
                         return v.sample != nullptr && (v.increment || v.increment_fraction);
                     },
                     {1, 1, 1, 1, 1, 1, 1, 1},
                     {0, 0, 0, 0, 0, 0, 0, 1}});
    // C-4 with 1FF: the period falls by 1020 a tick and stops at 56, or at FastTracker 2's 1.
    cases.push_back({"porta_up_to_period_1",
                     [](TestSong& t) { put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_PORTA_UP, 0xFF); },
                     6,
                     [](const TestSong& t) { return t.player.channels[0].period; },
                     {4608, 3588, 2568, 1548, 528, 56},
                     {4608, 3588, 2568, 1548, 528, 1}});
    // Speed 2: pan 10, volume column DF, then E5. The demo's slides (on every tick) add up
    // without a limit; FastTracker 2's (later ticks only) stop at 0.
    cases.push_back({"volume_pan_slides_stop_at_edges",
                     [](TestSong& t) {
                         t.song.default_speed = 2;
                         put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_SET_PAN, 10);
                         put(t, 0, 1, 0, 0, 0, 0xDF);
                         put(t, 0, 2, 0, 0, 0, 0xE5);
                     },
                     6,
                     [](const TestSong& t) { return t.player.channels[0].pan; },
                     {10, 10, -5, -20, -15, -10},
                     {10, 10, 10, 0, 0, 5}});
    // Pan 128, volume column E0, then D0: nothing, or FastTracker 2's hard left on the later
    // ticks of the D0 (E0 leaves the pan alone).
    cases.push_back({"volume_pan_slide_left_0_hard_left",
                     [](TestSong& t) {
                         t.song.default_speed = 3;
                         put(t, 0, 0, 0, C4, looped(t), 0, EFFECT_SET_PAN, 0x80);
                         put(t, 0, 1, 0, 0, 0, 0xE0);
                         put(t, 0, 2, 0, 0, 0, 0xD0);
                     },
                     9,
                     [](const TestSong& t) { return t.player.channels[0].pan; },
                     {128, 128, 128, 128, 128, 128, 128, 128, 128},
                     {128, 128, 128, 128, 128, 128, 128, 0, 0}});
    // A volume envelope falling from 64 to 48 over 32 ticks and L01 beside the note: the demo's
    // value falls from 63.5 by half a unit a tick; FastTracker 2 takes the fall of 16 as a rise
    // of 240, which passes 64 at once (71.5): the value drops to 0 and stays there.
    cases.push_back(
        {"envelope_position_slope_unsigned",
         [](TestSong& t) {
             const uint8_t i = looped(t);
             Instrument& in = instrument(t, i);
             set_envelope(in.volume_envelope, in.volume_point_count, {{0, 64}, {32, 48}});
             in.volume_envelope_type = ENVELOPE_ON;
             put(t, 0, 0, 0, C4, i, 0, EFFECT_ENVELOPE_POSITION, 0x01);
         },
         4,
         [](const TestSong& t) { return t.player.channels[0].vol_env_value; },
         {63, 63, 62, 62},
         {0, 0, 0, 0}});
    return cases;
}

TEST(PlayerRules, EachDifferenceActsAsItsRuleSetSays) {
    std::set<std::string> shown;
    for (const RuleCase& c : rule_cases()) {
        shown.insert(c.flag);
        for (const bool ft2 : {false, true}) {
            SCOPED_TRACE(std::string(c.flag) + (ft2 ? " by ft2" : " by demo"));
            auto test = make_song(2, {4, 4}, {0, 1});
            c.build(*test);
            test->player.rules = ft2 ? FT2_RULES : DEMO_RULES;
            start(*test);
            std::vector<int> got;
            for (int i = 0; i < c.ticks; ++i) {
                run_tick(*test);
                got.push_back(c.probe(*test));
            }
            EXPECT_EQ(got, ft2 ? c.ft2 : c.demo);
        }
    }
    // Every flag of the record has a case.
    for (const RuleFlag& flag : RULE_FLAGS) EXPECT_TRUE(shown.count(flag.name)) << flag.name;
}

// FastTracker 2's gains (fine_gains): volume x envelope x fadeout x global at full resolution,
// split by the square-root pan law; a full voice hard to one side gets half of full gain, as the
// demo's gives 127/255. Quiet notes keep their level where the demo's integer voice volume gives
// up (volume 1 in the centre: silent by the demo's rules).
// By FastTracker 2's rules a pattern loop's start row carries into the next pattern, unless a Bxx
// or Dxy on the row the loop goes back from has used it up: the jump goes to the loop's row (the
// loop in a later channel) or to its own (the loop in an earlier one), and the pattern after
// starts at row 0. Four-row patterns at speed 1, E60 on row 1 in both channels; positions as
// order * 10 + row.
TEST(PlayerRules, PatternLoopBesideAJumpOrBreakCarriesNoRowFurther) {
    struct FlowCase {
        const char* name;
        uint8_t first_effect, first_parameter;    // channel 0 on row 2
        uint8_t second_effect, second_parameter;  // channel 1 on row 2
        std::vector<int> positions;
    };
    const FlowCase cases[] = {
        {"break, then loop", EFFECT_PATTERN_BREAK, 0x00, EXT, 0x61, {0, 1, 2, 11, 12, 13, 20, 21}},
        {"jump, then loop", EFFECT_POSITION_JUMP, 0x02, EXT, 0x61, {0, 1, 2, 21, 22, 23, 0, 1}},
        {"loop, then break", EXT, 0x61, EFFECT_PATTERN_BREAK, 0x00, {0, 1, 2, 10, 11, 12, 13, 20}},
        {"loop alone", EXT, 0x61, 0, 0, {0, 1, 2, 1, 2, 3, 11, 12}},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto test = make_song(2, {4, 4, 4}, {0, 1, 2});
        test->song.default_speed = 1;
        put_effect(*test, 0, 1, 0, EXT, 0x60);  // both channels' loops start at row 1
        put_effect(*test, 0, 1, 1, EXT, 0x60);
        put_effect(*test, 0, 2, 0, c.first_effect, c.first_parameter);
        put_effect(*test, 0, 2, 1, c.second_effect, c.second_parameter);
        test->player.rules = FT2_RULES;
        start(*test);
        std::vector<int> positions;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            run_tick(*test);
            positions.push_back(test->player.order * 10 + test->player.row);
        }
        EXPECT_EQ(positions, c.positions);
    }
}

TEST(PlayerRules, FineGainsFollowTheSquareRootLawAtFullResolution) {
    struct GainCase {
        const char* name;
        int32_t volume;
        int32_t envelope;  // 16.16
        int32_t fadeout;
        int32_t global;
        int32_t pan;
        int32_t left, right;            // fine gains
        int32_t demo_left, demo_right;  // the demo's byte gains of the same voice
    };
    const GainCase cases[] = {
        {"full, hard left", 64, 64 << 16, FULL_FADEOUT, 64, 0, 32768, 0, 127, 0},
        {"full, centre", 64, 64 << 16, FULL_FADEOUT, 64, 128, 23170, 23170, 63, 63},
        {"full, pan 255 (FT2 keeps 1/16 left)", 64, 64 << 16, FULL_FADEOUT, 64, 255, 2048, 32704, 0,
         127},
        {"volume 1, centre", 1, 64 << 16, FULL_FADEOUT, 64, 128, 362, 362, 0, 0},
        {"half envelope, half fadeout", 64, 32 << 16, FULL_FADEOUT / 2, 64, 0, 8192, 0, 31, 0},
        {"envelope between steps", 64, (16 << 16) + (1 << 15), FULL_FADEOUT, 64, 0, 8448, 0, 31, 0},
        {"global 1", 64, 64 << 16, FULL_FADEOUT, 1, 0, 512, 0, 1, 0},
        // A broken module's envelope point far above 64: no more than full.
        {"envelope 1000", 64, 1000 << 16, FULL_FADEOUT, 64, 0, 32768, 0, 1992, 0},
    };
    for (const GainCase& c : cases) {
        for (const bool ft2 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ft2 ? " by ft2" : " by demo"));
            PlayerState player{};
            player.rules = ft2 ? FT2_RULES : DEMO_RULES;
            player.global_volume = c.global;
            MusicChannel channel{};
            channel.voice = &player.voices[0];
            channel.volume = c.volume;
            channel.vol_env_fixed = c.envelope;
            channel.vol_env_value = c.envelope >> 16;
            channel.fadeout_volume = c.fadeout;
            channel.pan = c.pan;
            channel.pan_env_value = 32;
            channel.pan_env_fixed = 32 << 16;
            channel.update_flags = UPDATE_VOLUME | UPDATE_PAN;
            Song song;
            update_voice(channel, empty_sample, song, player);
            EXPECT_EQ(player.voices[0].left_gain, ft2 ? c.left : c.demo_left);
            EXPECT_EQ(player.voices[0].right_gain, ft2 ? c.right : c.demo_right);
            EXPECT_EQ(player.voices[0].gain_unit, ft2 ? GAIN_UNIT_FINE : GAIN_UNIT_BYTE);
        }
    }
}

TEST(PlayerRules, EveryFlagIsNamedOnceOffForTheDemoAndOnForFastTracker2) {
    std::set<std::string> names;
    for (const RuleFlag& flag : RULE_FLAGS) {
        EXPECT_TRUE(names.insert(flag.name).second) << flag.name;
        EXPECT_FALSE(DEMO_RULES.*flag.flag) << flag.name;
        EXPECT_TRUE(FT2_RULES.*flag.flag) << flag.name;
    }
    // The rest of the record: the flags of ProTracker's and Scream Tracker 3's ways and the
    // effect memory (tests/player_tracker_rules_test.cpp).
    EXPECT_EQ((names.size() + std::size(TRACKER_RULE_FLAGS)) * sizeof(bool) + sizeof(EffectMemory),
              sizeof(PlayRules));
}

// The README's table of the rule sets names every flag.
TEST(PlayerRules, TheReadmeDescribesEveryFlag) {
    std::ifstream in(std::string(ZORAMEL_SOURCE_DIR) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    ASSERT_FALSE(readme.empty());
    for (const RuleFlag& flag : RULE_FLAGS) {
        EXPECT_NE(readme.find("| `" + std::string(flag.name) + "` |"), std::string::npos)
            << flag.name;
    }
}

TEST(PlayerRules, RuleSetsByNameAndModulesOpenMptWroteKeepExactFinetunes) {
    RuleSet set = RuleSet::demo;
    EXPECT_TRUE(parse_rule_set("ft2", set));
    EXPECT_EQ(set, RuleSet::ft2);
    EXPECT_TRUE(parse_rule_set("demo", set));
    EXPECT_EQ(set, RuleSet::demo);
    for (const char* bad : {"", "FT2", "ft", "demo ", "it"})
        EXPECT_FALSE(parse_rule_set(bad, set)) << bad;
    EXPECT_STREQ(rule_set_name(RuleSet::ft2), "ft2");
    EXPECT_STREQ(rule_set_name(RuleSet::demo), "demo");

    Song song;
    std::snprintf(song.tracker, sizeof song.tracker, "%s", "FastTracker v2.00   ");
    EXPECT_TRUE(rules_for(RuleSet::ft2, song).finetune_in_eighths);
    std::snprintf(song.tracker, sizeof song.tracker, "%s", "OpenMPT 1.22.02.04  ");
    EXPECT_FALSE(rules_for(RuleSet::ft2, song).finetune_in_eighths);
    EXPECT_TRUE(rules_for(RuleSet::ft2, song).fine_gains);
    EXPECT_FALSE(rules_for(RuleSet::demo, song).fine_gains);
}

}  // namespace
