// SPDX-License-Identifier: MIT
// The modulation routines shared by the first and the later ticks: vibrato (a period offset),
// tremolo (a volume offset), tone portamento (a period step towards a target) and tremor (a
// volume gate). Vibrato and tremolo read a waveform of 64 positions, -32..31, whose magnitude is
// 0..255; the offset's sign follows the sign of the position.
#include <algorithm>
#include <array>
#include <cmath>

#include "player/player.h"

namespace {

constexpr double WAVE_STEP = 0.049087375;  // close to pi / 64: half a sine cycle per 32 positions
constexpr int WAVE_MAGNITUDE = 256;
constexpr int SQUARE_MAGNITUDE = 255;
constexpr int POSITION_LIMIT = 31;  // positions run -32..31
constexpr int POSITION_CYCLE = 64;

enum Waveform { WAVE_SINE, WAVE_RAMP, WAVE_SQUARE };

int wave_magnitude(Waveform waveform, int position) {
    switch (waveform) {
    case WAVE_SINE:
        return static_cast<int>(std::fabs(std::sin(position * 2 * WAVE_STEP) * WAVE_MAGNITUDE));
    case WAVE_RAMP: {
        const int b = (position * 8) & 0xFF;
        return position >= 0 ? b : 255 - b;
    }
    case WAVE_SQUARE: return SQUARE_MAGNITUDE;
    }
    return 0;
}

int8_t advance_position(int position, int speed) {
    position += speed;
    if (position > POSITION_LIMIT) position -= POSITION_CYCLE;
    return static_cast<int8_t>(position);
}

}  // namespace

int vibrato_magnitude(int waveform, int position) {
    static constexpr Waveform VIBRATO_WAVES[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SQUARE};
    return wave_magnitude(VIBRATO_WAVES[waveform & 3], position);
}

int tremolo_magnitude(int waveform, int position) {
    static constexpr Waveform TREMOLO_WAVES[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SINE};
    return wave_magnitude(TREMOLO_WAVES[waveform & 3], position);
}

// Offset = (m * depth) / 32 rounded down to a multiple of 4: at most 116.
void apply_vibrato(MusicChannel& channel) {
    const int m = vibrato_magnitude(channel.wave_control & 3, channel.vibrato_pos);
    const int d = ((m * channel.vibrato_depth) >> 5) & ~3;
    channel.period_delta = channel.vibrato_pos < 0 ? d : -d;
    channel.update_flags |= UPDATE_FREQUENCY;
}

void advance_vibrato_position(MusicChannel& channel) {
    channel.vibrato_pos = advance_position(channel.vibrato_pos, channel.vibrato_speed);
}

namespace {

// Offset = (m * depth) / 64 for the waveform's magnitude m, kept so that volume + offset stays
// within 0..64; then the position advances.
void tremolo_by(MusicChannel& channel, int magnitude) {
    int d = (magnitude * channel.tremolo_depth) >> 6;
    if (channel.tremolo_pos >= 0) {
        if (channel.volume + d > MAX_VOLUME) d = MAX_VOLUME - channel.volume;
        channel.volume_delta = d;
    } else {
        if (channel.volume - d < 0) d = channel.volume;
        channel.volume_delta = -d;
    }
    channel.tremolo_pos = advance_position(channel.tremolo_pos, channel.tremolo_speed);
    channel.update_flags |= UPDATE_VOLUME;
}

}  // namespace

void apply_tremolo(MusicChannel& channel) {
    tremolo_by(channel, tremolo_magnitude((channel.wave_control >> 4) & 3, channel.tremolo_pos));
}

namespace {

// FastTracker 2's waveform magnitude at position -32..31: its sine table, floor(255 sin(pi i/32))
// for i = position mod 32 (a table of 32 entries, which differs from the 256-based sine above by
// one in places), its ramp, or the square. `ramp_falls` is the ramp's half: FastTracker 2 takes it
// from the vibrato's position for the tremolo too.
int ft2_magnitude(int waveform, int position, bool ramp_falls) {
    static const std::array<int, 32> sine = [] {
        std::array<int, 32> table{};
        for (int i = 0; i < 32; ++i)
            table[i] =
                static_cast<int>(std::floor(255.0 * std::sin(3.14159265358979323846 * i / 32)));
        return table;
    }();
    const int index = position & 31;
    switch (waveform & 3) {
    case 0: return sine[index];
    case 1: return ramp_falls ? (index * 8) ^ 0xFF : index * 8;
    default: return SQUARE_MAGNITUDE;
    }
}

}  // namespace

void apply_ft2_vibrato(MusicChannel& channel, bool linear) {
    const int m =
        ft2_magnitude(channel.wave_control & 3, channel.vibrato_pos, channel.vibrato_pos < 0);
    const int d = m * channel.vibrato_depth / 32;
    // The first half lengthens the period: a lower note.
    const int lower = channel.vibrato_pos < 0 ? -d : d;
    channel.period_delta = linear ? -lower : lower;
    channel.vibrato_offset = channel.period_delta;
    channel.update_flags |= UPDATE_FREQUENCY;
}

void apply_ft2_tremolo(MusicChannel& channel) {
    tremolo_by(channel, ft2_magnitude((channel.wave_control >> 4) & 3, channel.tremolo_pos,
                                      channel.vibrato_pos < 0));
}

void apply_tone_portamento(MusicChannel& channel) {
    const int step = channel.porta_speed * PERIOD_SLIDE_UNIT;
    if (channel.period < channel.porta_target) {
        channel.period = std::min(channel.period + step, channel.porta_target);
    } else if (channel.period > channel.porta_target) {
        channel.period = std::max(channel.period - step, channel.porta_target);
    }
    channel.update_flags |= UPDATE_FREQUENCY;
}

void apply_ft2_tone_portamento(MusicChannel& channel) {
    const int step = channel.porta_speed * PERIOD_SLIDE_UNIT;
    if (channel.porta_direction == PORTA_STILL) return;
    if (channel.porta_direction == PORTA_PERIOD_DOWN) {
        channel.period -= step;
        if (channel.period <= channel.porta_target) {
            channel.period = channel.porta_target;
            channel.porta_direction = PORTA_PERIOD_UP;
        }
    } else {
        channel.period += step;
        if (channel.period >= channel.porta_target) {
            channel.period = channel.porta_target;
            channel.porta_direction = PORTA_PERIOD_UP;
        }
    }
    channel.update_flags |= UPDATE_FREQUENCY;
}

// Sounds for tremor_on ticks, then is silent until the count reaches tremor_on + tremor_off.
void apply_tremor(MusicChannel& channel) {
    if (channel.tremor_count >= channel.tremor_on) channel.volume_delta = -channel.volume;
    const int count = channel.tremor_count + 1;
    channel.tremor_count =
        count >= channel.tremor_on + channel.tremor_off ? 0 : static_cast<uint8_t>(count);
    channel.update_flags |= UPDATE_VOLUME;
}
