// The console status line shown while the song plays.
#pragma once

#include <cstdint>
#include <string>

struct Playback;
struct Song;

inline constexpr float DEMO_END_SECONDS = 76.0f;

// "ord %2d row %2d seconds %5.02f %s      \r", the flag text "TICK" on rows divisible by 8.
std::string status_line(int32_t order, int32_t row, float seconds);

// Prints the status line of the position being heard, about every 10 ms, until the reported song
// time passes 76 s or Escape is pressed.
void run_status_loop(const Playback& playback, const Song* song);
