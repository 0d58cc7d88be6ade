// Offline output: the frames the device would have been given, rendered through the same block
// fill as fast as the CPU allows and written to a sound file.
#pragma once

#include <cstdint>
#include <string>

struct Playback;
struct Song;

// Told the number of frames written so far after each block, e.g. to draw a progress bar.
struct RenderProgress {
    void (*update)(void* context, int64_t frames_written) = nullptr;
    void* context = nullptr;
};

struct RenderRequest {
    std::string path;  // the sound file, or "-": a WAV stream on standard output
    // How long: with playback.stop_at_song_end the render stops at the song's end (the frame
    // where the tick of its first return starts) or after `seconds` (when not negative),
    // whichever comes first; otherwise with seconds < 0 it stops where the demo's status loop
    // would (reported song time above 76 s).
    double seconds = -1;
    // The render's length when it is known before it starts (a dry run of the song): a stream's
    // header gives it, so a stream needs it. -1 when unknown.
    int64_t length_frames = -1;
    const RenderProgress* progress = nullptr;
};

struct RenderResult {
    int64_t frames = 0;  // frames written
    int64_t bytes = 0;   // the file's size
};

// Renders `song` as the request says (44100 Hz stereo, the format by the extension:
// render_format), written under a temporary name beside the file and renamed when complete
// (app/output_file.h); an interrupt (console_interrupt_signal) stops it at the next block and
// leaves nothing behind. Returns false with a one-line reason naming the file in *error.
bool render_to_file(Playback& playback, const Song& song, const RenderRequest& request,
                    RenderResult* result, std::string* error);
bool render_to_file(Playback& playback, const Song& song, const std::string& path, double seconds,
                    std::string* error, const RenderProgress* progress = nullptr);
