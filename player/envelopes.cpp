// SPDX-License-Identifier: MIT
// Volume and panning envelopes: piecewise linear curves through the instrument's points, stepped
// once per tick in 16.16 fixed point, with a sustain point that holds until key-off and a loop
// between two points. Also the fadeout after key-off and Lxx, which moves the volume envelope.
#include <algorithm>

#include "player/player.h"

namespace {

constexpr int FIXED_SHIFT = 16;  // 16.16 fixed point
constexpr int64_t FIXED_ONE = int64_t{1} << FIXED_SHIFT;

// A point of the envelope; indices outside the stored points read as (0, 0), so a malformed
// point count or loop point never reads past the table.
EnvelopePoint point_at(const EnvelopeShape& shape, int index) {
    if (index < 0 || index >= ENVELOPE_POINTS) return EnvelopePoint{0, 0};
    return shape.points[index];
}

// A 16.16 step wraps like the 32-bit register it is.
int32_t wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// The integer value: the upper 16 bits of the fixed-point value, signed.
int32_t fixed_integer(int32_t fixed) { return fixed >> FIXED_SHIFT; }

// A 16.16 value within 0..64. Between two points of 0..64 it always is; a segment that runs on
// past its end point (a point whose tick lies behind the counter, which it then never meets)
// stops at the edge instead of carrying the value anywhere.
int32_t limit_fixed(int64_t fixed) {
    return static_cast<int32_t>(std::clamp<int64_t>(fixed, 0, MAX_ENVELOPE_VALUE * FIXED_ONE));
}

// FastTracker 2's envelope past 64 on an unsigned slope (cursor.overshoots): 0, or 64 beyond
// 128, and no further slope until the next point.
void overshoot(EnvelopeCursor cursor, int64_t& fixed) {
    if (!cursor.overshoots || fixed <= MAX_ENVELOPE_VALUE * FIXED_ONE) return;
    fixed = fixed > 2 * MAX_ENVELOPE_VALUE * FIXED_ONE ? MAX_ENVELOPE_VALUE * FIXED_ONE : 0;
    cursor.step = 0;
}

// One tick on, up to ENVELOPE_TICK_LIMIT.
void advance_tick(int32_t& tick) {
    if (tick < ENVELOPE_TICK_LIMIT) tick += 1;
}

// Change per tick on the segment from point a to point b, 16.16; 0 for a vertical segment.
int32_t segment_step(EnvelopePoint a, EnvelopePoint b) {
    const int64_t dx = int64_t{b.x} - a.x;
    if (dx == 0) return 0;
    return wrap32((int64_t{b.y} - a.y) * FIXED_ONE / dx);
}

// The envelope rests on a point: its value is the point's, in both forms.
void hold_at(EnvelopeCursor cursor, EnvelopePoint point) {
    cursor.value = point.y;
    cursor.fixed = wrap32(int64_t{point.y} * FIXED_ONE);
}

}  // namespace

bool envelope_on(uint8_t type, int point_count, const PlayRules& rules) {
    if (!(type & ENVELOPE_ON)) return false;
    return point_count >= 2 || (rules.single_point_envelope && point_count == 1);
}

EnvelopeCursor volume_envelope_cursor(MusicChannel& channel) {
    return EnvelopeCursor{channel.vol_env_point,     channel.vol_env_tick, channel.vol_env_fixed,
                          channel.vol_env_value,     channel.vol_env_step, channel.vol_env_done,
                          channel.vol_env_overshoots};
}

EnvelopeCursor panning_envelope_cursor(MusicChannel& channel) {
    return EnvelopeCursor{channel.pan_env_point,     channel.pan_env_tick, channel.pan_env_fixed,
                          channel.pan_env_value,     channel.pan_env_step, channel.pan_env_done,
                          channel.pan_env_overshoots};
}

EnvelopeShape volume_envelope_shape(const Instrument& instrument) {
    return EnvelopeShape{instrument.volume_envelope,      instrument.volume_point_count,
                         instrument.volume_sustain_point, instrument.volume_loop_start,
                         instrument.volume_loop_end,      instrument.volume_envelope_type};
}

EnvelopeShape panning_envelope_shape(const Instrument& instrument) {
    return EnvelopeShape{instrument.panning_envelope,      instrument.panning_point_count,
                         instrument.panning_sustain_point, instrument.panning_loop_start,
                         instrument.panning_loop_end,      instrument.panning_envelope_type};
}

void step_envelope(MusicChannel& channel, EnvelopeCursor cursor, const EnvelopeShape& shape,
                   uint8_t update_flag) {
    channel.update_flags |= update_flag;
    if (cursor.point >= shape.count) {  // beyond the points: hold
        cursor.value = fixed_integer(cursor.fixed);
        advance_tick(cursor.tick);
        return;
    }
    if (cursor.tick != point_at(shape, cursor.point).x) {  // inside a segment
        int64_t fixed = int64_t{cursor.fixed} + cursor.step;
        overshoot(cursor, fixed);
        cursor.fixed = limit_fixed(fixed);
        cursor.value = fixed_integer(cursor.fixed);
        advance_tick(cursor.tick);
        return;
    }
    // At a point. The loop is tested first, so a sustain point that is also the loop end loops.
    cursor.overshoots = 0;
    if ((shape.type & ENVELOPE_LOOP) && cursor.point == shape.loop_end) {
        cursor.point = shape.loop_start;
        cursor.tick = point_at(shape, cursor.point).x;
    }
    const EnvelopePoint here = point_at(shape, cursor.point);
    if (cursor.point == shape.count - 1) {  // the last point: done
        hold_at(cursor, here);
        cursor.done = 1;
        return;
    }
    if ((shape.type & ENVELOPE_SUSTAIN) && cursor.point == shape.sustain_point &&
        !channel.keyed_off) {
        hold_at(cursor, here);  // held until key-off
        return;
    }
    const EnvelopePoint next = point_at(shape, cursor.point + 1);
    cursor.step = segment_step(here, next);
    cursor.fixed = limit_fixed(int64_t{here.y} * FIXED_ONE);
    cursor.point += 1;
    cursor.value = here.y;
    advance_tick(cursor.tick);
}

bool volume_envelope_on(const Instrument& instrument, const PlayRules& rules) {
    return envelope_on(instrument.volume_envelope_type, instrument.volume_point_count, rules);
}

bool panning_envelope_on(const Instrument& instrument, const PlayRules& rules) {
    return envelope_on(instrument.panning_envelope_type, instrument.panning_point_count, rules);
}

void step_envelopes(MusicChannel& channel, const Instrument& instrument, const PlayRules& rules) {
    if (volume_envelope_on(instrument, rules) && !channel.vol_env_done) {
        step_envelope(channel, volume_envelope_cursor(channel), volume_envelope_shape(instrument),
                      UPDATE_VOLUME);
    }
    if (panning_envelope_on(instrument, rules) && !channel.pan_env_done) {
        // FastTracker 2's panning envelope never leaves a sustain point it held before the
        // key-off (rules.pan_sustain_sticks).
        if (rules.pan_sustain_sticks && channel.pan_env_held && channel.keyed_off) {
            channel.update_flags |= UPDATE_PAN;
            return;
        }
        const int32_t tick = channel.pan_env_tick;
        const EnvelopeShape shape = panning_envelope_shape(instrument);
        step_envelope(channel, panning_envelope_cursor(channel), shape, UPDATE_PAN);
        // Held on this step: the sustain point kept it where it was.
        channel.pan_env_held = (shape.type & ENVELOPE_SUSTAIN) && !channel.keyed_off &&
                               channel.pan_env_point == shape.sustain_point &&
                               channel.pan_env_tick == tick;
    }
}

void apply_fadeout(MusicChannel& channel, const Instrument& instrument) {
    channel.fadeout_volume -= instrument.fadeout;
    if (channel.fadeout_volume < 0) channel.fadeout_volume = 0;
    channel.update_flags |= UPDATE_VOLUME;
}

void set_envelope_position(MusicChannel& channel, const Instrument& instrument, int position) {
    if (!volume_envelope_on(instrument, DEMO_RULES)) return;
    const EnvelopeShape shape = volume_envelope_shape(instrument);
    const int n = shape.count;
    int j = 0;
    while (j < n && j + 1 < ENVELOPE_POINTS && position > point_at(shape, j + 1).x) j += 1;
    channel.vol_env_point = j;
    if (j >= n - 1) {
        channel.vol_env_value = point_at(shape, n - 1).y;
        channel.vol_env_done = 1;
        return;
    }
    const EnvelopePoint here = point_at(shape, j);
    const EnvelopePoint next = point_at(shape, j + 1);
    channel.vol_env_done = 0;
    channel.vol_env_tick = position;
    channel.vol_env_step = segment_step(here, next);
    channel.vol_env_point = j + 1;
    channel.vol_env_fixed = limit_fixed((int64_t{position} - here.x) * channel.vol_env_step +
                                        int64_t{here.y} * FIXED_ONE);
    channel.vol_env_value = fixed_integer(channel.vol_env_fixed);
}

namespace {

// One envelope moved to tick `position`, so that this tick plays its value there. On a point, the
// point is reached as by a step (a sustain point holds, a loop end loops, the last point ends);
// inside a segment the value is interpolated and the next step goes on from the tick after it.
// Beyond the last point, its value holds.
// With rules.envelope_position_slope_unsigned the segment's slope is FastTracker 2's: the rise
// of its value taken as an unsigned byte, so that a falling segment rises steeply, up to the
// overshoot (see overshoot()).
void jump_envelope(MusicChannel& channel, EnvelopeCursor cursor, const EnvelopeShape& shape,
                   int position, uint8_t update_flag, const PlayRules& rules) {
    const int last = shape.count - 1;
    int ahead = 1;  // the first point beyond `position`
    while (ahead <= last && position >= point_at(shape, ahead).x) ahead += 1;
    cursor.done = 0;
    cursor.overshoots = 0;
    if (ahead > last && position > point_at(shape, last).x) {
        cursor.point = last;
        cursor.tick = position + 1;
        cursor.step = 0;
        hold_at(cursor, point_at(shape, last));
        cursor.done = 1;
        channel.update_flags |= update_flag;
        return;
    }
    const EnvelopePoint before = point_at(shape, ahead - 1);
    if (position == before.x) {
        cursor.point = ahead - 1;
        cursor.tick = position;
        step_envelope(channel, cursor, shape, update_flag);
        return;
    }
    const EnvelopePoint after = point_at(shape, ahead);
    cursor.point = ahead;
    cursor.tick = position + 1;
    cursor.step = segment_step(before, after);
    if (rules.envelope_position_slope_unsigned && after.y < before.y) {
        constexpr int BYTE_MASK = 0xFF;
        cursor.step = segment_step(
            before,
            {after.x, static_cast<uint16_t>(before.y + ((after.y - before.y) & BYTE_MASK))});
        cursor.overshoots = 1;
    }
    int64_t fixed = (int64_t{position} - before.x) * cursor.step + int64_t{before.y} * FIXED_ONE;
    overshoot(cursor, fixed);
    cursor.fixed = wrap32(fixed);
    cursor.value = fixed_integer(cursor.fixed);
    channel.update_flags |= update_flag;
}

}  // namespace

void set_envelope_positions(MusicChannel& channel, const Instrument& instrument, int position,
                            const PlayRules& rules) {
    if (!volume_envelope_on(instrument, rules)) return;
    jump_envelope(channel, volume_envelope_cursor(channel), volume_envelope_shape(instrument),
                  position, UPDATE_VOLUME, rules);
    // The panning envelope follows when the volume envelope's sustain bit is set, as in
    // FastTracker 2 (which tests that bit, not the panning envelope's own).
    if (!(instrument.volume_envelope_type & ENVELOPE_SUSTAIN)) return;
    if (!panning_envelope_on(instrument, rules)) return;
    channel.pan_env_held = 0;  // moved off the sustain point it held
    jump_envelope(channel, panning_envelope_cursor(channel), panning_envelope_shape(instrument),
                  position, UPDATE_PAN, rules);
}
