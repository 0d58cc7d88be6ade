// Offline output: the frames the device would have been given, rendered through the same block
// fill as fast as the CPU allows and written to a sound file.
#pragma once

#include <string>

struct Playback;
struct Song;

// Renders `song` into `path` (44100 Hz, 16-bit stereo). With playback.stop_at_song_end the render
// stops at the song's end (the frame where the tick of its first return starts) or after
// `seconds` (when not negative), whichever comes first. Otherwise, with seconds < 0 the render stops where
// the demo's status loop would (reported song time above 76 s). Returns false with a one-line
// reason in *error.
bool render_to_file(Playback& playback, Song& song, const std::string& path, double seconds,
                    std::string* error);
