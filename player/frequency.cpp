// SPDX-License-Identifier: MIT
// Periods and frequencies in the two XM systems, and the instrument's automatic vibrato.
//
// Linear mode: period = 7680 - note * 64 - finetune / 2 (64 units per semitone, 768 per octave);
//   frequency = 8363 * 2^((4608 - period + delta) / 768).
// Amiga mode: period = 13.375 * 2^((132 - note) / 12), moved towards the neighbouring note by
//   finetune / 128 of a semitone (or FastTracker 2's period table); frequency = 14317056 /
//   (period + delta).
// The single-precision constants keep their float values but the arithmetic runs in double.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "player/player.h"

namespace {

constexpr int LINEAR_BASE = 7680;
constexpr double LINEAR_REFERENCE = static_cast<double>(4608.0f);     // note 48, 8363 Hz
constexpr double LINEAR_OCTAVE = static_cast<double>(1.0f / 768.0f);  // octaves per unit
constexpr double REFERENCE_FREQUENCY = 8363.0;
constexpr int32_t AMIGA_CLOCK = 14317056;
constexpr double AMIGA_SCALE = 13.375;
constexpr int AMIGA_TOP_NOTE = 132;
constexpr double AMIGA_SEMITONE = static_cast<double>(1.0f / 12.0f);
constexpr int FINETUNE_STEPS = -128;  // finetune units per semitone, signed as the formula needs
constexpr double AUTOVIBRATO_STEP = static_cast<double>(0.024543688f);  // radians per position
constexpr int AUTOVIBRATO_AMPLITUDE = 64;
constexpr int AUTOVIBRATO_POSITIONS = 256;

// 13.375 * 2^(exponent_note / 12), truncated.
int32_t amiga_base(int exponent_note) {
    return static_cast<int32_t>(std::pow(2.0, exponent_note * AMIGA_SEMITONE) * AMIGA_SCALE);
}

// A double frequency as an int, kept inside the int range (extreme periods from unbounded fine
// slides would otherwise overflow the conversion).
int32_t frequency_to_int(double frequency) {
    constexpr double LIMIT = 2147483647.0;
    if (!(frequency > -LIMIT)) return -2147483647;
    if (frequency > LIMIT) return 2147483647;
    return static_cast<int32_t>(frequency);
}

}  // namespace

int32_t amiga_period(int note, int finetune) {
    const int32_t b = amiga_base(AMIGA_TOP_NOTE - note);
    if (finetune < 0 && note != 0) {
        const int32_t below = amiga_base(AMIGA_TOP_NOTE + 1 - note);
        return b + (b - below) * std::abs(finetune) / FINETUNE_STEPS;
    }
    const int32_t above = amiga_base(AMIGA_TOP_NOTE - 1 - note);
    return b + (b - above) * finetune / FINETUNE_STEPS;
}

namespace {

// FastTracker 2's Amiga periods of one octave in eighths of a semitone, as the XM format's
// documentation prints them: from B (C at finetune -128) up to A# at finetune +112, at the octave
// of C-1 (856). Its period table holds 16 finetunes per semitone: these values scaled to each
// octave, with a value between two of them (their mean, rounded down) in the odd places.
constexpr std::array<int16_t, 96> FT2_AMIGA_FINE_PERIODS = {
    907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838, 832, 826, 820, 814,
    808, 802, 796, 791, 785, 779, 774, 768, 762, 757, 752, 746, 741, 736, 730, 725,
    720, 715, 709, 704, 699, 694, 689, 684, 678, 675, 670, 665, 660, 655, 651, 646,
    640, 636, 632, 628, 623, 619, 614, 610, 604, 601, 597, 592, 588, 584, 580, 575,
    570, 567, 563, 559, 555, 551, 547, 543, 538, 535, 532, 528, 524, 520, 516, 513,
    508, 505, 502, 498, 494, 491, 487, 484, 480, 477, 474, 470, 467, 463, 460, 457};
constexpr int FINE_PERIODS_PER_OCTAVE = 96;
constexpr int TABLE_STEPS_PER_SEMITONE = 16;
constexpr int TABLE_FINETUNE_UNITS = 8;  // finetune units per step of the table

// The table's entry at an even place: the eighth-semitone value `eighth` (0 = B below C-0) scaled
// to its octave, rounded up: value * 32 / 2^octave.
int32_t ft2_amiga_eighth(int eighth) {
    const int octave = eighth / FINE_PERIODS_PER_OCTAVE;
    const int32_t value =
        FT2_AMIGA_FINE_PERIODS[static_cast<size_t>(eighth % FINE_PERIODS_PER_OCTAVE)];
    return ((value << 6) + (1 << octave) - 1) >> (octave + 1);
}

// The table at place `index` (16 per semitone, 0 = C-0 at finetune -128).
int32_t ft2_amiga_entry(int index) {
    if (index % 2 == 0) return ft2_amiga_eighth(index / 2);
    return (ft2_amiga_eighth(index / 2) + ft2_amiga_eighth(index / 2 + 1)) / 2;
}

}  // namespace

int32_t ft2_amiga_period(int note, int finetune) {
    // The notes FastTracker 2 plays and an arpeggio's reach beyond them (the shift stays small).
    constexpr int HIGHEST_NOTE = 143;
    const int n = std::clamp(note, 0, HIGHEST_NOTE);
    const int step = finetune >= 0
                         ? finetune / TABLE_FINETUNE_UNITS
                         : -((-finetune + TABLE_FINETUNE_UNITS - 1) / TABLE_FINETUNE_UNITS);
    const int index = n * TABLE_STEPS_PER_SEMITONE + TABLE_STEPS_PER_SEMITONE + step;
    const int32_t at = ft2_amiga_entry(index);
    const int between = finetune - step * TABLE_FINETUNE_UNITS;  // 0..7: between two entries
    if (between == 0) return at;
    return at + (ft2_amiga_entry(index + 1) - at) * between / TABLE_FINETUNE_UNITS;
}

int32_t linear_period(int note, int finetune) {
    return LINEAR_BASE - note * LINEAR_SEMITONE - finetune / 2;
}

void limit_period(MusicChannel& channel, const PlayRules& rules) {
    constexpr int32_t LOWEST_PERIOD = 1;
    constexpr int32_t HIGHEST_PERIOD = 31999;  // FastTracker 2's slides stop here
    if (!rules.exact_frequencies) return;
    // A channel that has had no period yet keeps 0 (its voice stands still), as FastTracker 2's
    // does; its slides stop at 1 themselves.
    if (channel.period == 0 && rules.zero_period_stops_voice) return;
    channel.period = std::clamp(channel.period, LOWEST_PERIOD, HIGHEST_PERIOD);
}

void limit_slid_period(MusicChannel& channel, const Song& song, const PlayRules& rules) {
    if (!rules.amiga_limits_on_request || !song.amiga_period_limits) return;
    channel.period = std::clamp(channel.period, AMIGA_LOWEST_PERIOD, AMIGA_HIGHEST_PERIOD);
}

namespace {

// ProTracker's periods at finetune 0, C-1 to B-3: each octave rounded on its own, so that they
// are not the halves of the octave below (E-2 339, E-3 170). The model's notes 36..71 (its Amiga
// periods four times finer: ProTracker's C-1, 856, is the model's 3424).
constexpr std::array<int16_t, 36> PROTRACKER_PERIODS = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
constexpr int PROTRACKER_FIRST_NOTE = 36;
constexpr int PROTRACKER_PERIOD_SCALE = 4;

}  // namespace

int32_t amiga_note_period(const PlayRules& rules, int note, int finetune) {
    const int place = note - PROTRACKER_FIRST_NOTE;
    if (rules.protracker_period_table && finetune == 0 && place >= 0 &&
        place < static_cast<int>(PROTRACKER_PERIODS.size())) {
        return PROTRACKER_PERIODS[static_cast<size_t>(place)] * PROTRACKER_PERIOD_SCALE;
    }
    return rules.amiga_period_table ? ft2_amiga_period(note, finetune)
                                    : amiga_period(note, finetune);
}

int32_t note_period(const Song& song, const PlayRules& rules, int note, int finetune) {
    return (song.flags & SONG_FLAG_LINEAR) ? linear_period(note, finetune)
                                           : amiga_note_period(rules, note, finetune);
}

namespace {

// 8363 * 2^(k / 768) for the period distances k = 4608 - period + delta that notes and slides give
// (a little over ten octaves either way), worked out once with the expression of the direct path,
// so a table entry is the same double as the direct value.
constexpr int64_t LINEAR_TABLE_REACH = 8192;
using LinearTable = std::array<double, 2 * LINEAR_TABLE_REACH>;

double linear_frequency(double distance) {
    return std::pow(2.0, distance * LINEAR_OCTAVE) * REFERENCE_FREQUENCY;
}

const LinearTable& linear_frequency_table() {
    static const LinearTable table = [] {
        LinearTable t{};
        for (int64_t k = -LINEAR_TABLE_REACH; k < LINEAR_TABLE_REACH; ++k)
            t[static_cast<size_t>(k + LINEAR_TABLE_REACH)] =
                linear_frequency(static_cast<double>(k));
        return t;
    }();
    return table;
}

}  // namespace

double linear_frequency_exact(int64_t distance) {
    return linear_frequency(static_cast<double>(distance));
}

double linear_frequency_lookup(int64_t distance) {
    if (distance >= -LINEAR_TABLE_REACH && distance < LINEAR_TABLE_REACH)
        return linear_frequency_table()[static_cast<size_t>(distance + LINEAR_TABLE_REACH)];
    return linear_frequency_exact(distance);
}

int32_t period_frequency(const Song& song, int32_t period, int32_t period_delta) {
    if (song.flags & SONG_FLAG_LINEAR) {
        // LINEAR_REFERENCE - period + period_delta is a whole number, exactly so in double.
        const int64_t distance = static_cast<int64_t>(LINEAR_REFERENCE) - period + period_delta;
        return frequency_to_int(linear_frequency_lookup(distance));
    }
    const int64_t amiga = int64_t{period} + period_delta;
    if (amiga == 0) return 0;
    return static_cast<int32_t>(AMIGA_CLOCK / amiga);
}

double period_frequency_exact(const Song& song, int32_t period, int32_t period_delta,
                              bool pal_clock) {
    // FastTracker 2 hands the voice a 16-bit period: 0, or one beyond 31999 (a negative one
    // included), stops the voice's stepping.
    constexpr int64_t HIGHEST_PERIOD = 31999;
    constexpr double FT2_AMIGA_CLOCK = 1712.0 * 8363.0;  // its Amiga period 1712 plays 8363 Hz
    // The PAL Amiga's Paula clock, 3546895 Hz, for periods four times finer than its own.
    constexpr double PAL_AMIGA_CLOCK = 3546895.0 * 4;
    const bool linear = (song.flags & SONG_FLAG_LINEAR) != 0;
    const int64_t p = linear ? int64_t{period} - period_delta : int64_t{period} + period_delta;
    if (p <= 0 || p > HIGHEST_PERIOD) return 0.0;
    if (!linear) return (pal_clock ? PAL_AMIGA_CLOCK : FT2_AMIGA_CLOCK) / static_cast<double>(p);
    // Its linear table: an octave and a fraction from a 16-bit distance to period 9216, the octave
    // a shift of 0..31 (so that periods beyond 9216 wrap round to other, mostly tiny, pitches).
    constexpr int64_t TABLE_TOP = 9216;
    constexpr int64_t OCTAVE = 768;
    // Up to 9216 that is 8363 * 2^((4608 - period) / 768), which the lookup holds.
    if (p <= TABLE_TOP) return linear_frequency_lookup(static_cast<int64_t>(LINEAR_REFERENCE) - p);
    const int64_t index = (TABLE_TOP - p) & 0xFFFF;
    const int64_t shift = (14 - index / OCTAVE) & 31;
    return REFERENCE_FREQUENCY * std::exp2(static_cast<double>(index % OCTAVE) / OCTAVE + 8.0 -
                                           static_cast<double>(shift));
}

int autovibrato_sine(int position) {
    return static_cast<int>(std::sin(position * AUTOVIBRATO_STEP) * AUTOVIBRATO_AMPLITUDE);
}

namespace {

// The sine wave at its 256 positions, worked out once with the same expression.
const std::array<int, AUTOVIBRATO_POSITIONS>& autovibrato_sine_table() {
    static const std::array<int, AUTOVIBRATO_POSITIONS> table = [] {
        std::array<int, AUTOVIBRATO_POSITIONS> t{};
        for (int p = 0; p < AUTOVIBRATO_POSITIONS; ++p)
            t[static_cast<size_t>(p)] = autovibrato_sine(p);
        return t;
    }();
    return table;
}

}  // namespace

int autovibrato_wave(int type, int position) {
    switch (type) {
    case 1: return position < 128 ? AUTOVIBRATO_AMPLITUDE : -AUTOVIBRATO_AMPLITUDE;  // square
    case 2: return (128 - ((position + 128) % AUTOVIBRATO_POSITIONS)) >> 1;          // falling ramp
    case 3: return (128 - ((384 - position) % AUTOVIBRATO_POSITIONS)) >> 1;          // rising ramp
    default:  // 0 sine; the types XM does not define act as sine too
        if (position >= 0 && position < AUTOVIBRATO_POSITIONS)
            return autovibrato_sine_table()[position];
        return autovibrato_sine(position);
    }
}

void apply_ft2_autovibrato(MusicChannel& channel, const Instrument& instrument, bool linear) {
    channel.update_flags |= UPDATE_FREQUENCY;
    if (instrument.vibrato_depth == 0) return;
    channel.autovib_pos = (channel.autovib_pos + instrument.vibrato_rate) % AUTOVIBRATO_POSITIONS;
    // The depth in 1/256: it grows by depth * 256 / sweep on each tick the note is held, until it
    // passes the full depth; a note released before then takes one step of it.
    constexpr int DEPTH_UNIT = 256;
    const int full = instrument.vibrato_depth * DEPTH_UNIT;
    int depth = full;
    if (instrument.vibrato_sweep != 0) {
        const int step = full / instrument.vibrato_sweep;
        const bool swept = channel.autovib_sweep * step / DEPTH_UNIT > instrument.vibrato_depth;
        if (!swept && !channel.keyed_off) channel.autovib_sweep += 1;
        const int grown = channel.autovib_sweep * step;
        if (grown / DEPTH_UNIT > instrument.vibrato_depth) {
            depth = full;
        } else {
            depth = channel.keyed_off ? step : grown;
        }
    }
    const int v = (autovibrato_wave(instrument.vibrato_type, channel.autovib_pos) * depth) >> 14;
    // FastTracker 2 raises the note first in both frequency modes.
    channel.period_delta += linear ? v : -v;
}

void apply_autovibrato(MusicChannel& channel, const Instrument& instrument) {
    int v =
        autovibrato_wave(instrument.vibrato_type, channel.autovib_pos) * instrument.vibrato_depth;
    if (instrument.vibrato_sweep != 0) v = v * channel.autovib_sweep / instrument.vibrato_sweep;
    channel.period_delta += v >> 6;
    channel.autovib_sweep = std::min<int32_t>(channel.autovib_sweep + 1, instrument.vibrato_sweep);
    channel.autovib_pos += instrument.vibrato_rate;
    if (channel.autovib_pos > AUTOVIBRATO_POSITIONS - 1)
        channel.autovib_pos -= AUTOVIBRATO_POSITIONS;
    channel.update_flags |= UPDATE_FREQUENCY;
}

void apply_autovibrato(MusicChannel& channel, const Instrument& instrument, const Song& song,
                       const PlayerState& player) {
    if (player.rules.autovibrato_steps_first) {
        apply_ft2_autovibrato(channel, instrument, (song.flags & SONG_FLAG_LINEAR) != 0);
    } else {
        apply_autovibrato(channel, instrument);
    }
}
