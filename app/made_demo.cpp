// SPDX-License-Identifier: MIT
// A made demo running (zoramel --make-demo wrote it): the program carries its title, greetings,
// song and patch text after its image (app/demo_payload.h). At start-up it shows the title as its
// banner, renders the patch text's set into an empty bank with one greeting line each time its
// share of the ops is done, loads the song with its samples from the bank's slots by the patch
// text's instrument table, and plays it as zoramel --play SONG --patches FILE plays it: by the
// module's own tracker's rules unless --rules says otherwise, with that rule set's sound, once
// through; on the device with the demo's status line and keys, or into --wav.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/console.h"
#include "app/demo_payload.h"
#include "app/output_file.h"
#include "app/patched_song.h"
#include "app/play_file.h"
#include "app/status_loop.h"
#include "app/terminal_text.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "song/module_loader.h"
#include "synth/patch_text.h"
#include "synth/render.h"
#include "synth/sample_bank.h"
#include "synth/slot_fill.h"

namespace {

constexpr int BANNER_WIDTH = 73;
const char* const RULE =
    "=========================================================================\n";

// The program's playback: large, and alive until exit.
Playback playback;

// The columns a UTF-8 text takes (one a character).
int text_columns(const std::string& text) {
    int columns = 0;
    for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns;
}

// The lines of `text` ("\n" between them).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The demo's frame around the title, each of its lines centred in the rule's width.
void print_banner(const std::string& title) {
    console_print("%s\n", RULE);
    for (const std::string& line : lines_of(title)) {
        const std::string shown = terminal_text(line);
        const int indent = std::max(0, (BANNER_WIDTH - text_columns(shown)) / 2);
        console_print("%*s%s\n", indent, "", shown.c_str());
    }
    console_print("\n        Rendering samples... Please wait.\n\n");
    console_print("%s\n", RULE);
}

// The greeting lines shown while the set renders: line k of n once (k + 1) / n of the ops are
// done, after a marker of the share done as the demo's own lines have it ("(....40)"), its text
// starting in column 15.
struct Greeter {
    std::vector<std::string> lines;
    int ops = 0;
    size_t shown = 0;

    void show_due(int ops_done) {
        while (shown < lines.size() &&
               static_cast<int64_t>(shown + 1) * ops <=
                   static_cast<int64_t>(ops_done) * static_cast<int64_t>(lines.size())) {
            const int percent = ops == 0 ? 100 : ops_done * 100 / ops;
            char marker[16];
            std::snprintf(marker, sizeof marker, "(....%d)", percent);
            console_print("%-14s%s\n", marker, terminal_text(lines[shown]).c_str());
            ++shown;
        }
    }
};

bool op_done(int ops_done, void* context) {
    static_cast<Greeter*>(context)->show_due(ops_done);
    return console_interrupt_signal() == 0;
}

// Reads the carried patch text, its includes served from the payload.
bool read_carried_patches(const DemoPayload& payload, PatchText& text, std::string* error) {
    const PatchTextSource carried = [&](const std::string& name, std::string* included) {
        for (size_t k = 1; k < payload.patches.size(); ++k) {
            if (payload.patches[k].name != name) continue;
            *included = payload.patches[k].text;
            return true;
        }
        return false;
    };
    const DemoPatchFile& main = payload.patches.front();
    return read_patch_text(main.text, main.name, carried, &text, error);
}

// The options of the --play run that this one plays as.
Options as_play(const Options& options, const DemoPayload& payload) {
    Options play = options;
    play.command = Command::Play;
    play.modules = {payload.song_name};
    return play;
}

int play_on_device(const Options& play, const Song& song) {
    playback.renderer.state.rules = rules_for(chosen_rules(play), song);
    playback.renderer.gain = static_cast<float>(decibels_to_gain(play.gain_db));
    playback.renderer.passes = 1;
    playback.renderer.sound = chosen_sound(play);
    playback.device_name = play.device;
    if (!start_playback(playback, &song)) {
        print_error(playback.last_error);
        return STATUS_FAILED;
    }
    console_print("%s", RULE);
    const int status = run_demo_status_loop(playback, true);
    stop_playback(playback, &song);
    return status;
}

}  // namespace

int run_made_demo(const Options& options, const DemoPayload& payload) {
    std::string error;
    const bool stream = options.wav_path == STANDARD_STREAM;
    if (!options.wav_path.empty() && !stream && !output_file_check(options.wav_path, &error)) {
        print_error(error);
        return STATUS_FAILED;
    }
    PatchText patches;
    if (!read_carried_patches(payload, patches, &error)) {
        print_error("the demo's patch text: " + error);
        return STATUS_FAILED;
    }
    if (stream) console_text_to_stderr();
    console_open();
    print_banner(payload.title);
    // The bank and the loader's hook as --play --patches has them, rendered with the greetings.
    Greeter greeter{lines_of(payload.greetings), patches.set.view().op_count, 0};
    if (payload.greetings.empty()) greeter.lines.clear();
    const std::unique_ptr<PatchedBank> patched =
        render_patched_bank(std::move(patches), op_done, &greeter);
    if (!patched) {
        console_close();
        return console_interrupt_status();
    }
    greeter.show_due(greeter.ops);

    const std::unique_ptr<Song> song =
        load_song_memory(payload.song.data(), static_cast<int32_t>(payload.song.size()),
                         patched->fill(), payload.song_name.c_str(), &error);
    if (!song) {
        console_close();
        print_error(error);
        return STATUS_FAILED;
    }
    const Options play = as_play(options, payload);
    const int status = !options.wav_path.empty()
                           ? render_song_offline(play, *song, payload.song_name)
                           : play_on_device(play, *song);
    console_close();
    if (status != STATUS_OK) return status;
    return console_interrupt_signal() != 0 ? console_interrupt_status() : STATUS_OK;
}
