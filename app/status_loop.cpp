// SPDX-License-Identifier: MIT
#include "app/status_loop.h"

#include <algorithm>
#include <cstdio>

#include "app/commands.h"
#include "app/console.h"
#include "app/terminal_text.h"
#include "audio/output_device.h"
#include "audio/playback.h"
#include "player/player.h"

namespace {
// The loop waits between passes rather than spinning: 25 updates a second keep the line moving
// smoothly (rows last 50 ms and more), and a key ends the wait at once.
constexpr int STATUS_INTERVAL_MS = 40;
// The live view looks more often: its meters and rows move with every block of 20 ms.
constexpr int VIEW_INTERVAL_MS = 25;
constexpr const char* CLEAR_LINE = "\r\033[K";  // back to the line's start and erase it

// The line without its carriage return and the blanks that pad it.
std::string trimmed(const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

int status_width(const std::string& line) { return static_cast<int>(trimmed(line).size()); }

std::string first_fitting(const std::vector<std::string>& lines, int columns) {
    if (lines.empty()) return std::string();
    if (columns <= 1) return lines.front();
    for (const std::string& line : lines) {
        if (status_width(line) <= columns - 1) return line;
    }
    return lines.back();
}

std::string playback_marks(const Playback& playback, bool compact) {
    const char* gap = compact ? " " : "  ";
    std::string marks;
    if (playback_paused(playback)) marks += std::string(gap) + "paused";
    const double volume_db = playback_volume_db(playback);
    if (volume_db != 0) {
        char volume[32];
        std::snprintf(volume, sizeof volume, "%svol %+.0f dB", gap, volume_db);
        marks += volume;
    }
    const int channels =
        playback.renderer.song != nullptr ? active_channel_count(*playback.renderer.song) : 0;
    const uint32_t mutes = channel_mutes(playback);
    std::string muted;
    for (int c = 0; c < channels;) {
        if ((mutes >> c & 1u) == 0) {
            ++c;
            continue;
        }
        int last = c;
        while (last + 1 < channels && (mutes >> (last + 1) & 1u) != 0) ++last;
        muted += (muted.empty() ? "" : ",") + std::to_string(c + 1);
        if (last > c) muted += (last == c + 1 ? "," : "-") + std::to_string(last + 1);
        c = last + 1;
    }
    if (!muted.empty()) marks += std::string(gap) + "mute " + muted;
    return marks;
}

const char* const DEMO_KEYS_HELP =
    "keys: q or Escape quit, Space pause, + and - volume, h these keys";

// Reading the time as unsigned makes a negative value huge, so -1 ms counts as past the end. The
// comparison is strict: 76000 ms is exactly 76.0 and plays on, 76001 ms ends.
bool past_demo_end(int32_t time_ms) {
    const auto seconds = static_cast<float>(static_cast<uint32_t>(time_ms) / 1000.0);
    return seconds > DEMO_END_SECONDS;
}

std::string status_line(int32_t order, int32_t row, float seconds) {
    char line[96];
    // The blanks before the carriage return overwrite what a longer line left behind, as when the
    // seconds go from 100.00 to 99.99.
    std::snprintf(line, sizeof line, "ord %2d row %2d seconds %5.02f %s      \r", order, row,
                  static_cast<double>(seconds), row % 8 == 0 ? "TICK" : "    ");
    return line;
}

void show_status_line(StatusDisplay& display, const std::string& line, int32_t order) {
    if (!console_is_terminal()) {
        display.latest = trimmed(line);
        display.latest_written = false;
        if (order == display.order) return;
        display.order = order;
        console_print("%s\n", display.latest.c_str());
        display.latest_written = true;
        return;
    }
    const int columns = console_text_columns();
    if (line == display.shown && columns == display.columns) return;
    // A line one column short of the width never makes the terminal wrap; after a resize the
    // line is redrawn from a cleared row. Blanks over the rest of a longer line before it leave
    // nothing of that one on screen.
    std::string fitted = trimmed(line);
    if (columns > 1 && static_cast<int>(fitted.size()) > columns - 1) {
        fitted.resize(static_cast<size_t>(columns - 1));
    }
    const bool resized = display.columns >= 0 && columns != display.columns;
    const int width = static_cast<int>(fitted.size());
    int cover = resized ? width : std::max(width, display.drawn);
    if (columns > 1) cover = std::min(cover, columns - 1);
    fitted.resize(static_cast<size_t>(std::max(cover, width)), ' ');
    console_print("%s%s\r", resized ? CLEAR_LINE : "", fitted.c_str());
    display.shown = line;
    display.columns = columns;
    display.drawn = width;
}

void end_status_line(StatusDisplay& display) {
    if (!console_is_terminal()) {
        if (!display.latest.empty() && !display.latest_written) {
            console_print("%s\n", display.latest.c_str());
        }
        display.latest_written = true;
        return;
    }
    // Clearing the shown line makes a second call print nothing and the next status line draw
    // afresh.
    if (!display.shown.empty()) console_print("\n");
    display.shown.clear();
}

KeyAction key_action(int key) {
    switch (key) {
    case 'q':
    case 'Q':
    case KEY_ESCAPE: return KeyAction::Quit;
    case ' ': return KeyAction::Pause;
    case '+':
    case '=': return KeyAction::Louder;
    case '-': return KeyAction::Quieter;
    case KEY_LEFT: return KeyAction::PreviousOrder;
    case KEY_RIGHT: return KeyAction::NextOrder;
    case 'n':
    case 'N': return KeyAction::NextModule;
    case 'p':
    case 'P': return KeyAction::PreviousModule;
    case 'h':
    case 'H': return KeyAction::Help;
    case ',': return KeyAction::SecondBack;
    case '.': return KeyAction::SecondOn;
    case '<': return KeyAction::TenSecondsBack;
    case '>': return KeyAction::TenSecondsOn;
    case '0': return KeyAction::ToggleChannel10;
    case 'v':
    case 'V': return KeyAction::ToggleView;
    case '[': return KeyAction::ChannelsLeft;
    case ']': return KeyAction::ChannelsRight;
    default: break;
    }
    if (key >= '1' && key <= '9') {
        return static_cast<KeyAction>(static_cast<int>(KeyAction::ToggleChannel1) + (key - '1'));
    }
    return KeyAction::None;
}

int toggled_channel(KeyAction action) {
    const int channel = static_cast<int>(action) - static_cast<int>(KeyAction::ToggleChannel1);
    return channel >= 0 && channel < TOGGLED_CHANNELS ? channel : -1;
}

KeyAction next_key_action() {
    return console_key_waiting() ? key_action(console_read_key()) : KeyAction::None;
}

bool apply_playback_key(Playback& playback, KeyAction action) {
    switch (action) {
    case KeyAction::Pause: set_playback_paused(playback, !playback_paused(playback)); return true;
    case KeyAction::Louder:
    case KeyAction::Quieter: {
        const double step = action == KeyAction::Louder ? VOLUME_STEP_DB : -VOLUME_STEP_DB;
        const double loudest = std::min(MAX_VOLUME_DB, device_max_volume_db());
        set_playback_volume(
            playback, std::clamp(playback_volume_db(playback) + step, MIN_VOLUME_DB, loudest));
        return true;
    }
    default: return false;
    }
}

bool report_device_failure(const Playback& playback, StatusDisplay& display) {
    std::string failure;
    if (!playback_device_failed(playback, &failure)) return false;
    end_status_line(display);
    print_error(failure);
    return true;
}

void wait_for_next_look() { console_wait_for_key(STATUS_INTERVAL_MS); }

std::string frame_bytes(const std::vector<std::string>& lines) {
    std::string bytes = "\033[H";
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) bytes += "\r\n";
        bytes += lines[k];
        bytes += "\033[K";
    }
    bytes += "\033[J";
    return bytes;
}

namespace {

// The live view as the loop draws it.
struct ViewScreen {
    bool wanted = false;    // on (--view, v)
    bool help = false;      // the keys at its foot (h)
    int first_channel = 0;  // [ and ]
    std::string drawn;      // the bytes of the last frame written
};

// Draws the view's frame of `position` on the alternate screen (entered first, again after a
// Ctrl-Z left it); false when there is no such screen, and the status line is shown instead.
bool draw_view(ViewScreen& screen, const StatusLoop& loop, const PlayPosition& position) {
    if (!console_screen_entered()) {
        if (console_interrupt_signal() != 0 || !console_enter_screen()) return false;
        screen.drawn.clear();
    }
    ViewFrame frame;
    frame.columns = console_text_columns();
    frame.rows = console_text_rows();
    if (screen.help) frame.help = loop.help != nullptr ? loop.help : DEMO_KEYS_HELP;
    frame.first_channel = screen.first_channel;
    const std::string bytes = frame_bytes(loop.view(loop.context, position, frame));
    screen.first_channel = frame.first_channel;
    if (bytes == screen.drawn) return true;
    console_write(bytes.data(), bytes.size());
    screen.drawn = bytes;
    return true;
}

// Back from the view to the screen before it, where the status line goes on: drawn again in
// full, over the one left there.
void leave_view(StatusDisplay& display) {
    if (!console_screen_entered()) return;
    console_leave_screen();
    display.shown.clear();
}

}  // namespace

int run_status_loop(Playback& playback, const StatusLoop& loop) {
    StatusDisplay display;
    ViewScreen screen;
    screen.wanted = loop.view != nullptr && loop.view_on != nullptr && *loop.view_on;
    bool viewing = false;
    PlayPosition position;
    // Back from the view at the loop's end, the status line shows where playing ended.
    const auto close_view = [&] {
        if (!viewing) return;
        viewing = false;
        leave_view(display);
        show_status_line(display, loop.line(loop.context, position), position.order);
    };
    for (;;) {
        const KeyAction action = next_key_action();
        const LoopStep step = loop.key != nullptr ? loop.key(loop.context, action) : LoopStep::Go;
        if (step == LoopStep::EndNow) break;
        if (step == LoopStep::Failed) {
            leave_view(display);
            end_status_line(display);
            print_error(playback.last_error);
            return STATUS_FAILED;
        }
        apply_playback_key(playback, action);
        if (action == KeyAction::ToggleView && loop.view != nullptr) {
            screen.wanted = !screen.wanted;
            if (loop.view_on != nullptr) *loop.view_on = screen.wanted;
            if (!screen.wanted) leave_view(display);
        }
        if (action == KeyAction::ChannelsLeft || action == KeyAction::ChannelsRight) {
            screen.first_channel += action == KeyAction::ChannelsLeft ? -1 : 1;
        }
        if (action == KeyAction::Help && viewing) {
            screen.help = !screen.help;
        } else if (action == KeyAction::Help) {
            // The keys on lines of their own; the status line goes on below them.
            end_status_line(display);
            display = StatusDisplay{};
            console_print("%s\n", loop.help != nullptr ? loop.help : DEMO_KEYS_HELP);
        }
        // The end is tested before the line is drawn, and the line drawn before the loop ends on
        // it, so that the last line shows where playing ended, even when a device takes the
        // whole song before the first look.
        position = get_play_position(playback);
        const bool over = loop.over(loop.context, position);
        viewing = screen.wanted && draw_view(screen, loop, position);
        if (!viewing) show_status_line(display, loop.line(loop.context, position), position.order);
        if (over || step == LoopStep::EndAfterLine || console_interrupt_signal() != 0) break;
        if (playback_device_failed(playback, nullptr)) close_view();
        if (report_device_failure(playback, display)) return STATUS_FAILED;
        if (viewing) {
            console_wait_for_key(VIEW_INTERVAL_MS);
        } else {
            wait_for_next_look();
        }
    }
    close_view();
    end_status_line(display);
    return STATUS_OK;
}

namespace {

// The demo's loop: its line, its end and Escape (or q) after one more line.
LoopStep demo_key(void*, KeyAction action) {
    return action == KeyAction::Quit ? LoopStep::EndAfterLine : LoopStep::Go;
}

// The line, with the pause and volume marks after it when there are any; on a narrow terminal
// the marks stay and the row's flag, then the word "seconds", give way.
std::string demo_line(void* context, const PlayPosition& position) {
    const Playback& playback = *static_cast<const Playback*>(context);
    const auto seconds = static_cast<float>(static_cast<uint32_t>(position.time_ms) / 1000.0);
    const std::string line = status_line(position.order, position.row, seconds);
    const std::string marks = playback_marks(playback, false);
    if (marks.empty()) return line;
    const std::string text = trimmed(line);
    const std::string flag_kept = line.substr(0, line.size() - std::string("      \r").size());
    char bare[64];
    std::snprintf(bare, sizeof bare, "ord %2d row %2d %5.02f s", position.order, position.row,
                  static_cast<double>(seconds));
    return first_fitting({flag_kept + marks + "      \r", text + playback_marks(playback, true),
                          bare + playback_marks(playback, true)},
                         console_is_terminal() ? console_text_columns() : 0);
}

bool demo_over(void*, const PlayPosition& position) { return past_demo_end(position.time_ms); }

bool song_over(void*, const PlayPosition& position) { return position.ended; }

}  // namespace

int run_demo_status_loop(Playback& playback, bool to_song_end) {
    return run_status_loop(
        playback, StatusLoop{&playback, demo_key, demo_line, to_song_end ? song_over : demo_over});
}
