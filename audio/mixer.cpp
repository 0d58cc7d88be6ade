// SPDX-License-Identifier: MIT
// The software mixer. Each voice is mixed in passes: a pass covers as many frames as can be mixed
// without reaching the voice's loop or sample end and without crossing the end of a gain ramp, so
// the inner loops have no end tests. Between passes the loop wrap, the ping-pong reflection or the
// end of the voice is applied. The frames of a pass go through the plain per-frame loops here, or
// four at a time through the AVX2 loops of mixer_avx2.cpp, as set_mixer_path chooses.
#include "audio/mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/mixer_avx2.h"
#include "audio/mixer_taps.h"
#include "song/song.h"

namespace {

// Gain -> factor 0..1, and the full gain, of each GainUnit.
struct GainScale {
    float factor;
    float full;
};
constexpr GainScale GAIN_SCALES[] = {
    {1.0f / static_cast<float>(GAIN_FULL), static_cast<float>(GAIN_FULL)},            // BYTE
    {1.0f / static_cast<float>(FINE_GAIN_FULL), static_cast<float>(FINE_GAIN_FULL)},  // FINE
};
const GainScale& gain_scale(const MixerVoice& voice) {
    return GAIN_SCALES[voice.gain_unit == GAIN_UNIT_FINE ? GAIN_UNIT_FINE : GAIN_UNIT_BYTE];
}
constexpr float LEVEL_SCALE = 1.0f / static_cast<float>(RAMP_LEVEL_UNIT);  // ramp level -> gain
constexpr double WEIGHT_SCALE = 1.0 / 2147483648.0;                        // 2^-31
// Stands in for a zero step in the end computation only: about 256 / 44100 entries per frame.
constexpr uint32_t STALLED_STEP_FRACTION = 0x017C6F8C;
constexpr uint32_t FAR_DISTANCE = 1u << 24;  // distances from here on are never reached in a pass
constexpr int32_t PCM_MAX = 32767;
constexpr int32_t PCM_MIN = -32768;

// Positions and steps as one 32.32 number. Positions are handled modulo 2^64; a position below
// zero (a wrap a hair before entry 0) shows as a value with the top bit set.
uint64_t packed_position(const MixerVoice& voice) {
    return (uint64_t{static_cast<uint32_t>(voice.position)} << 32) | voice.position_fraction;
}

void store_position(MixerVoice& voice, uint64_t position) {
    voice.position = static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
    voice.position_fraction = static_cast<uint32_t>(position);
}

uint64_t packed_step(const MixerVoice& voice) {
    return (uint64_t{voice.increment} << 32) | voice.increment_fraction;
}

int64_t as_signed(uint64_t value) { return static_cast<int64_t>(value); }

struct PassEnd {
    int frames;        // frames this pass may mix
    bool reaches_end;  // the pass ends on the loop or sample end
};

// Frames until the voice passes its end point: the frames whose positions still lie before the
// end going forward, or at or after the loop start going backward, counted exactly in 32.32 as
// advance() moves them (frame 0 at the position, frame 1 at (position & ~1) + delta, every later
// frame delta & ~1 further). An end that is not passed within `remaining` frames is not reached
// in this pass. A voice whose step is zero stands still; for it a stand-in step decides when the
// loop is applied, as 24.24 distance over 8.24 step rounded up.
PassEnd frames_to_end(const MixerVoice& voice, const Sample& sample, int remaining) {
    const PassEnd not_reached{remaining, false};
    const uint32_t loop_end = sample.loop_start + sample.loop_length;
    const int64_t position = as_signed(packed_position(voice));
    const bool forward = voice.direction == DIRECTION_FORWARD;
    if (voice.increment == 0 && voice.increment_fraction == 0) {
        uint64_t distance;
        if (forward) {
            const uint32_t end_point =
                voice.position > static_cast<int32_t>(loop_end) ? sample.length : loop_end;
            distance = (uint64_t{end_point} << 32) - static_cast<uint64_t>(position);
        } else {
            distance = static_cast<uint64_t>(position) - (uint64_t{sample.loop_start} << 32);
        }
        if (static_cast<uint32_t>(distance >> 32) >= FAR_DISTANCE) return not_reached;
        const uint64_t quotient =
            ((distance >> 8) + (STALLED_STEP_FRACTION >> 8) - 1) / (STALLED_STEP_FRACTION >> 8);
        if (quotient > static_cast<uint64_t>(remaining)) return not_reached;
        return {static_cast<int>(quotient), true};
    }

    // Loop ends lie below 2^32 entries and steps are nonzero; `first` is frame 1's position and
    // `stride` the distance of each later frame, as a magnitude.
    const uint64_t step = packed_step(voice);
    uint64_t frames;
    if (forward) {
        const uint32_t end_point =
            voice.position > static_cast<int32_t>(loop_end) ? sample.length : loop_end;
        const auto end = static_cast<int64_t>(uint64_t{end_point} << 32);
        const uint64_t stride = step & ~uint64_t{1};
        if (position >= end) {
            frames = 0;
        } else {
            const uint64_t first = static_cast<uint64_t>(position & ~int64_t{1}) + step;
            const uint64_t gap = static_cast<uint64_t>(end) - first;  // as signed: end - first
            if (as_signed(gap) <= 0) {
                frames = 1;
            } else if (stride == 0) {
                return not_reached;
            } else {
                frames = 1 + (gap + stride - 1) / stride;  // the first frame k >= 1 at or past end
            }
        }
    } else {
        const auto start = static_cast<int64_t>(uint64_t{sample.loop_start} << 32);
        const uint64_t stride = step + (step & 1);  // (-step) & ~1, negated
        if (position < start) {
            frames = 0;
        } else {
            const uint64_t first = static_cast<uint64_t>(position & ~int64_t{1}) - step;
            const uint64_t gap = first - static_cast<uint64_t>(start);  // as signed: first - start
            frames =
                as_signed(gap) < 0 ? 1 : 2 + gap / stride;  // the first frame k >= 1 before start
        }
    }
    if (frames > static_cast<uint64_t>(remaining)) return not_reached;
    return {static_cast<int>(frames), true};
}

// Linear interpolation between data[i] and data[i + 1] with weight (fraction >> 1) * 2^-31.
inline double interpolate(const int16_t* data, uint64_t position) {
    const auto index = static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
    const double s0 = data[index];
    const double s1 = data[index + 1];
    const double weight = static_cast<double>(static_cast<uint32_t>(position) >> 1) * WEIGHT_SCALE;
    return s0 + (s1 - s0) * weight;
}

// One step: the fraction's lowest bit is cleared, then the signed step is added (modulo 2^64).
inline uint64_t advance(uint64_t position, uint64_t delta) {
    return (position & ~uint64_t{1}) + delta;
}

inline void add_to(float& out, double product) {
    out = static_cast<float>(static_cast<double>(out) + product);
}

// Adds one frame's value times the two factors to the planes' floats at index i.
inline void add_frame(float* left_out, float* right_out, int i, double value, float left,
                      float right) {
    add_to(left_out[i], value * static_cast<double>(left));
    add_to(right_out[i], value * static_cast<double>(right));
}

// Constant gains, per frame: pairs of frames at the gains, then a last odd frame at the ramp
// levels.
uint64_t mix_steady_frames(const int16_t* data, uint64_t position, uint64_t delta, float* left_out,
                           float* right_out, int frames, float left, float right, float level_left,
                           float level_right) {
    for (int pair = frames / 2; pair > 0; --pair) {
        add_frame(left_out, right_out, 0, interpolate(data, position), left, right);
        position = advance(position, delta);
        add_frame(left_out, right_out, 1, interpolate(data, position), left, right);
        position = advance(position, delta);
        left_out += 2;
        right_out += 2;
    }
    if (frames & 1) {
        add_frame(left_out, right_out, 0, interpolate(data, position), level_left, level_right);
        position = advance(position, delta);
    }
    return position;
}

// The position after `frames` steps (frames >= 1) without mixing. Each step clears the lowest
// fraction bit and adds delta, so from the first step on the low bit is delta's own and every
// further step adds delta with that bit cleared: p_n = (p_0 & ~1) + delta + (n - 1) (delta & ~1).
uint64_t skip_frames(uint64_t position, uint64_t delta, int frames) {
    return advance(position, delta) + static_cast<uint64_t>(frames - 1) * (delta & ~uint64_t{1});
}

// Ramping gains, per frame: every frame at the current levels, which then move by their steps.
uint64_t mix_ramp_frames(const int16_t* data, uint64_t position, uint64_t delta, float* left_out,
                         float* right_out, int frames, float& level_left, float& level_right,
                         float step_left, float step_right) {
    for (int i = 0; i < frames; ++i) {
        add_frame(left_out, right_out, i, interpolate(data, position), level_left, level_right);
        position = advance(position, delta);
        level_left += step_left;
        level_right += step_right;
    }
    return position;
}

// The two loops on the chosen path. The AVX2 path mixes whole quads of frames and leaves the rest
// (at most three frames, of the same parity) to the per-frame loop, which also mixes the odd frame
// at the levels.
uint64_t mix_steady([[maybe_unused]] MixerPath path, const int16_t* data, uint64_t position,
                    uint64_t delta, float* left_out, float* right_out, int frames, float left,
                    float right, float level_left, float level_right) {
#if ZORAMEL_MIXER_AVX2
    if (path == MixerPath::avx2) {
        const int quads = frames / AVX2_FRAMES;
        position = mix_steady_avx2(data, position, delta, left_out, right_out, quads, left, right);
        left_out += AVX2_FRAMES * quads;
        right_out += AVX2_FRAMES * quads;
        frames -= AVX2_FRAMES * quads;
    }
#endif
    return mix_steady_frames(data, position, delta, left_out, right_out, frames, left, right,
                             level_left, level_right);
}

uint64_t mix_ramp([[maybe_unused]] MixerPath path, const int16_t* data, uint64_t position,
                  uint64_t delta, float* left_out, float* right_out, int frames, float& level_left,
                  float& level_right, float step_left, float step_right) {
#if ZORAMEL_MIXER_AVX2
    if (path == MixerPath::avx2) {
        const int quads = frames / AVX2_FRAMES;
        position = mix_ramp_avx2(data, position, delta, left_out, right_out, quads, level_left,
                                 level_right, step_left, step_right);
        left_out += AVX2_FRAMES * quads;
        right_out += AVX2_FRAMES * quads;
        frames -= AVX2_FRAMES * quads;
    }
#endif
    return mix_ramp_frames(data, position, delta, left_out, right_out, frames, level_left,
                           level_right, step_left, step_right);
}

struct Ramp {
    int frames = 0;  // 0: no ramp in this pass
    float step_left = 0.0f;
    float step_right = 0.0f;
};

// The change of a gain per frame over a ramp of `ramp_frames` frames: gap * gain_factor / frames,
// with 1 / frames in single precision.
float ramp_step(int32_t gap, float gain_factor, int ramp_frames) {
    return static_cast<float>(gap) * gain_factor * (1.0f / static_cast<float>(ramp_frames));
}

// No ramp in progress: the levels are exactly the gains.
void end_ramp(MixerVoice& voice) {
    voice.ramp_remaining = 0;
    voice.ramp_step_left = 0.0f;
    voice.ramp_step_right = 0.0f;
    voice.ramp_level_left = voice.left_gain * RAMP_LEVEL_UNIT;
    voice.ramp_level_right = voice.right_gain * RAMP_LEVEL_UNIT;
}

// Continues the ramp in progress while the gains still equal its targets. Otherwise a new ramp
// heads for the gains from the levels reached, whatever ramp ran before: a side whose gain
// differs from its level's whole part steps by the difference over the ramp's frames, a side
// without a difference holds its level. When neither side differs there is no ramp, and one in
// progress ends here, at the gains.
Ramp set_up_ramp(MixerVoice& voice, int ramp_frames) {
    // A note that starts unramped takes its gains at its first frame, as the Amiga's Paula does;
    // only later changes of gain ramp.
    if (voice.starts_at_level != 0) {
        voice.starts_at_level = 0;
        end_ramp(voice);
        return {};
    }
    if (voice.ramp_remaining != 0 && voice.left_gain == voice.ramp_target_left &&
        voice.right_gain == voice.ramp_target_right) {
        return {voice.ramp_remaining, voice.ramp_step_left, voice.ramp_step_right};
    }
    voice.ramp_target_left = voice.left_gain;
    voice.ramp_target_right = voice.right_gain;
    const int32_t left_gap = voice.left_gain - voice.ramp_level_left / RAMP_LEVEL_UNIT;
    const int32_t right_gap = voice.right_gain - voice.ramp_level_right / RAMP_LEVEL_UNIT;
    if (left_gap == 0 && right_gap == 0) {
        end_ramp(voice);
        return {};
    }
    voice.ramp_remaining = ramp_frames;
    const float factor = gain_scale(voice).factor;
    voice.ramp_step_left = ramp_step(left_gap, factor, ramp_frames);
    voice.ramp_step_right = ramp_step(right_gap, factor, ramp_frames);
    return {ramp_frames, voice.ramp_step_left, voice.ramp_step_right};
}

// After a pass at ramping gains: the levels reached, rounded to 1/65280 of full gain, and at the
// ramp's end exactly the gains.
void finish_ramp_pass(MixerVoice& voice, const Ramp& ramp, int frames, float level_left,
                      float level_right) {
    const float full = gain_scale(voice).full;
    constexpr auto unit = static_cast<float>(RAMP_LEVEL_UNIT);
    voice.ramp_level_left = static_cast<int32_t>(std::lrint(level_left * full * unit));
    voice.ramp_level_right = static_cast<int32_t>(std::lrint(level_right * full * unit));
    voice.ramp_remaining = ramp.frames - frames;
    if (voice.ramp_remaining == 0) end_ramp(voice);
}

// Rounding in the end computation can leave a wrapped position a hair before entry 0 (integer part
// -1); entry -1 does not exist, and the interpolation weight on it would be below 2^-24, so such a
// position is taken as 0.
uint64_t clamp_below_zero(uint64_t position) { return as_signed(position) < 0 ? 0 : position; }

uint64_t wrap_forward_loop(uint64_t position, const Sample& sample) {
    const uint64_t length = uint64_t{sample.loop_length} << 32;
    const int64_t end = as_signed((uint64_t{sample.loop_start} + sample.loop_length) << 32);
    position -= length;
    while (as_signed(position) >= end) position -= length;
    return clamp_below_zero(position);
}

// Ping-pong reflection: at the start p' = 2 * start - p - 2^-32 (then forward), at the end
// p' = 2 * end - p - 2^-32 (then backward). A reflection that overshoots the other end reflects
// there too; only steps longer than the loop need more than two, and those are repeated until the
// position lies in the loop.
uint64_t reflect_ping_pong(uint64_t position, const Sample& sample, int32_t& direction) {
    const int64_t start = as_signed(uint64_t{sample.loop_start} << 32);
    const int64_t end = as_signed((uint64_t{sample.loop_start} + sample.loop_length) << 32);
    int64_t p = as_signed(position);
    // A voice that stands still (step 0) reaches its end only by the stand-in count: it turns
    // where it is, since a reflection of a position inside the loop would land outside it.
    if (direction == DIRECTION_FORWARD ? p < end : p >= start) {
        direction = direction == DIRECTION_FORWARD ? DIRECTION_BACKWARD : DIRECTION_FORWARD;
        return position;
    }
    bool at_start = direction != DIRECTION_FORWARD;
    for (;;) {
        if (at_start) {
            p = 2 * start - p - 1;
            direction = DIRECTION_FORWARD;
            if (p < end) break;
        } else {
            p = 2 * end - p - 1;
            direction = DIRECTION_BACKWARD;
            if (p >= start) break;
        }
        at_start = !at_start;
    }
    return clamp_below_zero(static_cast<uint64_t>(p));
}

void stop_voice(MixerVoice& voice) {
    voice.sample = nullptr;
    voice.position = 0;
    voice.position_fraction = 0;
}

// ProTracker's sample swap (MixerVoice::next_sample): at the end of the sample or of its loop the
// voice goes on with the next sample's loop, from its start plus what it ran past the end; a
// next sample without loop stops it. False when the voice has stopped.
bool swap_sample(MixerVoice& voice, const Sample& sample, uint64_t position) {
    const Sample& next = *voice.next_sample;
    voice.next_sample = nullptr;
    const bool loops = sample.loop_length != 0 && (sample.loop_mode & LOOP_FORWARD);
    const uint64_t end = uint64_t{loops ? sample.loop_start + sample.loop_length : sample.length}
                         << 32;
    if (next.loop_length == 0 || (next.loop_mode & (LOOP_FORWARD | LOOP_PINGPONG)) == 0) {
        stop_voice(voice);
        return false;
    }
    const uint64_t past = as_signed(position - end) > 0 ? position - end : 0;
    voice.sample = &next;
    voice.direction = DIRECTION_FORWARD;
    uint64_t moved = (uint64_t{next.loop_start} << 32) + past;
    const uint64_t next_end = (uint64_t{next.loop_start} + next.loop_length) << 32;
    if (moved >= next_end) moved = wrap_forward_loop(moved, next);
    store_position(voice, moved);
    return true;
}

// Applies the loop at the end of a pass; false when the voice has stopped.
bool apply_end(MixerVoice& voice, const Sample& sample, uint64_t position) {
    if (voice.next_sample != nullptr) return swap_sample(voice, sample, position);
    // A loop of length 0 cannot be wrapped or reflected; it ends like a sample without loop.
    const bool loops = sample.loop_length != 0;
    if (loops && (sample.loop_mode & LOOP_FORWARD)) {
        store_position(voice, wrap_forward_loop(position, sample));
        return true;
    }
    if (loops && (sample.loop_mode & LOOP_PINGPONG)) {
        store_position(voice, reflect_ping_pong(position, sample, voice.direction));
        return true;
    }
    stop_voice(voice);
    return false;
}

// The interpolations other than linear (nearest, cubic, sinc) read entries around the position
// through a kernel: nearest reads one of the two entries around it, the tap tables read `taps`
// entries from index - before on.
struct Kernel {
    const TapTable* table;  // null: nearest
    int32_t before;         // entries read left of the index
    int32_t taps;           // entries read from index - before on
};

Kernel kernel_for(Interpolation interpolation, uint64_t step) {
    if (interpolation == Interpolation::nearest) return {nullptr, 0, 2};
    const TapTable& table =
        interpolation == Interpolation::cubic ? cubic_table() : sinc_table(step);
    return {&table, taps_before(table.taps), table.taps};
}

// The entries a pass may read as stored, and what the voice hears outside them: nothing before
// the sample and after its end; past a loop's end (and, once inside the loop, before its start)
// the loop goes on, wrapped or mirrored as it plays.
enum class Beyond { silence, loop_after, loop_around };
struct TapSpan {
    int64_t low;   // first entry read as stored
    int64_t high;  // one past the last
    Beyond beyond;
};

TapSpan tap_span(const Sample& sample, int64_t index) {
    const bool loops =
        sample.loop_length != 0 && (sample.loop_mode & (LOOP_FORWARD | LOOP_PINGPONG)) != 0;
    const int64_t loop_start = sample.loop_start;
    const int64_t loop_end = loop_start + sample.loop_length;
    if (!loops || index >= loop_end) return {0, sample.length, Beyond::silence};
    if (index >= loop_start) return {loop_start, loop_end, Beyond::loop_around};
    return {0, loop_end, Beyond::loop_after};
}

// Entry i as the voice hears it (i outside the span's stored entries).
int16_t heard_entry(const Sample& sample, const TapSpan& span, int64_t i) {
    if (i >= span.low && i < span.high) return sample.data[static_cast<size_t>(i)];
    if (span.beyond == Beyond::silence || (span.beyond == Beyond::loop_after && i < 0)) return 0;
    const int64_t start = sample.loop_start;
    const int64_t length = sample.loop_length;
    if (sample.loop_mode & LOOP_FORWARD) {
        return sample.data[static_cast<size_t>(start + (((i - start) % length) + length) % length)];
    }
    // Ping-pong: a period of 2 x length, the second half the first one mirrored.
    const int64_t r = (((i - start) % (2 * length)) + 2 * length) % (2 * length);
    return sample.data[static_cast<size_t>(start + (r < length ? r : 2 * length - 1 - r))];
}

inline int64_t index_of(uint64_t position) {
    return static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
}

// The value at a position whose entries all lie in the span, read from the sample data.
inline float direct_value(const Kernel& kernel, const int16_t* data, uint64_t position) {
    const int64_t index = index_of(position);
    const auto fraction = static_cast<uint32_t>(position);
    if (kernel.table == nullptr) return data[index + (fraction >> 31)];
    const TapTable& table = *kernel.table;
    return tap_sum(data + index - kernel.before,
                   table.rows + static_cast<size_t>(fraction >> table.phase_shift) * table.taps,
                   table.taps);
}

// The same value near the span's edges, with the entries as the voice hears them.
float edge_value(const Kernel& kernel, const Sample& sample, const TapSpan& span,
                 uint64_t position) {
    int16_t entries[MAX_INTERPOLATION_TAPS];
    const int64_t first = index_of(position) - kernel.before;
    for (int32_t k = 0; k < kernel.taps; ++k) entries[k] = heard_entry(sample, span, first + k);
    return direct_value(kernel, entries + kernel.before, position & 0xFFFFFFFFu);
}

inline bool reads_stored(const Kernel& kernel, const TapSpan& span, uint64_t position) {
    const int64_t first = index_of(position) - kernel.before;
    return first >= span.low && first + kernel.taps <= span.high;
}

// How many of the next `limit` frames read only stored entries (0 when the first does not): the
// index moves one way through a pass, so those frames come first and the search halves.
int stored_run(const Kernel& kernel, const TapSpan& span, uint64_t position, uint64_t delta,
               int limit) {
    if (!reads_stored(kernel, span, position)) return 0;
    int low = 1;  // frames known to read stored entries
    int high = limit;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (reads_stored(kernel, span, skip_frames(position, delta, middle - 1))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// Per frame, with stored entries: each frame at the current levels, which then move by their
// steps (steps of 0 hold constant gains).
uint64_t mix_stored_frames(const Kernel& kernel, const int16_t* data, uint64_t position,
                           uint64_t delta, float* left_out, float* right_out, int frames,
                           float& level_left, float& level_right, float step_left,
                           float step_right) {
    for (int i = 0; i < frames; ++i) {
        add_frame(left_out, right_out, i, direct_value(kernel, data, position), level_left,
                  level_right);
        position = advance(position, delta);
        level_left += step_left;
        level_right += step_right;
    }
    return position;
}

// A run of frames with stored entries on the chosen path: whole quads through the AVX2 loop of
// the tap tables, the rest frame by frame.
uint64_t mix_stored([[maybe_unused]] MixerPath path, const Kernel& kernel, const int16_t* data,
                    uint64_t position, uint64_t delta, float* left_out, float* right_out,
                    int frames, float& level_left, float& level_right, float step_left,
                    float step_right) {
#if ZORAMEL_MIXER_AVX2
    if (path == MixerPath::avx2 && kernel.table != nullptr) {
        const int quads = frames / AVX2_FRAMES;
        const TapTable& table = *kernel.table;
        position = mix_taps_avx2(data, table.rows, table.taps, table.phase_shift, position, delta,
                                 left_out, right_out, quads, level_left, level_right, step_left,
                                 step_right);
        left_out += AVX2_FRAMES * quads;
        right_out += AVX2_FRAMES * quads;
        frames -= AVX2_FRAMES * quads;
    }
#endif
    return mix_stored_frames(kernel, data, position, delta, left_out, right_out, frames, level_left,
                             level_right, step_left, step_right);
}

// One pass of a tap interpolation: runs of frames with stored entries, and frame by frame the
// frames near the span's edges.
uint64_t mix_tap_pass(MixerPath path, const Kernel& kernel, const Sample& sample, uint64_t position,
                      uint64_t delta, float* left_out, float* right_out, int frames,
                      float& level_left, float& level_right, float step_left, float step_right) {
    const TapSpan span = tap_span(sample, index_of(position));
    const int16_t* data = sample.data.data();
    int done = 0;
    while (done < frames) {
        const int run = stored_run(kernel, span, position, delta, frames - done);
        if (run > 0) {
            position =
                mix_stored(path, kernel, data, position, delta, left_out + done, right_out + done,
                           run, level_left, level_right, step_left, step_right);
            done += run;
            continue;
        }
        add_frame(left_out, right_out, done, edge_value(kernel, sample, span, position), level_left,
                  level_right);
        position = advance(position, delta);
        level_left += step_left;
        level_right += step_right;
        ++done;
    }
    return position;
}

// The value a voice with fades_at_end leaves in the mix when its sample ends, in output units:
// what its last frame added (the interpolated value at the levels reached).
struct EndTail {
    float left = 0.0f;
    float right = 0.0f;
};

// Each frame of a tail holds 255/256 of the frame before (a time constant of 256 frames, 5.8 ms
// at 44100 Hz), so that a sample that ends away from zero steps to silence without a click; below
// a thousandth of a 16-bit step it is dropped.
constexpr float END_TAIL_DECAY = 255.0f / 256.0f;
constexpr float END_TAIL_FLOOR = 1.0f / 1024.0f;

// Adds `frames` frames of the tail to the planes and leaves it decayed by as many.
void add_end_tail(EndTail& tail, float* left_out, float* right_out, int frames) {
    for (int i = 0; i < frames; ++i) {
        tail.left *= END_TAIL_DECAY;
        tail.right *= END_TAIL_DECAY;
        left_out[i] += tail.left;
        right_out[i] += tail.right;
    }
    if (std::fabs(tail.left) < END_TAIL_FLOOR && std::fabs(tail.right) < END_TAIL_FLOOR) {
        tail = EndTail{};
    }
}

// Mixes `remaining` frames of the voice into the planes. When the voice's sample ends within
// them, returns the frames mixed before that and, with fades_at_end, the value it leaves in
// `tail`; otherwise returns `remaining`.
int mix_voice(MixerPath path, Interpolation interpolation, MixerVoice& voice, float* left_out,
              float* right_out, int remaining, int ramp_frames, EndTail& tail) {
    int mixed = 0;
    while (remaining > 0) {
        const Sample& sample = *voice.sample;
        const PassEnd end = frames_to_end(voice, sample, remaining);
        int frames = end.frames;
        bool reaches_end = end.reaches_end;

        const Ramp ramp = set_up_ramp(voice, ramp_frames);
        if (ramp.frames > 0 && frames > ramp.frames) {
            frames = ramp.frames;
            reaches_end = false;  // cut short by the ramp's end
        }

        const float factor = gain_scale(voice).factor;
        const float left = static_cast<float>(voice.left_gain) * factor;
        const float right = static_cast<float>(voice.right_gain) * factor;
        float level_left = static_cast<float>(voice.ramp_level_left) * LEVEL_SCALE * factor;
        float level_right = static_cast<float>(voice.ramp_level_right) * LEVEL_SCALE * factor;

        const uint64_t step = packed_step(voice);
        const uint64_t delta = voice.direction == DIRECTION_FORWARD ? step : uint64_t{0} - step;
        const int16_t* data = sample.data.data();
        uint64_t position = packed_position(voice);
        const bool silent = voice.left_gain == 0 && voice.right_gain == 0 &&
                            voice.ramp_level_left == 0 && voice.ramp_level_right == 0;
        if (interpolation != Interpolation::linear && (ramp.frames > 0 || !silent)) {
            // Constant gains are a ramp whose steps are 0, from levels equal to the gains.
            const bool ramping = ramp.frames > 0;
            float from_left = ramping ? level_left : left;
            float from_right = ramping ? level_right : right;
            position = mix_tap_pass(path, kernel_for(interpolation, step), sample, position, delta,
                                    left_out, right_out, frames, from_left, from_right,
                                    ramp.step_left, ramp.step_right);
            if (ramping) finish_ramp_pass(voice, ramp, frames, from_left, from_right);
        } else if (ramp.frames > 0) {
            position = mix_ramp(path, data, position, delta, left_out, right_out, frames,
                                level_left, level_right, ramp.step_left, ramp.step_right);
            finish_ramp_pass(voice, ramp, frames, level_left, level_right);
        } else if (silent) {
            // A silent voice (a faded-out note on a looped sample, typically) would add only
            // zeros: it just moves on.
            if (frames > 0) position = skip_frames(position, delta, frames);
        } else {
            position = mix_steady(path, data, position, delta, left_out, right_out, frames, left,
                                  right, level_left, level_right);
        }
        store_position(voice, position);
        left_out += frames;
        right_out += frames;
        remaining -= frames;
        mixed += frames;

        if (reaches_end && !apply_end(voice, sample, position)) {
            if (voice.fades_at_end != 0 && frames > 0) {
                // What the last frame added (read at position - delta: a sample without loop
                // plays forward).
                const float last =
                    static_cast<float>(interpolate(data, clamp_below_zero(position - delta)));
                tail.left = last * static_cast<float>(voice.ramp_level_left) * LEVEL_SCALE * factor;
                tail.right =
                    last * static_cast<float>(voice.ramp_level_right) * LEVEL_SCALE * factor;
            }
            return mixed;
        }
    }
    return mixed;
}

// The voices are mixed into a left and a right plane, so that neighbouring frames of one side are
// neighbouring floats; the planes hold more than a block of the streaming thread (884 frames), and
// a longer count is mixed window by window, as consecutive calls would mix it.
constexpr int PLANE_FRAMES = 2048;

// Mixes frames <= PLANE_FRAMES frames of every mixed voice into the interleaved buffer.
void mix_window(MixerPath path, Interpolation interpolation, MixerVoice* voices, float* buffer,
                int frames, int ramp_frames) {
    alignas(32) float left[PLANE_FRAMES];
    alignas(32) float right[PLANE_FRAMES];
    for (int i = 0; i < frames; ++i) {
        left[i] = buffer[2 * i];
        right[i] = buffer[2 * i + 1];
    }
    for (int v = 0; v < MIXED_VOICES; ++v) {
        MixerVoice& voice = voices[v];
        // A tail left by an earlier sample end fades on under whatever the voice plays now.
        if (voice.end_tail_left != 0.0f || voice.end_tail_right != 0.0f) {
            EndTail earlier{voice.end_tail_left, voice.end_tail_right};
            add_end_tail(earlier, left, right, frames);
            voice.end_tail_left = earlier.left;
            voice.end_tail_right = earlier.right;
        }
        if (voice.sample == nullptr) continue;
        EndTail tail;
        const int mixed =
            mix_voice(path, interpolation, voice, left, right, frames, ramp_frames, tail);
        if (tail.left != 0.0f || tail.right != 0.0f) {
            add_end_tail(tail, left + mixed, right + mixed, frames - mixed);
            voice.end_tail_left += tail.left;
            voice.end_tail_right += tail.right;
        }
    }
    for (int i = 0; i < frames; ++i) {
        buffer[2 * i] = left[i];
        buffer[2 * i + 1] = right[i];
    }
}

bool cpu_runs(MixerPath path) {
    switch (path) {
    case MixerPath::automatic:
    case MixerPath::scalar: return true;
    case MixerPath::avx2:
#if ZORAMEL_MIXER_AVX2
        return cpu_has_avx2();
#else
        return false;
#endif
    }
    return false;
}

// Set before playback and read by the streaming thread at each mix_voices call.
std::atomic<MixerPath> chosen_path{MixerPath::automatic};

}  // namespace

bool set_mixer_path(MixerPath path) {
    if (!cpu_runs(path)) return false;
    chosen_path.store(path, std::memory_order_relaxed);
    return true;
}

MixerPath mixer_path() {
    const MixerPath path = chosen_path.load(std::memory_order_relaxed);
    if (path != MixerPath::automatic) return path;
    return cpu_runs(MixerPath::avx2) ? MixerPath::avx2 : MixerPath::scalar;
}

void mix_voices(MixerVoice* voices, float* buffer, int frames, int ramp_frames,
                Interpolation interpolation) {
    const MixerPath path = mixer_path();
    for (int done = 0; done < frames; done += PLANE_FRAMES) {
        mix_window(path, interpolation, voices, buffer + 2 * done,
                   std::min(PLANE_FRAMES, frames - done), ramp_frames);
    }
}

bool scale_values(float* out, const float* in, int count, float gain, float threshold) {
    int i = 0;
    bool beyond = false;
#if defined(__SSE2__)
    // Four values at a time; the magnitude is the value with its sign bit cleared.
    const __m128 scale = _mm_set1_ps(gain);
    const __m128 limit = _mm_set1_ps(threshold);
    const __m128 magnitude_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 over = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4) {
        const __m128 value = _mm_mul_ps(_mm_loadu_ps(in + i), scale);
        _mm_storeu_ps(out + i, value);
        over = _mm_or_ps(over, _mm_cmpgt_ps(_mm_and_ps(value, magnitude_mask), limit));
    }
    beyond = _mm_movemask_ps(over) != 0;
#endif
    for (; i < count; ++i) {
        out[i] = in[i] * gain;
        beyond |= std::fabs(out[i]) > threshold;
    }
    return beyond;
}

void convert_to_pcm16(int16_t* destination, const float* source, int frames) {
    if (frames <= 0 || destination == nullptr || source == nullptr) return;
    int i = 0;
#if defined(__SSE2__)
    // Eight values at a time: clamped in single precision, rounded by cvtps2dq in the current
    // rounding mode (to nearest, ties to even, as lrint) and packed to 16 bits. A NaN, which the
    // scalar path converts to 0, is zeroed first.
    const __m128 high = _mm_set1_ps(static_cast<float>(PCM_MAX));
    const __m128 low = _mm_set1_ps(static_cast<float>(PCM_MIN));
    const auto clamp = [&](__m128 value) {
        value = _mm_and_ps(value, _mm_cmpord_ps(value, value));
        return _mm_max_ps(_mm_min_ps(value, high), low);
    };
    for (; i + 8 <= 2 * frames; i += 8) {
        const __m128i first = _mm_cvtps_epi32(clamp(_mm_loadu_ps(source + i)));
        const __m128i second = _mm_cvtps_epi32(clamp(_mm_loadu_ps(source + i + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i),
                         _mm_packs_epi32(first, second));
    }
#endif
    for (; i < 2 * frames; ++i) {
        const float value = source[i];
        int32_t sample;
        if (value >= static_cast<float>(PCM_MAX)) {
            sample = PCM_MAX;
        } else if (value <= static_cast<float>(PCM_MIN)) {
            sample = PCM_MIN;
        } else {
            sample = static_cast<int32_t>(std::lrint(value));  // ties to even
        }
        destination[i] = static_cast<int16_t>(sample);
    }
}
