// The console status line shown while the song plays.
#pragma once

#include <cstdint>
#include <string>

struct Playback;
struct Song;

inline constexpr float DEMO_END_SECONDS = 76.0f;

// "ord %2d row %2d seconds %5.02f %s      \r", the flag text "TICK" on rows divisible by 8.
std::string status_line(int32_t order, int32_t row, float seconds);

// Shows the status line of the position being heard, until the reported song time passes 76 s,
// Escape is pressed or the output device stops for good. The loop looks 25 times a second (a key
// is taken at once) and prints the line when it changes. Returns 0, or 1 when the device
// stopped, after the message "zoramel: audio device "NAME" stopped: REASON" on stderr (over the
// status line; the caller ends the line).
int run_status_loop(const Playback& playback, const Song* song);
