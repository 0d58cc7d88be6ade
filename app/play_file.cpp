// SPDX-License-Identifier: MIT
// zoramel --play FILE.xm...: modules from files (or standard input) and playlists, with their own
// sample data (or with --patches FILE the samples of a patch file's bank, app/patched_song.h),
// each played once through (or on without end with --loop) on the audio device with a status
// line, one after another (in a random order with --shuffle), or one rendered offline with --wav
// OUT. Both play through the song
// renderer (audio/song_renderer.h): the device through its streaming thread (audio/playback.h),
// the offline render straight into the sound file.
//
// Once through means: up to the first row start that would go back to an order already played
// (the end of the order list wrapping to the restart position, or a Bxx / Dxy to a played order).
// The block fill stops at that tick, which falls at an exact frame, so an offline render ends on
// that frame and the device falls silent there; the status loop then ends once the block being
// heard lies past it.
//
// The status line shows the module's name and the length of one pass, found before playback by a
// dry run of the sequencer without mixing (scan_song), so it is known from the start. Keys: q or
// Escape quit, Space pauses, + and - set the volume, Left and Right move one order back or on
// (playback starts again at that order), n and p go to the next or previous module.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/live_view.h"
#include "app/module_file.h"
#include "app/offline_render.h"
#include "app/patched_song.h"
#include "app/play_file.h"
#include "app/playlist.h"
#include "app/progress_bar.h"
#include "app/render_report.h"
#include "app/song_info.h"
#include "app/status_loop.h"
#include "app/terminal_text.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "player/player.h"
#include "song/xm_loader.h"

namespace {

Playback playback;  // large (channels and voices); alive until exit

// How a module's turn on the device ended.
enum class Turn { Quit, Next, Previous, Skipped };  // Skipped: --seek lay past its end

// One module playing on the device.
struct Session {
    const Song* song = nullptr;
    std::string name;          // the module's name, printable
    SongScan scan;             // the dry run: length and where each order starts
    std::string length;        // "m:ss.cc", "no end" or "length unknown"
    int64_t frame_limit = -1;  // --seconds in frames heard, -1 for none
    int64_t end_frame = -1;    // --end in song frames, -1 for none
    // Playback starts again at another order on Left and Right: the frames heard before the
    // latest start (for --seconds).
    int64_t heard_before = 0;
    Turn* turn = nullptr;  // how the turn ended, for the keys that end it
    // The song time the latest seek key asked for: a key pressed before that seek is heard steps
    // on from it rather than from the time still being heard.
    int64_t seek_target = 0;
};

// Frames of the device's rate (--rate).
int64_t seconds_to_frames(double seconds) { return std::llround(seconds * playback.rate); }

float gain_factor(double decibels) { return static_cast<float>(decibels_to_gain(decibels)); }

bool played_once(const Playback& playback) { return playback.renderer.passes == 1; }

// Passes of each module: --repeat's, on without end (0) with --loop, else once through.
int32_t chosen_passes(const Options& options) {
    return options.loop ? 0 : options.repeat.value_or(1);
}

// --end in frames of `rate`, -1 without it.
int64_t end_frames(const Options& options, int rate) {
    return options.end_seconds ? std::llround(*options.end_seconds * rate) : -1;
}

constexpr const char* PLAY_KEYS_HELP =
    "keys: q or Escape quit, Space pause, + and - volume, Left and Right one order back or on,\n"
    "      , and . one second back or on, < and > ten seconds, 1 to 9 and 0 mute or unmute\n"
    "      channels 1 to 10, n and p the next or previous module, v the live view ([ and ]\n"
    "      its channels), h these keys";

// Steps of the seek keys, in seconds.
constexpr double SHORT_SEEK_SECONDS = 1;
constexpr double LONG_SEEK_SECONDS = 10;

// --mute and --solo as a mask of muted channels (bit c: channel c).
uint32_t chosen_mutes(const Options& options) {
    uint32_t mask = 0;
    for (int c = 0; c < MAX_CHANNELS; ++c) {
        const bool muted =
            (options.solo >= 0 && c != options.solo) ||
            std::find(options.muted.begin(), options.muted.end(), c) != options.muted.end();
        if (muted) mask |= uint32_t{1} << c;
    }
    return mask;
}

// The time shown is that of the first frame being heard, on the same clock as the length (frames),
// so the line ends at the module's length; the demo's own line keeps the song's millisecond count.
// The device plays on until the loop's look after --seconds is reached: the time shown stops at
// the limit.
std::string shown_time(const Session& session, const PlayPosition& position) {
    int64_t shown_frame = position.song_frame;
    if (session.frame_limit >= 0) {
        const int64_t beyond = session.heard_before + position.heard_frame - session.frame_limit;
        if (beyond > 0) shown_frame = std::max<int64_t>(0, shown_frame - beyond);
    }
    if (session.end_frame >= 0) shown_frame = std::min(shown_frame, session.end_frame);
    return song_time_text(shown_frame, playback.rate);
}

std::string play_status_line(void* context, const PlayPosition& position) {
    const Session& session = *static_cast<const Session*>(context);
    const std::string time = shown_time(session, position);
    const std::string marks = playback_marks(playback, false);
    const std::string compact_marks = playback_marks(playback, true);
    char where[96];
    std::snprintf(where, sizeof where, "ord %3d/%-3d row %2d  %s", position.order,
                  session.song->song_length, position.row, time.c_str());
    const std::string timed = std::string(where) + " / " + session.length;
    char bare[64];
    std::snprintf(bare, sizeof bare, "ord %d/%d row %d %s", position.order,
                  session.song->song_length, position.row, time.c_str());
    // On a narrow terminal the marks stay: the name is cut first, then it, the length, the
    // alignment and the row give way in turn.
    const int columns = console_is_terminal() ? console_text_columns() : 0;
    std::vector<std::string> lines = {timed + "  " + session.name + marks + "      \r"};
    const int name_room = columns - 1 - static_cast<int>(timed.size() + 2 + marks.size());
    if (columns > 1 && name_room >= 4 && name_room < static_cast<int>(session.name.size())) {
        // Cut between UTF-8 characters, never inside one.
        auto cut = static_cast<size_t>(name_room);
        while (cut > 0 && (static_cast<unsigned char>(session.name[cut]) & 0xC0) == 0x80) --cut;
        lines.push_back(timed + "  " + session.name.substr(0, cut) + marks);
    }
    lines.push_back(timed + marks);
    lines.push_back(where + marks);
    lines.push_back(bare + compact_marks);
    char shortest[48];
    std::snprintf(shortest, sizeof shortest, "%d/%d %s", position.order, session.song->song_length,
                  time.c_str());
    lines.push_back(shortest + compact_marks);
    return first_fitting(lines, columns);
}

// The live view of the block being heard: its position, tempo and channel levels from the
// playback's hand-over (the streaming thread is never waited on), the pattern from the song.
std::vector<std::string> play_view(void* context, const PlayPosition& position, ViewFrame& frame) {
    const Session& session = *static_cast<const Session*>(context);
    ViewState state;
    state.song = session.song;
    state.name = session.name;
    state.order = position.order;
    state.row = position.row;
    const HeardDetails details = get_heard_details(playback);
    if (details.known) {
        state.speed = details.speed;
        state.bpm = details.bpm;
        state.peaks = details.peaks;
    }
    state.time = shown_time(session, position);
    state.length = session.length;
    state.marks = playback_marks(playback, false);
    state.muted = channel_mutes(playback);
    state.help = frame.help;
    frame.first_channel =
        fit_pattern(frame.columns, session.song->channel_count, frame.first_channel).first;
    state.first_channel = frame.first_channel;
    return view_frame(state, frame.columns, frame.rows);
}

// Starts playback again at order position `order`: the ring is primed from there and the device
// starts afresh, so the move is heard at once rather than after the two seconds queued. Orders
// before it count as played, so that once through still ends at the end of the order list.
bool restart_at(Session& session, int order) {
    session.heard_before += get_heard_frame(playback);
    return seek_playback(playback, order);
}

// The order a Left or Right key moves to from the order being heard; -1 past the end of a module
// played once (its turn is over).
int moved_order(const Session& session, KeyAction action) {
    const int heard = get_play_position(playback).order;
    if (action == KeyAction::PreviousOrder) return std::max(heard - 1, 0);
    if (heard + 1 < session.song->song_length) return heard + 1;
    return played_once(playback) ? -1 : session.song->restart_position;
}

// Asks for the song time `seconds` away from the one being heard (or from the seek not yet heard).
void seek_by(Session& session, double seconds) {
    const int64_t from = playback_seek_pending(playback) ? session.seek_target
                                                         : get_play_position(playback).song_frame;
    session.seek_target = std::max<int64_t>(0, from + seconds_to_frames(seconds));
    request_seek(playback, session.seek_target);
}

// The keys of a module's turn: q, n and p end it at once (and say what comes next), Left and
// Right move playing to another order, the seek keys to another time, the digits mute or unmute
// a channel.
LoopStep play_key(void* context, KeyAction action) {
    Session& session = *static_cast<Session*>(context);
    const int channel = toggled_channel(action);
    if (channel >= 0) {
        if (channel < active_channel_count(*session.song)) {
            set_channel_mutes(playback, channel_mutes(playback) ^ (uint32_t{1} << channel));
        }
        return LoopStep::Go;
    }
    switch (action) {
    case KeyAction::SecondBack: seek_by(session, -SHORT_SEEK_SECONDS); return LoopStep::Go;
    case KeyAction::SecondOn: seek_by(session, SHORT_SEEK_SECONDS); return LoopStep::Go;
    case KeyAction::TenSecondsBack: seek_by(session, -LONG_SEEK_SECONDS); return LoopStep::Go;
    case KeyAction::TenSecondsOn: seek_by(session, LONG_SEEK_SECONDS); return LoopStep::Go;
    case KeyAction::Quit: *session.turn = Turn::Quit; return LoopStep::EndNow;
    case KeyAction::NextModule: *session.turn = Turn::Next; return LoopStep::EndNow;
    case KeyAction::PreviousModule: *session.turn = Turn::Previous; return LoopStep::EndNow;
    case KeyAction::PreviousOrder:
    case KeyAction::NextOrder: {
        const int order = moved_order(session, action);
        if (order < 0) return LoopStep::EndNow;
        return restart_at(session, order) ? LoopStep::Go : LoopStep::Failed;
    }
    default: return LoopStep::Go;
    }
}

// A turn is over once the module's end has been heard (when played once) or `frame_limit`
// frames have been heard (when not negative).
bool play_over(void* context, const PlayPosition& position) {
    const Session& session = *static_cast<const Session*>(context);
    return position.ended ||
           (session.frame_limit >= 0 &&
            session.heard_before + position.heard_frame >= session.frame_limit) ||
           (session.end_frame >= 0 && position.song_frame >= session.end_frame);
}

// "FILE: --seek S is past the module's end (m:ss.cc)": for a seek that finds the song over.
std::string past_end_message(const std::string& path, const Options& options, int64_t end,
                             int rate) {
    char seek[64];
    std::snprintf(seek, sizeof seek, "--seek %g", options.seek_seconds);
    return module_source_name(path) + ": " + seek + " is past the module's end (" +
           song_time_text(end, rate) + ")";
}

// One module's turn on the device: the dry run for its length (bounded by --seconds and by
// SCAN_BUDGET_MS), then playback with the status line.
// `view_on`: the live view on (--view, then v); each module's turn starts as the last one left it.
int play_on_device(const Options& options, const Song* song, const std::string& path, Turn& turn,
                   bool& view_on) {
    Session session;
    session.song = song;
    session.name = song_display_name(*song, path);
    session.frame_limit = options.seconds < 0 ? -1 : seconds_to_frames(options.seconds);
    session.end_frame = end_frames(options, playback.rate);
    const int64_t seek_frame = seconds_to_frames(options.seek_seconds);
    int64_t scan_limit = seconds_to_frames(LONGEST_SONG_SECONDS);
    if (session.frame_limit >= 0) {
        scan_limit = std::min(scan_limit, seek_frame + session.frame_limit);
    }
    if (session.end_frame >= 0) scan_limit = std::min(scan_limit, session.end_frame);
    auto dry = std::make_unique<PlayerState>();
    dry->rules = playback.renderer.state.rules;
    dry->tempo_factor = playback.renderer.state.tempo_factor;
    dry->mix_rate = playback.rate;
    // The length of the passes played; played on without end, of one pass.
    session.scan = scan_song(*song, *dry, scan_limit, SCAN_BUDGET_MS, console_interrupted,
                             std::max(playback.renderer.passes, 1));
    if (session.scan.outcome == ScanOutcome::Interrupted) return console_interrupt_status();
    session.length = scan_length_text(session.scan, playback.rate);
    // No end before --seconds or --end stops it: what plays ends there.
    if (session.scan.outcome == ScanOutcome::NoEnd) {
        if (session.end_frame >= 0) {
            session.length = song_time_text(session.end_frame, playback.rate);
        } else if (session.frame_limit >= 0) {
            session.length = song_time_text(seek_frame + session.frame_limit, playback.rate);
        }
    }
    // Played on without end (--loop), a seek past one pass plays the passes after it.
    if (playback.renderer.passes > 0 && session.scan.outcome == ScanOutcome::Ended &&
        seek_frame >= session.scan.end_frame) {
        print_error(past_end_message(path, options, session.scan.end_frame, playback.rate));
        turn = Turn::Skipped;
        return STATUS_OK;
    }
    playback.start_frame = seek_frame;
    if (!start_playback(playback, song)) {
        print_error(playback.last_error);
        return STATUS_FAILED;
    }
    // The seeks of Left and Right start orders where this dry run found them (the streaming
    // thread never reads the scan).
    playback.renderer.scan = std::make_unique<SongScan>(session.scan);
    turn = Turn::Next;
    session.turn = &turn;
    StatusLoop loop{&session, play_key, play_status_line, play_over, PLAY_KEYS_HELP};
    loop.view = play_view;
    loop.view_on = &view_on;
    const int status = run_status_loop(playback, loop);
    stop_playback(playback, song);
    return status;
}

// The modules in turn on the device; a module that cannot be loaded is reported and skipped.
int play_all_on_device(const Options& options, const std::vector<std::string>& modules,
                       PatchedBank* patched) {
    playback.device_name = options.device;
    console_open();
    int status = STATUS_OK;
    bool view_on = options.view;
    for (size_t k = 0; k < modules.size() && console_interrupt_signal() == 0;) {
        const std::string& path = modules[k];
        std::string error;
        std::unique_ptr<Song> loaded =
            load_song_from_path(path, &error, patched ? patched->fill() : SampleFill{});
        if (loaded == nullptr) {
            if (console_interrupt_signal() != 0) break;
            print_error(error);
            status = STATUS_FAILED;
            ++k;
            continue;
        }
        if (patched) report_unused_entries(*patched, *loaded, module_source_name(path));
        Turn turn = Turn::Next;
        const Song& song = *loaded;
        playback.renderer.state.rules = rules_for(chosen_rules(options), song);
        const int played = play_on_device(options, &song, path, turn, view_on);
        // The song is released once the playback that reads it has stopped.
        stop_playback(playback, &song);
        loaded.reset();
        if (played != STATUS_OK) {
            status = played;
            break;
        }
        if (turn == Turn::Quit) break;
        if (turn == Turn::Skipped) status = STATUS_FAILED;
        if (turn == Turn::Previous) {
            k = k > 0 ? k - 1 : 0;
        } else {
            ++k;
        }
    }
    console_close();
    return console_interrupt_signal() != 0 ? console_interrupt_status() : status;
}

// The render's length when it can be known before: a stream's header needs it exactly (a dry run
// without a time budget, which costs less than the render itself); the progress bar takes it from
// a bounded dry run. -1 when neither needs it or it cannot be known. The dry run plays by the
// render's rules.
int64_t expected_render_frames(const Options& options, const Song& song, int64_t frame_limit,
                               bool bar_wanted) {
    const bool stream = options.wav_path == STANDARD_STREAM;
    if (!stream && !bar_wanted) return -1;
    if (options.loop) return frame_limit;
    auto dry = std::make_unique<PlayerState>();
    dry->rules = rules_for(chosen_rules(options), song);
    dry->mix_rate = options.rate;
    dry->tempo_factor = options.tempo_factor.value_or(1.0);
    const int64_t seek_frame = std::llround(options.seek_seconds * options.rate);
    const SongScan scan =
        scan_song(song, *dry, seek_frame + frame_limit, stream ? 0 : SCAN_BUDGET_MS,
                  console_interrupted, chosen_passes(options));
    if (scan.outcome == ScanOutcome::Ended) {
        return std::clamp<int64_t>(scan.end_frame - seek_frame, 0, frame_limit);
    }
    if (scan.outcome == ScanOutcome::NoEnd || scan.outcome == ScanOutcome::GaveUp) {
        return frame_limit;
    }
    return -1;
}

// The renderer of the song for the offline render: the --rate, once through or on with --loop,
// at the --gain volume, with the chosen sound. Null, with the reason printed, when it cannot play
// the song.
std::unique_ptr<SongRenderer> offline_renderer(const Options& options, const Song& song) {
    auto renderer = std::make_unique<SongRenderer>();
    renderer->state.rules = rules_for(chosen_rules(options), song);
    renderer->passes = chosen_passes(options);
    renderer->gain = gain_factor(options.gain_db);
    renderer->sound = chosen_sound(options);
    renderer->state.tempo_factor = options.tempo_factor.value_or(1.0);
    renderer->state.pitch_factor = options.pitch_factor.value_or(1.0);
    renderer_mute_channels(*renderer, chosen_mutes(options));
    std::string error;
    if (!renderer_open(*renderer, song, options.rate, &error)) {
        print_error(error);
        return nullptr;
    }
    return renderer;
}

int render_offline(const Options& options, const Song& song, const std::string& path) {
    const std::unique_ptr<SongRenderer> renderer = offline_renderer(options, song);
    if (!renderer) return STATUS_FAILED;
    const bool until_end = options.seconds < 0 && !options.end_seconds;
    const double seconds = options.seconds < 0 ? LONGEST_SONG_SECONDS : options.seconds;
    const int64_t seek_frame = std::llround(options.seek_seconds * options.rate);
    int64_t frame_limit = std::llround(seconds * options.rate);
    const int64_t end = end_frames(options, options.rate);
    if (end >= 0) frame_limit = std::min(frame_limit, end - seek_frame);
    // The render starts at --seek: the song played from its start up to there, unheard, so the
    // frames are those a render from the start gives from there on.
    if (seek_frame > 0) {
        renderer_seek_frame(*renderer, seek_frame);
        const RenderPosition at = renderer_position(*renderer);
        if (at.ended) {
            print_error(past_end_message(path, options, at.frame, options.rate));
            return STATUS_FAILED;
        }
    }
    const bool bar_wanted = !options.quiet && console_error_is_terminal();
    const int64_t expected = expected_render_frames(options, song, frame_limit, bar_wanted);
    if (console_interrupt_signal() != 0) return console_interrupt_status();
    RenderRequest request;
    request.path = options.wav_path;
    request.frame_limit = frame_limit;
    request.length_frames = expected;
    request.rate = options.rate;
    request.samples = options.format.value_or(SampleFormat::s16);
    RenderResult result;
    std::string error;
    const bool written =
        render_with_progress_bar(renderer_frames(*renderer), request, bar_wanted, &result, &error);
    // Whether the song came back to an order it had played within the frames rendered.
    const RenderPosition at = renderer_position(*renderer);
    if (written && until_end && !(at.ended || at.loops > 0)) {
        std::fprintf(stderr, "zoramel: %s: the song does not end within %.0f s; %s stops there\n",
                     terminal_text(module_source_name(path)).c_str(), LONGEST_SONG_SECONDS,
                     terminal_text(options.wav_path).c_str());
    }
    return render_status(written, result, options.wav_path, options.quiet, error);
}

}  // namespace

SoundSettings chosen_sound(const Options& options) {
    SoundSettings sound = chosen_rules(options) == RuleSet::demo ? DEMO_SOUND : player_sound();
    if (options.interpolation)
        sound.interpolation = static_cast<Interpolation>(*options.interpolation);
    if (options.stereo_percent) sound.stereo_percent = *options.stereo_percent;
    if (options.limiter) sound.limiter = *options.limiter;
    return sound;
}

int render_song_offline(const Options& options, const Song& song, const std::string& path) {
    return render_offline(options, song, path);
}

int run_play(const Options& options) {
    // The patch file's bank first: every module of the run takes its samples from it.
    std::unique_ptr<PatchedBank> patched;
    if (!options.patches.empty()) {
        patched = load_patched_bank(options.patches, true);
        if (!patched) {
            return console_interrupt_signal() != 0 ? console_interrupt_status() : STATUS_FAILED;
        }
    }
    if (options.wav_path.empty()) {
        playback.renderer.gain = gain_factor(options.gain_db);
        playback.renderer.passes = chosen_passes(options);
        playback.renderer.sound = chosen_sound(options);
        playback.renderer.state.tempo_factor = options.tempo_factor.value_or(1.0);
        playback.renderer.state.pitch_factor = options.pitch_factor.value_or(1.0);
        set_channel_mutes(playback, chosen_mutes(options));
        // The live view's meters, on a terminal only, where v can show them at any time.
        playback.renderer.level_meters = console_is_terminal();
        playback.rate = options.rate;
        // The modules given, then the playlist's, in a random order with --shuffle.
        std::vector<std::string> modules = options.modules;
        std::string error;
        if (!options.playlist.empty() && !read_playlist(options.playlist, modules, &error)) {
            if (console_interrupt_signal() != 0) return console_interrupt_status();
            print_error(error);
            return STATUS_FAILED;
        }
        if (options.shuffle) shuffle_modules(modules, clock_seed());
        return play_all_on_device(options, modules, patched.get());
    }
    const std::string& path = options.modules.front();
    std::string error;
    const std::unique_ptr<Song> song =
        load_song_from_path(path, &error, patched ? patched->fill() : SampleFill{});
    if (song == nullptr) {
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        print_error(error);
        return STATUS_FAILED;
    }
    if (patched) report_unused_entries(*patched, *song, module_source_name(path));
    return render_offline(options, *song, path);
}
