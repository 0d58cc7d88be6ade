// The ranges that the play state keeps however long a song plays and whatever its module holds:
// the channel values the effects move, the gains and steps handed to the voices, and the song
// position. The fuzz target, the sequencer soak and the tests check them after every tick.
#pragma once

#include <cstdint>
#include <string>

#include "player/voice.h"

struct Song;
struct PlayerState;

// The largest voice volume: a Cxx of 255 with every other factor full. The full volume is
// VOICE_VOLUME_FULL and less than one more, so 255 / 64 of it stays below this.
inline constexpr int32_t MAX_VOICE_VOLUME = (VOICE_VOLUME_FULL + 1) * 255 / 64;

// Empty when every value is in its range; otherwise the first one that is not, as
// "channel 3: pan 300 (0..255)".
std::string find_out_of_range(const Song& song, const PlayerState& player);
