// SPDX-License-Identifier: MIT
// The console status line shown while the song plays, and the keys that steer playback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/playback.h"

inline constexpr float DEMO_END_SECONDS = 76.0f;

// True once a reported song time (milliseconds, taken as unsigned) passes the demo's end: the
// time in seconds as a single-precision float above DEMO_END_SECONDS.
bool past_demo_end(int32_t time_ms);

// "ord %2d row %2d seconds %5.02f %s      \r", the flag text "TICK" on rows divisible by 8.
std::string status_line(int32_t order, int32_t row, float seconds);

// Where the status line goes. On a terminal it is redrawn in place ("\r"), cut to the terminal's
// width so that it never wraps, whatever the width is at the time. Anywhere else (a log, a pipe)
// a line ("\n") is written only when the order changes, and the last position at the end.
struct StatusDisplay {
    std::string shown;   // the line drawn last on a terminal, as given
    int columns = -1;    // the width it was fitted to
    int drawn = 0;       // the columns the last line covered: a shorter line blanks the rest
    int32_t order = -1;  // elsewhere: the order of the last line written
    std::string latest;  // elsewhere: the latest line, written or not
    bool latest_written = false;
};

// The columns a status line takes, without its carriage return and the blanks that pad it.
int status_width(const std::string& line);
// The first of `lines` (the longest form first) that fits a terminal `columns` wide without
// wrapping; the last one when none fits. Not a terminal (0 columns): the first.
std::string first_fitting(const std::vector<std::string>& lines, int columns);
// The device's state as marks after a status line: "  paused", "  vol -3 dB", "  mute 1,3-5" (the
// song's channels muted, numbered from 1; one blank between them when `compact`); empty when
// playing at 0 dB with every channel heard.
std::string playback_marks(const Playback& playback, bool compact);

// Shows `line` (a status line ending in "\r") for `order`.
void show_status_line(StatusDisplay& display, const std::string& line, int32_t order);
// Ends the status line: on a terminal the line is closed with a newline, so that what follows
// starts on a line of its own; elsewhere the latest position is written if it was not.
void end_status_line(StatusDisplay& display);

// What a key does while a song plays (the demo takes only the first four).
enum class KeyAction {
    None,
    Quit,            // q, Q, Escape
    Pause,           // Space: pause or resume
    Louder,          // + (or =, the same key unshifted)
    Quieter,         // -
    PreviousOrder,   // Left
    NextOrder,       // Right
    NextModule,      // n
    PreviousModule,  // p
    Help,            // h: the keys, above the status line (in the live view, at its foot)
    ToggleView,      // v: the live view on or off
    ChannelsLeft,    // [: the live view's channel columns one channel left
    ChannelsRight,   // ]: one channel right
    SecondBack,      // , and . : one second back or on
    SecondOn,
    TenSecondsBack,  // < and > : ten seconds back or on
    TenSecondsOn,
    // 1 to 9 and 0: mute or unmute channel 1 to 10, in this order.
    ToggleChannel1,
    ToggleChannel10 = ToggleChannel1 + 9,
};
inline constexpr int TOGGLED_CHANNELS = 10;
// The channel (from 0) that a ToggleChannel action mutes or unmutes; -1 for any other action.
int toggled_channel(KeyAction action);
KeyAction key_action(int key);

// The key being pressed, if any, as an action.
KeyAction next_key_action();

// Volume steps of the keys, in dB of the device's volume.
inline constexpr double VOLUME_STEP_DB = 3.0;
inline constexpr double MIN_VOLUME_DB = -42.0;
inline constexpr double MAX_VOLUME_DB = 12.0;  // or the device's loudest, if lower (waveOut: 0)
// Pause, resume and volume keys applied to a playback; true when the key was one of them.
bool apply_playback_key(Playback& playback, KeyAction action);

// What a key does to a status loop, besides pause and volume.
enum class LoopStep {
    Go,            // the loop goes on
    EndAfterLine,  // the loop ends after one more line
    EndNow,        // the loop ends at once
    Failed,        // the loop fails with playback.last_error (a seek that could not start again)
};

// The screen a live view's frame is built for, and what the keys chose in it.
struct ViewFrame {
    int columns = 0;
    int rows = 0;
    std::string help;       // the keys, at the frame's foot while not empty (h)
    int first_channel = 0;  // the leftmost channel column ([ and ]); the view keeps it in range
};

// A status loop's own parts: what a key does (may be null), the line of a position (a line
// ending in "\r"), and whether playing is over at a position.
struct StatusLoop {
    void* context = nullptr;
    LoopStep (*key)(void* context, KeyAction action) = nullptr;
    std::string (*line)(void* context, const PlayPosition& position) = nullptr;
    bool (*over)(void* context, const PlayPosition& position) = nullptr;
    const char* help = nullptr;  // what h shows; null: the demo's keys
    // The live view (null: the loop has none): the lines of a frame for the position on the
    // screen that `frame` describes. On a terminal that has an alternate screen it replaces the
    // status line while it is on: from the start when *view_on, and v turns it on and off (and
    // writes the choice back, for the loop after this one).
    std::vector<std::string> (*view)(void* context, const PlayPosition& position,
                                     ViewFrame& frame) = nullptr;
    bool* view_on = nullptr;
};

// The demo's keys as h shows them.
extern const char* const DEMO_KEYS_HELP;

// The status line of the position being heard (one snapshot a look), until the loop's end, a
// key that ends it, an interrupt, or the output device stopping for good. Space pauses and
// resumes, + and - change the volume. The loop looks 25 times a second (a key is taken at once)
// and prints the line when it changes; with the live view on, 40 times a second, and it draws
// each frame that differs from the last (the meters move with every block), then the status line
// once more at the end, below what was on the screen before the view. Returns STATUS_OK, or STATUS_FAILED when the device
// stopped (after "zoramel: audio device "NAME" stopped: REASON" on a line of its own) or a key's
// step failed.
int run_status_loop(Playback& playback, const StatusLoop& loop);

// The demo's loop: "ord .. row .. seconds ..", until the reported song time passes 76 s (with
// to_song_end: until the song's end has been heard, as a made demo plays its song once through)
// or Escape (or q) is pressed.
int run_demo_status_loop(Playback& playback, bool to_song_end = false);

// True when the output device has stopped for good, after the status line has been ended and
// "zoramel: MESSAGE" written on stderr.
bool report_device_failure(const Playback& playback, StatusDisplay& display);
// Waits between two passes of a status loop; a key ends the wait at once.
void wait_for_next_look();

// The bytes that draw a frame over the one before it without clearing the screen first (which
// would flicker): the cursor home, each line followed by a clear to its end, and a clear of the
// screen below the last line.
std::string frame_bytes(const std::vector<std::string>& lines);
