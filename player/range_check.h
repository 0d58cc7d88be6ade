// SPDX-License-Identifier: MIT
// The ranges that the play state keeps however long a song plays and whatever its module holds:
// the channel values the effects move, the gains and steps handed to the voices, and the song
// position. The fuzz target, the sequencer soak and the tests check them after every tick.
#pragma once

#include <string>

struct Song;
struct PlayerState;
struct MixerVoice;

// Empty when every value is in its range; otherwise the first one that is not, as
// "channel 3: pan 300 (0..255)".
std::string find_out_of_range(const Song& song, const PlayerState& player);

// The same for one voice alone (its gains, step and position), as a mixer test builds it; the
// rules and rate of `player` decide the smallest step.
std::string find_voice_out_of_range(const MixerVoice& voice, const PlayerState& player);
