// SPDX-License-Identifier: MIT
// The parts of --play (app/play_file.cpp) that a made demo plays its song with, so that it sounds
// exactly as --play SONG --patches FILE does.
#pragma once

#include <string>

#include "app/options.h"
#include "audio/song_renderer.h"
#include "song/song.h"

// The sound a module plays with: its rule set's (the demo's own mixer by --rules demo, the
// windowed sinc, a level below full scale and the limiter by a tracker's), changed where
// --interpolation, --stereo or --limiter say.
SoundSettings chosen_sound(const Options& options);

// --play's offline render of a loaded song into options.wav_path (`path` names it in messages);
// the exit status.
int render_song_offline(const Options& options, const Song& song, const std::string& path);
