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

// Renders `song` into `path` (44100 Hz stereo, the format by the extension: sound_file_format),
// written under a temporary name beside it and renamed when complete (app/output_file.h); an
// interrupt (console_interrupt_signal) stops it at the next block and leaves nothing behind.
// With playback.stop_at_song_end the render
// stops at the song's end (the frame where the tick of its first return starts) or after
// `seconds` (when not negative), whichever comes first. Otherwise, with seconds < 0 the render stops where
// the demo's status loop would (reported song time above 76 s). Returns false with a one-line
// reason naming `path` in *error.
bool render_to_file(Playback& playback, const Song& song, const std::string& path, double seconds,
                    std::string* error, const RenderProgress* progress = nullptr);
