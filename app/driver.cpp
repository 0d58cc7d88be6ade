// SPDX-License-Identifier: MIT
// The demo: banner, start-up render, loading the embedded song with the bank's samples, playback
// with the status line, and shutdown.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/console.h"
#include "app/offline_render.h"
#include "app/output_file.h"
#include "app/progress_bar.h"
#include "app/render_report.h"
#include "app/song_info.h"
#include "app/startup_render.h"
#include "app/status_loop.h"
#include "app/terminal_text.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "data/demo.h"
#include "song/embedded_song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

const char* const RULE =
    "=========================================================================\n";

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

// Renders the loaded song into options.wav_path with a progress bar, through the song renderer
// by the chosen rules (the demo's own unless --rules says otherwise) and with their sound, on
// past the song's end as the device plays it; the exit status.
int render_demo_to_file(const Options& options, const Song& song, float gain) {
    // The length is the demo's own (its end passes 76 s of reported song time) or --seconds, at
    // the --rate; the dry run that finds the former costs a few milliseconds.
    auto dry = std::make_unique<PlayerState>();
    dry->rules = playback.renderer.state.rules;
    dry->mix_rate = options.rate;
    const int64_t length = options.seconds < 0 ? demo_length_frames(song, *dry)
                                               : std::llround(options.seconds * options.rate);
    auto renderer = std::make_unique<SongRenderer>();
    renderer->state.rules = playback.renderer.state.rules;
    renderer->passes = 0;
    renderer->gain = gain;
    renderer->sound = chosen_rules(options) == RuleSet::demo ? DEMO_SOUND : player_sound();
    std::string error;
    if (!renderer_open(*renderer, song, options.rate, &error)) {
        print_error(error);
        return STATUS_FAILED;
    }
    RenderRequest request;
    request.path = options.wav_path;
    request.frame_limit = length;
    request.length_frames = length;
    request.rate = options.rate;
    request.samples = options.format.value_or(SampleFormat::s16);
    RenderResult result;
    const bool written = render_with_progress_bar(renderer_frames(*renderer), request,
                                                  !options.quiet, &result, &error);
    return render_status(written, result, options.wav_path, options.quiet, error);
}

}  // namespace

int run_demo(const Options& options) {
    // An output that cannot be written fails before the start-up render. A WAV stream takes
    // standard output: the banner and the greetings go to standard error then.
    std::string error;
    const bool stream = options.wav_path == STANDARD_STREAM;
    if (!options.wav_path.empty() && !stream && !output_file_check(options.wav_path, &error)) {
        print_error(error);
        return STATUS_FAILED;
    }
    if (stream) console_text_to_stderr();
    console_open();
    bank_setup(bank);
    print_banner();
    if (!startup_render(bank, engine, true)) {
        console_close();
        return console_interrupt_status();
    }

    std::unique_ptr<Song> song = load_embedded_song(SampleFill{fill_demo_sample, &bank});
    if (!song) {
        console_print("Error loading song\n");
        return STATUS_OK;
    }
    const float gain = static_cast<float>(decibels_to_gain(options.gain_db));

    playback.renderer.state.rules = rules_for(chosen_rules(options), *song);
    if (!options.wav_path.empty()) {
        const int status = render_demo_to_file(options, *song, gain);
        console_close();
        return status;
    }

    playback.renderer.gain = gain;
    // As the library's player by the same rules sounds (the demo's own mixer by its own rules).
    if (chosen_rules(options) != RuleSet::demo) playback.renderer.sound = player_sound();
    playback.device_name = options.device;
    if (!start_playback(playback, song.get())) {
        // Without a device the status loop would never see the song time move: say why and stop.
        print_error(playback.last_error);
        free_song(playback, std::move(song));
        console_close();
        return STATUS_FAILED;
    }
    console_print("%s", RULE);
    const int loop_status = run_demo_status_loop(playback);
    free_song(playback, std::move(song));
    console_close();
    if (loop_status != 0) return loop_status;
    return console_interrupt_signal() != 0 ? console_interrupt_status() : STATUS_OK;
}
