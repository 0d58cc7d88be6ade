// SPDX-License-Identifier: MIT
#include "audio/song_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/mixer.h"
#include "song/song.h"

namespace {

constexpr float FLOAT_SCALE = 1.0f / 32768.0f;  // 16-bit units to full scale 1
// Frames scaled by the gain at a time, on the stack, before the 16-bit conversion.
constexpr int32_t GAIN_CHUNK_FRAMES = 256;

float* aligned_block(std::vector<float>& storage) {
    const auto address = reinterpret_cast<uintptr_t>(storage.data());
    const uintptr_t aligned = (address + BLOCK_ALIGNMENT - 1) & ~uintptr_t{BLOCK_ALIGNMENT - 1};
    return storage.data() + (aligned - address) / sizeof(float);
}

// After each tick of a block's mix: its mark, and the song's end. A return begins the song's next
// pass, so that order_returns counts the passes and the next return ends that pass.
bool mark_tick(void* context, int32_t frame, bool returned) {
    SongRenderer& renderer = *static_cast<SongRenderer*>(context);
    PlayerState& state = renderer.state;
    if (returned) begin_next_pass(state);
    // The tick just run; the play state already names the one after it.
    const int32_t ran = renderer.tick_to_run;
    renderer.tick_to_run = state.tick;
    // One tick takes at least one frame, so a block has room for all of its ticks.
    if (renderer.marks.size() < renderer.marks.capacity()) {
        renderer.marks.push_back({frame, state.order, state.row, state.order_returns, returned, ran,
                                  state.speed, state.bpm});
    }
    return ends_song(renderer.passes, returned, state.order_returns);
}

// Stereo separation of `frames` interleaved frames: mid kept, side times percent / 100. At 100 %
// the frames stay as they are.
void separate_stereo(float* frames, int32_t count, int32_t percent) {
    if (percent == 100) return;
    const float side_scale = static_cast<float>(percent) / 100.0f;
    for (int32_t i = 0; i < count; ++i) {
        const float left = frames[2 * i];
        const float right = frames[2 * i + 1];
        const float mid = (left + right) * 0.5f;
        const float side = (left - right) * 0.5f * side_scale;
        frames[2 * i] = mid + side;
        frames[2 * i + 1] = mid - side;
    }
}

// The largest magnitude among the sample's entries first..last (clipped to its length).
int32_t sample_peak(const Sample& sample, int64_t first, int64_t last) {
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, static_cast<int64_t>(sample.length) - 1);
    int32_t peak = 0;
    for (int64_t i = first; i <= last; ++i) {
        peak = std::max(peak, std::abs(int32_t{sample.data[static_cast<size_t>(i)]}));
    }
    return peak;
}

// Each channel's peak in the block just mixed: the sample entries its voices passed over (all of
// the sample's when a voice started a note, turned or wrapped round its loop), times the larger
// gain the voice ends the block with.
void measure_levels(SongRenderer& renderer) {
    renderer.channel_peaks.fill(0.0f);
    for (int v = 0; v < MIXED_VOICES; ++v) {
        const MixerVoice& voice = renderer.state.voices[v];
        const SongRenderer::VoiceStart& start = renderer.voice_starts[static_cast<size_t>(v)];
        if (voice.sample == nullptr || voice.sample->length == 0) continue;
        const bool straight = voice.sample == start.sample &&
                              voice.direction == DIRECTION_FORWARD &&
                              voice.position >= start.position;
        const int32_t peak = straight ? sample_peak(*voice.sample, start.position, voice.position)
                                      : sample_peak(*voice.sample, 0,
                                                    static_cast<int64_t>(voice.sample->length) - 1);
        const float full = voice.gain_unit == GAIN_UNIT_FINE ? FINE_GAIN_FULL : GAIN_FULL;
        const float gain = static_cast<float>(std::max(voice.left_gain, voice.right_gain)) / full;
        float& channel = renderer.channel_peaks[static_cast<size_t>(v % MAX_CHANNELS)];
        channel = std::max(channel, static_cast<float>(peak) / 32768.0f * gain);
    }
}

// Mixes the next block: its frames, and the mark of each tick in it.
void mix_block(SongRenderer& renderer) {
    if (renderer.level_meters) {
        for (int v = 0; v < MIXED_VOICES; ++v) {
            const MixerVoice& voice = renderer.state.voices[v];
            renderer.voice_starts[static_cast<size_t>(v)] = {voice.sample, voice.position};
        }
    }
    std::fill(renderer.block, renderer.block + 2 * renderer.block_frames, 0.0f);
    // A mark the frames handed out did not reach lies at the end of the block before: the return
    // at which the song stopped, now played on from. It holds from the new block's start.
    const bool carry = renderer.next_mark < renderer.marks.size();
    const TickMark carried = carry ? renderer.marks[renderer.next_mark] : TickMark{};
    renderer.marks.clear();
    renderer.next_mark = 0;
    if (carry) {
        TickMark held = carried;
        held.frame = 0;
        held.returned = false;
        renderer.marks.push_back(held);
    }
    const SongMix mixed = mix_song_frames(
        *renderer.song, renderer.state, renderer.tick, renderer.block, renderer.block_frames,
        TickObserver{mark_tick, &renderer}, renderer.sound.interpolation);
    separate_stereo(renderer.block, mixed.frames, renderer.sound.stereo_percent);
    renderer.block_mixed = mixed.frames;
    renderer.block_end = mixed.frames;
    renderer.block_read = 0;
    renderer.song_over = mixed.stopped;
    if (mixed.stopped) renderer.end_frame = renderer.frames_rendered + mixed.frames;
    if (renderer.level_meters) measure_levels(renderer);
}

// The marks that the frames handed out so far have reached: the last of them is the position.
void follow_marks(SongRenderer& renderer) {
    while (renderer.next_mark < renderer.marks.size() &&
           renderer.marks[renderer.next_mark].frame < renderer.block_read) {
        renderer.current = renderer.marks[renderer.next_mark++];
    }
}

// Hands out `count` frames through `write`(destination frame, block frames, frames): the frames
// of the block in turn, mixing the next block whenever one is used up, up to the song's end.
template <class Write>
size_t render_frames(SongRenderer& renderer, size_t count, Write write) {
    size_t done = 0;
    while (done < count) {
        if (renderer.block_read == renderer.block_end) {
            if (renderer.song_over) break;
            mix_block(renderer);
            if (renderer.block_end == 0 && !renderer.song_over) break;  // a tick without frames
            continue;
        }
        const auto frames = static_cast<int32_t>(std::min<size_t>(
            count - done, static_cast<size_t>(renderer.block_end - renderer.block_read)));
        write(done, renderer.block + 2 * static_cast<size_t>(renderer.block_read), frames);
        renderer.block_read += frames;
        done += static_cast<size_t>(frames);
        renderer.frames_rendered += frames;
        follow_marks(renderer);
    }
    return done;
}

}  // namespace

bool renderer_open(SongRenderer& renderer, const Song& song, int mix_rate, std::string* error) {
    if (!playable_song(song, error)) return false;
    renderer.song = &song;
    renderer.state.mix_rate = mix_rate;
    reset_playback_state(song, renderer.state);
    if (!has_frames_per_tick(renderer.state, error)) {
        *error += " at " + std::to_string(mix_rate) + " Hz";
        return false;
    }
    renderer.block_frames = block_frames_at(mix_rate);
    renderer.block_storage.assign(
        2 * static_cast<size_t>(renderer.block_frames) + BLOCK_ALIGNMENT / sizeof(float), 0.0f);
    renderer.block = aligned_block(renderer.block_storage);
    renderer.marks.reserve(static_cast<size_t>(renderer.block_frames) + 1);
    renderer.scan.reset();
    renderer_restart(renderer, 0, 0);
    return true;
}

namespace {

// No block mixed or left to read, no marks pending: the state after a restart or a resume.
void clear_blocks(SongRenderer& renderer) {
    renderer.block_mixed = 0;
    renderer.block_end = 0;
    renderer.block_read = 0;
    renderer.song_over = false;
    renderer.marks.clear();
    renderer.next_mark = 0;
}

}  // namespace

void renderer_restart(SongRenderer& renderer, int order, int64_t time_base) {
    reset_playback_state(*renderer.song, renderer.state);
    start_at_order(*renderer.song, renderer.state, order);
    clear_blocks(renderer);
    renderer.current = TickMark{0, order, 0, 0, false, 0, renderer.state.speed, renderer.state.bpm};
    renderer.frames_rendered = 0;
    renderer.tick_to_run = 0;
    renderer.time_base = time_base;
    renderer.end_frame = -1;
}

SongScan renderer_scan(const SongRenderer& renderer, int budget_ms) {
    auto dry = std::make_unique<PlayerState>();
    dry->rules = renderer.state.rules;
    dry->mix_rate = renderer.state.mix_rate;
    const auto limit = static_cast<int64_t>(LONGEST_SONG_SECONDS * renderer.state.mix_rate);
    return scan_song(*renderer.song, *dry, limit, budget_ms);
}

void renderer_seek_order(SongRenderer& renderer, int order, int64_t now) {
    if (!renderer.scan) {
        renderer.scan = std::make_unique<SongScan>(renderer_scan(renderer, SCAN_BUDGET_MS));
    }
    const int64_t start = renderer.scan->order_start[static_cast<size_t>(order)];
    renderer_restart(renderer, order, start >= 0 ? start : now);
}

void renderer_set_passes(SongRenderer& renderer, int32_t passes) {
    renderer.passes = passes;
    // Plays on past an end the block stopped at, or that a smaller count put inside it.
    renderer.song_over = false;
    renderer.block_end = renderer.block_mixed;
    renderer.end_frame = -1;
    // A return that the block already holds, beyond the frames handed out, may end the song there.
    for (size_t k = renderer.next_mark; k < renderer.marks.size(); ++k) {
        const TickMark& mark = renderer.marks[k];
        if (mark.frame >= renderer.block_read && ends_song(passes, mark.returned, mark.loops)) {
            renderer.block_end = mark.frame;
            renderer.song_over = true;
            renderer.end_frame = renderer.frames_rendered + (mark.frame - renderer.block_read);
            break;
        }
    }
}

size_t render_s16(SongRenderer& renderer, int16_t* frames, size_t count) {
    const float gain = renderer.gain * renderer.sound.level;
    const bool limiter = renderer.sound.limiter;
    return render_frames(renderer, count, [&](size_t at, const float* mix, int32_t n) {
        int16_t* out = frames + 2 * at;
        if (gain == 1.0f && !limiter) {
            convert_to_pcm16(out, mix, n);
            return;
        }
        // The mix times the gain in single precision, limited, then rounded and clipped.
        float scaled[2 * GAIN_CHUNK_FRAMES];
        for (int32_t k = 0; k < n; k += GAIN_CHUNK_FRAMES) {
            const int32_t part = std::min(GAIN_CHUNK_FRAMES, n - k);
            const bool peaks = scale_values(scaled, mix + 2 * k, 2 * part, gain, LIMITER_THRESHOLD);
            if (limiter && peaks) soft_limit_all(scaled, 2 * part);
            convert_to_pcm16(out + 2 * k, scaled, part);
        }
    });
}

size_t render_float(SongRenderer& renderer, float* frames, size_t count) {
    const float gain = renderer.gain * renderer.sound.level;
    const float scale = gain * FLOAT_SCALE;
    const bool limiter = renderer.sound.limiter;
    return render_frames(renderer, count, [&](size_t at, const float* mix, int32_t n) {
        float* out = frames + 2 * at;
        if (limiter) {
            if (scale_values(out, mix, 2 * n, gain, LIMITER_THRESHOLD)) soft_limit_all(out, 2 * n);
            for (int32_t i = 0; i < 2 * n; ++i) out[i] *= FLOAT_SCALE;
            return;
        }
        for (int32_t i = 0; i < 2 * n; ++i) out[i] = mix[i] * scale;
    });
}

SoundSettings player_sound() {
    SoundSettings sound;
    sound.interpolation = Interpolation::sinc;
    sound.level = static_cast<float>(decibels_to_gain(PLAYER_LEVEL_DB));
    sound.limiter = true;
    return sound;
}

float soft_limit(float value) {
    const float magnitude = std::fabs(value);
    if (!(magnitude > LIMITER_THRESHOLD)) return value;  // NaN passes to the conversion's zero
    constexpr float headroom = LIMITER_CEILING - LIMITER_THRESHOLD;
    const float limited =
        LIMITER_THRESHOLD + headroom * std::tanh((magnitude - LIMITER_THRESHOLD) / headroom);
    return std::copysign(limited, value);
}

void soft_limit_all(float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) values[i] = soft_limit(values[i]);
}

RenderPosition renderer_position(const SongRenderer& renderer) {
    RenderPosition position;
    position.order = renderer.current.order;
    position.row = renderer.current.row;
    position.loops = renderer.current.loops;
    position.tick = renderer.current.tick;
    position.speed = renderer.current.speed;
    position.bpm = renderer.current.bpm;
    position.ended = renderer.song_over && renderer.block_read == renderer.block_end;
    position.frame = renderer.time_base + renderer.frames_rendered;
    position.clock_ms = renderer.state.time_ms;
    return position;
}

void renderer_seek_frame(SongRenderer& renderer, int64_t frame) {
    renderer_restart(renderer, 0, 0);
    renderer_skip(renderer, frame);
}

void renderer_skip(SongRenderer& renderer, int64_t frames) {
    const auto skip = [](size_t, const float*, int32_t) {};
    const int64_t until = renderer.frames_rendered + frames;
    while (renderer.frames_rendered < until) {
        const int64_t left = until - renderer.frames_rendered;
        const size_t part = static_cast<size_t>(std::min<int64_t>(left, renderer.block_frames));
        if (render_frames(renderer, part, skip) < part) break;  // the song's end
    }
}

bool renderer_take_snapshot(const SongRenderer& renderer, RendererSnapshot& snapshot) {
    if (renderer.block_read != renderer.block_end || renderer.song_over ||
        renderer.next_mark < renderer.marks.size()) {
        return false;
    }
    snapshot.state = renderer.state;
    snapshot.current = renderer.current;
    snapshot.tick_to_run = renderer.tick_to_run;
    snapshot.frames_rendered = renderer.frames_rendered;
    snapshot.time_base = renderer.time_base;
    return true;
}

void renderer_resume(SongRenderer& renderer, const RendererSnapshot& snapshot) {
    renderer.state = snapshot.state;
    clear_blocks(renderer);
    renderer.current = snapshot.current;
    renderer.tick_to_run = snapshot.tick_to_run;
    renderer.frames_rendered = snapshot.frames_rendered;
    renderer.time_base = snapshot.time_base;
    renderer.end_frame = -1;
}

void renderer_mute_channels(SongRenderer& renderer, uint32_t mask) {
    PlayerState& state = renderer.state;
    for (int c = 0; c < MAX_CHANNELS; ++c) {
        const bool muted = (mask >> c & 1u) != 0;
        if (state.channel_mix[c].muted == muted) continue;
        state.channel_mix[c].muted = muted;
        state.channel_mix_changed |= uint32_t{1} << c;
    }
}

namespace {

// Hands out, to no one, the frames up to the first tick of row `row` of order position `order`,
// and makes that tick the position. False at the song's end without it.
bool skip_to_row(SongRenderer& renderer, int order, int row) {
    const auto skip = [](size_t, const float*, int32_t) {};
    for (;;) {
        for (size_t k = renderer.next_mark; k < renderer.marks.size(); ++k) {
            const TickMark& mark = renderer.marks[k];
            if (mark.frame < renderer.block_read || mark.order != order || mark.row != row ||
                mark.tick != 0) {
                continue;
            }
            if (mark.frame >= renderer.block_end) return false;
            const int32_t ahead = mark.frame - renderer.block_read;
            if (ahead > 0) render_frames(renderer, static_cast<size_t>(ahead), skip);
            renderer.current = mark;
            renderer.next_mark = k + 1;
            return true;
        }
        // Nothing in the block: the rest of it, then the next.
        const int32_t rest = renderer.block_end - renderer.block_read;
        if (rest > 0) render_frames(renderer, static_cast<size_t>(rest), skip);
        if (renderer.song_over) return false;
        // The next block, none of its frames handed out yet.
        mix_block(renderer);
        if (renderer.block_end == 0 && !renderer.song_over) return false;  // a tick without frames
    }
}

}  // namespace

bool renderer_seek_row(SongRenderer& renderer, int order, int row) {
    const int32_t passes = renderer.passes;
    // The first pass only: a row it never plays is not found later either.
    renderer.passes = 1;
    renderer_restart(renderer, 0, 0);
    bool found = skip_to_row(renderer, order, row);
    if (!found) {
        renderer_seek_order(renderer, order, renderer_position(renderer).frame);
        found = skip_to_row(renderer, order, row);
        if (!found) renderer_seek_order(renderer, order, renderer.time_base);
    }
    renderer_set_passes(renderer, passes);
    return found;
}
