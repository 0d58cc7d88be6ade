// Tempo to frames per tick.
#include "player/player_state.h"
#include "player/sequencer.h"

void set_bpm(PlayerState& player, int bpm) {
    player.bpm = bpm;
    // The constants are single-precision values; the arithmetic runs in double precision, which
    // is what makes 126 BPM come out at 875 frames rather than 874.
    double ms_per_tick = static_cast<double>(1000.0f) / (bpm * static_cast<double>(0.4f));
    if (player.tempo_factor != 1.0) ms_per_tick /= player.tempo_factor;
    player.samples_per_tick =
        static_cast<int32_t>(ms_per_tick * player.mix_rate * static_cast<double>(0.001f));
    // A faster tempo than the song's own still gives every tick a frame.
    if (player.tempo_factor > 1.0 && player.samples_per_tick < 1) player.samples_per_tick = 1;
}
