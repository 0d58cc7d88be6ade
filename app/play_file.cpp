// zoramel --play FILE.xm: a module from a file, with its own sample data, played once through (or
// on without end with --loop) on the audio device with a status line, or rendered offline with
// --wav OUT.
//
// Once through means: up to the first row start that would go back to an order already played
// (the end of the order list wrapping to the restart position, or a Bxx / Dxy to a played order).
// The block fill stops at that tick, which falls at an exact frame, so an offline render ends on
// that frame and the device falls silent there; the status loop then ends once the block being
// heard lies past it.
//
// The status line shows the module's name and the length of one pass, found before playback by a
// dry run of the sequencer without mixing (song_length_frames), so it is known from the start.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/commands.h"
#include "app/console.h"
#include "app/offline_render.h"
#include "app/progress_bar.h"
#include "app/song_info.h"
#include "app/status_loop.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "song/file_stream.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"

namespace {

// A song played once that never comes back to an order it has played (an endless pattern loop)
// is cut off here in an offline render without --seconds.
constexpr double LONGEST_SONG_SECONDS = 3600.0;

Playback playback;  // large (channels and voices); alive until exit

// What the status line says about the module: its name and the length of one pass.
struct ModuleInfo {
    std::string name;
    std::string length;  // "m:ss.cc", or "no end" for a song that does not come back within an hour
};

// The time shown is that of the first frame being heard, on the same clock as the length (frames),
// so the line ends at the module's length; the demo's own line keeps the song's millisecond count.
std::string play_status_line(const Song& song, const ModuleInfo& info, int32_t order, int32_t row,
                             int64_t heard_frame) {
    char line[160];
    std::snprintf(line, sizeof line, "ord %3d/%-3d row %2d  %s / %s  %s      \r", order,
                  song.song_length, row, song_time_text(heard_frame).c_str(), info.length.c_str(),
                  info.name.c_str());
    return line;
}

int64_t heard_frame_within_song(const Playback& playback) {
    int64_t heard = get_heard_frame(playback);
    const int64_t end = playback.song_end_frame.load(std::memory_order_acquire);
    if (playback.stop_at_song_end && end >= 0 && heard > end) heard = end;
    return heard;
}

// Status line of the position being heard, 25 looks a second (printed when it changes), until
// the song's end has been heard (when played once), `frame_limit` frames have been heard (when
// not negative), Escape or an interrupt. The line is printed before the end tests, so that the
// last line shows where the song ended even when a device takes the whole song before the first
// look. A device that stops for good ends the loop with its message and status 1 (the heard
// block would never move on).
int run_play_status_loop(const Song& song, const ModuleInfo& info, int64_t frame_limit) {
    std::string shown;
    for (;;) {
        if (console_key_waiting() && console_read_key() == KEY_ESCAPE) break;
        if (console_interrupt_signal() != 0) break;
        show_status_line(shown, play_status_line(song, info, get_play_order(playback, &song),
                                                 get_play_row(playback, &song),
                                                 heard_frame_within_song(playback)));
        if (playback.stop_at_song_end && song_end_heard(playback)) break;
        if (frame_limit >= 0 && get_heard_frame(playback) >= frame_limit) break;
        if (report_device_failure(playback)) return 1;
        wait_for_next_look();
    }
    return 0;
}

int play_on_device(const Options& options, std::unique_ptr<Song> song) {
    const int64_t length = song_length_frames(*song, playback.player, std::llround(LONGEST_SONG_SECONDS * MIX_RATE));
    const ModuleInfo info{song_display_name(*song, options.play_path),
                          length < 0 ? "no end" : song_time_text(length)};
    playback.device_name = options.device;
    if (!start_playback(playback, song.get())) {
        std::fprintf(stderr, "zoramel: %s\n", playback.last_error.c_str());
        free_song(playback, std::move(song));
        return 1;
    }
    console_open();
    const int64_t frame_limit = options.seconds < 0 ? -1 : std::llround(options.seconds * MIX_RATE);
    const int loop_status = run_play_status_loop(*song, info, frame_limit);
    console_print("\n");
    free_song(playback, std::move(song));
    console_close();
    if (loop_status != 0) return loop_status;
    return console_interrupt_signal() != 0 ? console_interrupt_status() : 0;
}

int render_offline(const Options& options, std::unique_ptr<Song> song) {
    const bool until_end = options.seconds < 0;
    const double seconds = until_end ? LONGEST_SONG_SECONDS : options.seconds;
    // The bar runs to the song's end or the given length, whichever comes first. The song's length
    // takes a dry run of the sequencer, so it is only worked out when there is a bar to draw.
    int64_t total = std::llround(seconds * MIX_RATE);
    if (!options.loop && isatty(STDERR_FILENO)) {
        const int64_t length = song_length_frames(*song, playback.player, total);
        if (length >= 0) total = length;
    }
    ProgressBar bar;
    progress_bar_start(bar, total);
    const RenderProgress progress = render_progress(bar);
    std::string error;
    const bool written = render_to_file(playback, *song, options.wav_path, seconds, &error, &progress);
    progress_bar_finish(bar);
    const bool cut_off = until_end && playback.song_end_frame.load() < 0;
    free_song(playback, std::move(song));
    if (!written) {
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        std::fprintf(stderr, "zoramel: %s\n", error.c_str());
        return 1;
    }
    if (cut_off) {
        std::fprintf(stderr, "zoramel: %s: the song does not end within %.0f s; %s stops there\n",
                     options.play_path.c_str(), LONGEST_SONG_SECONDS, options.wav_path.c_str());
    }
    return 0;
}

}  // namespace

int run_play(const Options& options) {
    set_stream_callbacks(file_stream_open, file_stream_close, file_stream_read, file_stream_seek,
                         file_stream_tell);
    std::string error;
    std::unique_ptr<Song> song = load_song(options.play_path.c_str(), nullptr, nullptr, &error);
    if (song == nullptr) {
        std::fprintf(stderr, "zoramel: %s\n", error.c_str());
        return 1;
    }
    playback.stop_at_song_end = !options.loop;
    playback.player.rules = rules_for(chosen_rules(options), *song);
    return options.wav_path.empty() ? play_on_device(options, std::move(song))
                                    : render_offline(options, std::move(song));
}
