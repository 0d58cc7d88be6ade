// The demo: banner, start-up render, loading the embedded song with the bank's samples, playback
// with the status line, and shutdown.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/bank_fill.h"
#include "app/commands.h"
#include "app/console.h"
#include "app/offline_render.h"
#include "app/output_file.h"
#include "app/progress_bar.h"
#include "app/render_schedule.h"
#include "app/status_loop.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "song/embedded_song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

const char* const RULE = "=========================================================================\n";

void print_banner() {
    console_print("%s\n", RULE);
    console_print("            HELIODRA\n");
    console_print("             and Vorle demogroup\n");
    console_print("               proudly presents\n");
    console_print("         new samplegeneration engine\n");
    console_print("             Vorle ZORAMEL 1.0\n\n");
    console_print("        Rendering samples... Please wait.\n\n");
    console_print("%s\n", RULE);
}

// The program's single bank, engine state and playback: large, and alive until exit.
SampleBank bank;
EngineState engine;
Playback playback;

// Renders the loaded song into options.wav_path with a progress bar; the exit status.
int render_demo_to_file(const Options& options, std::unique_ptr<Song> song) {
    ProgressBar bar;
    const double seconds = options.seconds < 0 ? DEMO_END_SECONDS : options.seconds;
    progress_bar_start(bar, std::llround(seconds * MIX_RATE));
    const RenderProgress progress = render_progress(bar);
    std::string error;
    const bool written = render_to_file(playback, *song, options.wav_path, options.seconds, &error, &progress);
    progress_bar_finish(bar);
    free_song(playback, std::move(song));
    if (written) return 0;
    if (console_interrupt_signal() != 0) return console_interrupt_status();
    std::fprintf(stderr, "zoramel: %s\n", error.c_str());
    return 1;
}

}  // namespace

int run_demo(const Options& options) {
    // An output that cannot be written fails before the start-up render.
    std::string error;
    if (!options.wav_path.empty() && !output_file_check(options.wav_path, &error)) {
        std::fprintf(stderr, "zoramel: %s\n", error.c_str());
        return 1;
    }
    console_open();
    bank_setup(bank);
    print_banner();
    if (!render_schedule(bank, engine, true)) {
        console_close();
        return console_interrupt_status();
    }

    set_stream_callbacks(resource_stream_open, resource_stream_close, resource_stream_read,
                         resource_stream_seek, resource_stream_tell);
    std::unique_ptr<Song> song = load_song(nullptr, fill_sample_from_bank, &bank);
    if (!song) {
        console_print("Error loading song\n");
        return 0;
    }

    playback.player.rules = rules_for(chosen_rules(options), *song);
    if (!options.wav_path.empty()) {
        const int status = render_demo_to_file(options, std::move(song));
        console_close();
        return status;
    }

    playback.device_name = options.device;
    if (!start_playback(playback, song.get())) {
        // Without a device the status loop would never see the song time move: say why and stop.
        std::fprintf(stderr, "zoramel: %s\n", playback.last_error.c_str());
        free_song(playback, std::move(song));
        console_close();
        return 1;
    }
    console_print("%s", RULE);
    const int loop_status = run_status_loop(playback, song.get());
    console_print("\n");
    free_song(playback, std::move(song));
    console_close();
    if (loop_status != 0) return loop_status;
    return console_interrupt_signal() != 0 ? console_interrupt_status() : 0;
}
