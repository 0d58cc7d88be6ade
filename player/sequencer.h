// SPDX-License-Identifier: MIT
// The tick sequencer: one call per tick advances the song through rows and orders and hands the
// channels' state to their voices.
#pragma once

struct Song;
struct PlayerState;

// Runs one tick: the row's cells on its first tick, the continuous effects on the others, then
// advances tick, row and order.
void tick_handler(const Song& song, PlayerState& player);
// What the block fill calls once per tick: tick_handler, or a stand-in in tests.
using TickCallback = void (*)(const Song& song, PlayerState& player);

// The playback reset: zeroes every voice (increment 1), resets the play state (global
// volume, speed, BPM, position, pending jumps, time, played orders, E5x finetunes) and zeroes the
// song's channels, binding channel c to voice c.
void reset_playback_state(const Song& song, PlayerState& player);

// After the playback reset: the first tick enters order position `order` (when it lies after 0
// and within the song), as a jump would. The orders before it count as played, so that a song
// played once from there still ends at the end of its order list.
void start_at_order(const Song& song, PlayerState& player, int order);

// After a return to an order already played: the song starts another pass, in which only the
// order just entered counts as played, so that order_returns counts the passes completed.
void begin_next_pass(PlayerState& player);

// Sets player.bpm and player.frames_per_tick = 1000 / (bpm * 0.4) * mix_rate * 0.001, truncated,
// with single-precision constants evaluated in double precision (882 at 125 BPM and 44100 Hz,
// 1020 at 108).
// Called by the playback reset and by Fxx.
void set_bpm(PlayerState& player, int bpm);
