// Not built yet: ticks do nothing.
#include "player/sequencer.h"

void tick_handler(Song&, PlayerState&) {}
void reset_playback_state(Song&, PlayerState&) {}
