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

// The pieces both status loops (the demo's and --play's) share.
// Prints `line` when it differs from `shown`, the line printed last, which it then becomes.
void show_status_line(std::string& shown, std::string line);
// True when the output device has stopped for good, after "zoramel: MESSAGE" on stderr from the
// start of the status line (it ends in \r), which the longer message covers.
bool report_device_failure(const Playback& playback);
// Waits between two passes of a status loop; a key ends the wait at once.
void wait_for_next_look();
