// SPDX-License-Identifier: MIT
// Offline output: a player of the library (lib/zoramel.h) rendered as fast as the CPU allows and
// written to a sound file. The player mixes on the device ring's grid, so a render gives the
// frames that the device would have been given.
#pragma once

#include <cstdint>
#include <string>

#include "app/sample_format.h"
#include "audio/song_renderer.h"
#include "lib/zoramel.h"
#include "player/voice.h"

// Where an offline render takes its frames from: `render` hands out up to `count` frames
// (fewer only at the song's end) into `frames`, or returns false with a reason in *error.
// `render_float` does the same with floats at full scale 1 (the mix unclipped), for files of
// 24-bit or float samples.
struct FrameSource {
    bool (*render)(void* context, int16_t* frames, size_t count, size_t* rendered,
                   std::string* error) = nullptr;
    bool (*render_float)(void* context, float* frames, size_t count, size_t* rendered,
                         std::string* error) = nullptr;
    void* context = nullptr;
};
// The frames of a player of the library, and of the song renderer itself (the demo's render).
FrameSource player_frames(zoramel_player* player);
FrameSource renderer_frames(SongRenderer& renderer);

// Told the number of frames written so far after each batch, e.g. to draw a progress bar.
struct RenderProgress {
    void (*update)(void* context, int64_t frames_written) = nullptr;
    void* context = nullptr;
};

struct RenderRequest {
    std::string path;  // the sound file, or "-": a WAV stream on standard output
    // How long: `frame_limit` frames, or fewer when the player's song ends first (played once
    // through, zoramel_player_set_loop 0).
    int64_t frame_limit = 0;
    // The render's length when it is known before it starts (a dry run of the song): a stream's
    // header gives it, so a stream needs it. -1 when unknown.
    int64_t length_frames = -1;
    const RenderProgress* progress = nullptr;
    int rate = MIX_RATE;  // the player's rate, frames per second, which the file is written at
    // The file's samples (--format): 16-bit ones are the player's 16-bit frames as they are, the
    // others its float frames (converted for 24-bit).
    SampleFormat samples = SampleFormat::s16;
};

struct RenderResult {
    int64_t frames = 0;   // frames written
    int64_t bytes = 0;    // the file's size
    int rate = MIX_RATE;  // its frames per second
};

// Renders `player` as the request says (stereo at the request's rate, the player's; the format by the
// extension and the request's samples: render_format), written under a temporary name beside the file and renamed when
// complete (app/output_file.h); an interrupt (console_interrupt_signal) stops it at the next
// batch and leaves nothing behind. Returns false with a one-line reason naming the file in
// *error.
bool render_to_file(const FrameSource& source, const RenderRequest& request, RenderResult* result,
                    std::string* error);
bool render_to_file(zoramel_player* player, const RenderRequest& request, RenderResult* result,
                    std::string* error);
bool render_to_file(zoramel_player* player, const std::string& path, int64_t frame_limit,
                    std::string* error);
