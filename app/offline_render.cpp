// SPDX-License-Identifier: MIT
// Offline output: the player's frames, batch by batch, into the sound writer.
#include "app/offline_render.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "app/console.h"
#include "app/sound_writer.h"
#include "audio/song_mix.h"
#include "player/voice.h"

namespace {

bool set_error(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// Frames rendered and written in one go: a quarter of the device's ring (about 88 KB), so the
// file sees few large writes.
constexpr int64_t WRITE_BATCH_FRAMES = 25 * int64_t{block_frames_at(MIX_RATE)};

// Renders batches until `frame_limit` frames are written or the song ends: 16-bit frames for a
// 16-bit file, float ones for the others.
template <typename Sample>
bool write_batches(const FrameSource& source, SoundWriter& writer, int64_t frame_limit,
                   const RenderProgress* progress, std::string* error) {
    std::vector<Sample> batch(2 * static_cast<size_t>(WRITE_BATCH_FRAMES));
    for (int64_t written = 0; written < frame_limit;) {
        if (console_interrupt_signal() != 0) return set_error(error, "interrupted");
        const auto wanted =
            static_cast<size_t>(std::min(WRITE_BATCH_FRAMES, frame_limit - written));
        size_t rendered = 0;
        bool got = false;
        if constexpr (std::is_same_v<Sample, int16_t>) {
            got = source.render(source.context, batch.data(), wanted, &rendered, error);
        } else {
            got = source.render_float(source.context, batch.data(), wanted, &rendered, error);
        }
        if (!got) return false;
        const auto frames = static_cast<int64_t>(rendered);
        if (frames > 0 && !sound_writer_write(writer, batch.data(), frames, error)) return false;
        written += frames;
        if (progress && progress->update) progress->update(progress->context, written);
        if (rendered < wanted) break;  // the song's end
    }
    return true;
}

}  // namespace

FrameSource player_frames(zoramel_player* player) {
    FrameSource source;
    source.render = [](void* context, int16_t* frames, size_t count, size_t* rendered,
                       std::string* error) {
        if (zoramel_player_render_s16(static_cast<zoramel_player*>(context), frames, count,
                                      rendered) == ZORAMEL_OK) {
            return true;
        }
        return set_error(error, zoramel_last_error());
    };
    source.render_float = [](void* context, float* frames, size_t count, size_t* rendered,
                             std::string* error) {
        if (zoramel_player_render_float(static_cast<zoramel_player*>(context), frames, count,
                                        rendered) == ZORAMEL_OK) {
            return true;
        }
        return set_error(error, zoramel_last_error());
    };
    source.context = player;
    return source;
}

FrameSource renderer_frames(SongRenderer& renderer) {
    FrameSource source;
    source.render = [](void* context, int16_t* frames, size_t count, size_t* rendered,
                       std::string*) {
        *rendered = render_s16(*static_cast<SongRenderer*>(context), frames, count);
        return true;
    };
    source.render_float = [](void* context, float* frames, size_t count, size_t* rendered,
                             std::string*) {
        *rendered = render_float(*static_cast<SongRenderer*>(context), frames, count);
        return true;
    };
    source.context = &renderer;
    return source;
}

bool render_to_file(zoramel_player* player, const RenderRequest& request, RenderResult* result,
                    std::string* error) {
    return render_to_file(player_frames(player), request, result, error);
}

bool render_to_file(const FrameSource& source, const RenderRequest& request, RenderResult* result,
                    std::string* error) {
    const bool stream = request.path == STANDARD_STREAM;
    std::string refusal;
    const SoundFormat format =
        stream ? with_samples(SOUND_WAV_PCM16, request.samples, &refusal)
               : render_format(request.path, request.frame_limit, request.samples, &refusal);
    if (format == SOUND_FORMAT_NONE) {
        return set_error(error, refusal.empty() ? unknown_format_message(request.path)
                                                : request.path + ": " + refusal);
    }
    if (stream && request.length_frames < 0) {
        return set_error(error, write_error("-", "the length of the render is unknown"));
    }
    SoundWriter writer;
    std::string reason;
    if (!sound_writer_open(writer, request.path, format, 2, request.length_frames, &reason,
                           request.rate)) {
        return set_error(error, reason);
    }
    bool ok =
        request.samples == SampleFormat::s16
            ? write_batches<int16_t>(source, writer, request.frame_limit, request.progress, error)
            : write_batches<float>(source, writer, request.frame_limit, request.progress, error);
    if (ok && console_interrupt_signal() != 0) ok = set_error(error, "interrupted");
    if (!ok) {
        sound_writer_discard(writer);
        return false;
    }
    const int64_t frames = writer.frames;
    if (!sound_writer_finish(writer, error)) return false;
    if (result) *result = {stream ? writer.frames : frames, writer.bytes, request.rate};
    return true;
}

bool render_to_file(zoramel_player* player, const std::string& path, int64_t frame_limit,
                    std::string* error) {
    RenderRequest request;
    request.path = path;
    request.frame_limit = frame_limit;
    return render_to_file(player, request, nullptr, error);
}
