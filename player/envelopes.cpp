// Volume and panning envelopes: piecewise linear curves through the instrument's points, stepped
// once per tick in 16.16 fixed point, with a sustain point that holds until key-off and a loop
// between two points. Also the fadeout after key-off and Lxx, which moves the volume envelope.
#include <algorithm>

#include "player/player.h"

namespace {

constexpr int FIXED_SHIFT = 16;                   // 16.16 fixed point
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

}  // namespace

EnvelopeCursor volume_envelope_cursor(MusicChannel& channel) {
    return EnvelopeCursor{channel.vol_env_point, channel.vol_env_tick,  channel.vol_env_fixed,
                          channel.vol_env_value, channel.vol_env_step, channel.vol_env_done};
}

EnvelopeCursor panning_envelope_cursor(MusicChannel& channel) {
    return EnvelopeCursor{channel.pan_env_point, channel.pan_env_tick,  channel.pan_env_fixed,
                          channel.pan_env_value, channel.pan_env_step, channel.pan_env_done};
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
        cursor.fixed = limit_fixed(int64_t{cursor.fixed} + cursor.step);
        cursor.value = fixed_integer(cursor.fixed);
        advance_tick(cursor.tick);
        return;
    }
    // At a point. The loop is tested first, so a sustain point that is also the loop end loops.
    if ((shape.type & ENVELOPE_LOOP) && cursor.point == shape.loop_end) {
        cursor.point = shape.loop_start;
        cursor.tick = point_at(shape, cursor.point).x;
    }
    const EnvelopePoint here = point_at(shape, cursor.point);
    if (cursor.point == shape.count - 1) {  // the last point: done
        cursor.value = here.y;
        cursor.done = 1;
        return;
    }
    if ((shape.type & ENVELOPE_SUSTAIN) && cursor.point == shape.sustain_point && !channel.keyed_off) {
        cursor.value = here.y;  // held until key-off
        return;
    }
    const EnvelopePoint next = point_at(shape, cursor.point + 1);
    cursor.step = segment_step(here, next);
    cursor.fixed = limit_fixed(int64_t{here.y} * FIXED_ONE);
    cursor.point += 1;
    cursor.value = here.y;
    advance_tick(cursor.tick);
}

void step_envelopes(MusicChannel& channel, const Instrument& instrument) {
    if ((instrument.volume_envelope_type & ENVELOPE_ON) && !channel.vol_env_done) {
        step_envelope(channel, volume_envelope_cursor(channel), volume_envelope_shape(instrument),
                      UPDATE_VOLUME);
    }
    if ((instrument.panning_envelope_type & ENVELOPE_ON) && !channel.pan_env_done) {
        step_envelope(channel, panning_envelope_cursor(channel), panning_envelope_shape(instrument),
                      UPDATE_PAN);
    }
}

void apply_fadeout(MusicChannel& channel, const Instrument& instrument) {
    channel.fadeout_volume -= instrument.fadeout;
    if (channel.fadeout_volume < 0) channel.fadeout_volume = 0;
    channel.update_flags |= UPDATE_VOLUME;
}

void set_envelope_position(MusicChannel& channel, const Instrument& instrument, int position) {
    if (!(instrument.volume_envelope_type & ENVELOPE_ON)) return;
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
