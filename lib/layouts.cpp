// SPDX-License-Identifier: MIT
// The render calls' other layouts: planar stereo and mono, in 16 bits and in floats. Each takes
// the interleaved float frames in chunks on the stack, so that its values are exactly the
// interleaved calls' (16-bit values: the same floats back in 16-bit units, which is exact, then
// the same rounding and clipping), and allocates nothing.
#include <algorithm>
#include <cstdint>
#include <string>

#include "audio/mixer.h"
#include "lib/errors.h"

namespace {

constexpr size_t CHUNK_FRAMES = 256;
constexpr float PCM_UNITS = 32768.0f;  // full scale 1 in 16-bit units

// Renders up to `count` frames chunk by chunk and hands each to `put`(first frame, interleaved
// float frames, frames) until the song ends. *rendered: the frames handed over.
// `missing`: the name of an output pointer that is NULL, or null when none is.
template <class Put>
zoramel_status render_chunks(const char* call, zoramel_player* player, const char* missing,
                             size_t count, size_t* rendered, Put put) {
    if (player == nullptr) return fail_null(call, "player");
    if (rendered == nullptr) return fail_null(call, "rendered");
    if (count > ZORAMEL_MAX_RENDER_FRAMES) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": " + std::to_string(count) +
                                                " frames at once (at most " +
                                                std::to_string(ZORAMEL_MAX_RENDER_FRAMES) + ")");
    }
    if (missing != nullptr && count > 0) return fail_null(call, missing);
    float chunk[2 * CHUNK_FRAMES];
    size_t done = 0;
    while (done < count) {
        const size_t wanted = std::min(CHUNK_FRAMES, count - done);
        size_t got = 0;
        const zoramel_status status = zoramel_player_render_float(player, chunk, wanted, &got);
        if (status != ZORAMEL_OK) return status;
        put(done, chunk, got);
        done += got;
        if (got < wanted) break;
    }
    *rendered = done;
    return ZORAMEL_OK;
}

// The chunk's full-scale floats in 16-bit units, rounded and clipped as the interleaved call
// does, as `values` interleaved 16-bit values.
void to_pcm16(int16_t* pcm, float* chunk, size_t values) {
    for (size_t i = 0; i < values; ++i) chunk[i] *= PCM_UNITS;
    convert_to_pcm16(pcm, chunk, static_cast<int>(values / 2));
    if (values % 2 != 0) {
        int16_t pair[2];
        const float last[2] = {chunk[values - 1], 0.0f};
        convert_to_pcm16(pair, last, 1);
        pcm[values - 1] = pair[0];
    }
}

// Left and right of each frame to their mean, in place: `frames` values.
void to_mono(float* chunk, size_t frames) {
    for (size_t i = 0; i < frames; ++i) chunk[i] = (chunk[2 * i] + chunk[2 * i + 1]) * 0.5f;
}

}  // namespace

extern "C" {

zoramel_status zoramel_player_render_planar_s16(zoramel_player* player, int16_t* left,
                                                int16_t* right, size_t count, size_t* rendered) {
    return render_chunks("zoramel_player_render_planar_s16", player,
                         left == nullptr    ? "left"
                         : right == nullptr ? "right"
                                            : nullptr,
                         count, rendered, [&](size_t at, float* chunk, size_t frames) {
                             int16_t pcm[2 * CHUNK_FRAMES];
                             to_pcm16(pcm, chunk, 2 * frames);
                             for (size_t i = 0; i < frames; ++i) {
                                 left[at + i] = pcm[2 * i];
                                 right[at + i] = pcm[2 * i + 1];
                             }
                         });
}

zoramel_status zoramel_player_render_planar_float(zoramel_player* player, float* left, float* right,
                                                  size_t count, size_t* rendered) {
    return render_chunks("zoramel_player_render_planar_float", player,
                         left == nullptr    ? "left"
                         : right == nullptr ? "right"
                                            : nullptr,
                         count, rendered, [&](size_t at, float* chunk, size_t frames) {
                             for (size_t i = 0; i < frames; ++i) {
                                 left[at + i] = chunk[2 * i];
                                 right[at + i] = chunk[2 * i + 1];
                             }
                         });
}

zoramel_status zoramel_player_render_mono_s16(zoramel_player* player, int16_t* frames, size_t count,
                                              size_t* rendered) {
    return render_chunks("zoramel_player_render_mono_s16", player,
                         frames == nullptr ? "frames" : nullptr, count, rendered,
                         [&](size_t at, float* chunk, size_t n) {
                             to_mono(chunk, n);
                             to_pcm16(frames + at, chunk, n);
                         });
}

zoramel_status zoramel_player_render_mono_float(zoramel_player* player, float* frames, size_t count,
                                                size_t* rendered) {
    return render_chunks("zoramel_player_render_mono_float", player,
                         frames == nullptr ? "frames" : nullptr, count, rendered,
                         [&](size_t at, float* chunk, size_t n) {
                             to_mono(chunk, n);
                             std::copy(chunk, chunk + n, frames + at);
                         });
}

}  // extern "C"
