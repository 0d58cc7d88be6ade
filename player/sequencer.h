// The tick sequencer: one call per tick advances the song through rows and orders and hands the
// channels' state to their voices.
#pragma once

struct Song;
struct PlayerState;

// Runs one tick: the row's cells on its first tick, the continuous effects on the others, then
// advances tick, row and order.
void tick_handler(Song& song, PlayerState& player);

// The playback reset: zeroes and numbers every voice (increment 1), resets the song's play state
// (global volume, speed, BPM, position, pending jumps, time) and zeroes the song's channels, binding
// channel c to voice c.
void reset_playback_state(Song& song, PlayerState& player);
