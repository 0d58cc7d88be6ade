// SPDX-License-Identifier: MIT
// The audition (app/audition.h). On the device the song loops without end; a new render is handed
// to playback by starting it again with the new song (the streaming thread stopped, the ring
// primed from the new song's start, the device started afresh), so that the new sound is heard at
// once rather than after the two seconds the ring holds, and the streaming thread never meets a
// song being replaced. Rendering runs on the main thread while the old song plays on.
#include "app/audition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/console.h"
#include "app/file_watch.h"
#include "app/offline_render.h"
#include "app/output_file.h"
#include "app/patch_file.h"
#include "app/patched_song.h"
#include "app/render_report.h"
#include "app/song_info.h"
#include "app/status_loop.h"
#include "app/terminal_text.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "player/player.h"
#include "player/rules.h"
#include "song/song_text.h"
#include "synth/engine_state.h"

namespace {

constexpr int MAX_PATTERN_ROWS = 256;
constexpr int MAX_SPEED = 31;  // ticks per row
constexpr uint8_t FULL_VOLUME = 64;
constexpr int32_t CENTRE_PAN = 128;

// The pattern rows that a pass of `ticks` ticks takes at `speed`.
int rows_for(int64_t ticks, int speed) { return static_cast<int>((ticks + speed - 1) / speed); }

}  // namespace

std::unique_ptr<Song> audition_song(const SampleBank& bank, int slot, int note, int64_t gap,
                                    const std::string& name) {
    const std::vector<double>& samples = bank.slots[slot];
    if (samples.empty()) return nullptr;
    auto song = std::make_unique<Song>();
    song->flags = SONG_FLAG_LINEAR;
    std::unique_ptr<Sample> sample = bank_slot_sample(bank, slot, name);
    Instrument instrument;
    instrument.sample_count = 1;
    instrument.samples[0] = std::move(sample);
    std::fill(std::begin(instrument.sample_map), std::end(instrument.sample_map), uint8_t{0});
    std::snprintf(instrument.name, sizeof instrument.name, "%s", name.c_str());
    song->instruments.push_back(std::move(instrument));
    song->instrument_count = 1;

    // The note sounds for the slot's length at the frequency the player gives it.
    const int32_t period =
        note_period(*song, DEMO_RULES, note - 1 + BANK_RELATIVE_NOTE, BANK_FINETUNE);
    const double frequency = std::max(1, period_frequency(*song, period, 0));
    const auto sound =
        static_cast<int64_t>(std::ceil(static_cast<double>(samples.size()) * MIX_RATE / frequency));
    const int64_t ticks =
        std::max<int64_t>(1, (sound + gap + AUDITION_TICK_FRAMES - 1) / AUDITION_TICK_FRAMES);
    // At most 256 rows a pattern: a longer pass takes slower rows, then patterns of rest after the
    // note's, one pattern of 256 rows played as often as it is needed and one for the rows left.
    const int ticks_per_row = static_cast<int>(
        std::clamp<int64_t>((ticks + MAX_PATTERN_ROWS - 1) / MAX_PATTERN_ROWS, 1, MAX_SPEED));
    const auto add_pattern = [&song](int rows) {
        Pattern pattern;
        pattern.row_count = rows;
        pattern.cells.assign(static_cast<size_t>(rows), NoteCell{});
        song->patterns.push_back(std::move(pattern));
        return static_cast<uint8_t>(song->patterns.size() - 1);
    };
    int rows = rows_for(ticks, ticks_per_row);
    int full_rest = -1;
    while (rows > 0 && song->song_length < ORDER_TABLE_SIZE) {
        const int count = std::min(rows, MAX_PATTERN_ROWS);
        uint8_t pattern = 0;
        if (song->song_length > 0 && count == MAX_PATTERN_ROWS) {
            if (full_rest < 0) full_rest = add_pattern(count);
            pattern = static_cast<uint8_t>(full_rest);
        } else {
            pattern = add_pattern(count);
        }
        song->orders[song->song_length++] = pattern;
        rows -= count;
    }
    song->patterns[0].cells[0] = NoteCell{static_cast<uint8_t>(note), 1, 0, 0, 0};
    song->pattern_count = static_cast<int32_t>(song->patterns.size());
    song->used_pattern_count = song->pattern_count;
    song->channel_count = 1;
    song->restart_position = 0;
    song->default_speed = static_cast<int16_t>(ticks_per_row);
    song->default_bpm = AUDITION_BPM;
    song->initial_global_volume = FULL_VOLUME;
    song->channel_pan[0] = CENTRE_PAN;
    std::snprintf(song->name, sizeof song->name, "%s", name.c_str());
    return song;
}

int64_t audition_pass_frames(const Song& song) {
    int64_t rows = 0;
    for (int k = 0; k < song.song_length; ++k) rows += song.patterns[song.orders[k]].row_count;
    return rows * song.default_speed * AUDITION_TICK_FRAMES;
}

namespace {

Playback playback;  // large (channels and voices); alive until exit

// One good render of the auditioned slot.
struct SlotSound {
    std::unique_ptr<Song> song;
    std::string name;  // the slot's name as the text gives it, or its number
    int64_t pass_frames = 0;
};

// Reads and renders the patch file (the files it reads noted in `watch`) and builds the song of
// the slot at the note. False with the reason in *error ("" for an interrupt).
bool render_slot(const Options& options, int64_t gap, FileWatch& watch, SlotSound& sound,
                 double& milliseconds, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    watch_clear(watch);
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    SlotNames names;
    const auto noted = [&watch](const std::string& path) { watch_file(watch, path); };
    if (!render_patch_file(options.patches, *bank, *engine, &names, error, noted, 0)) return false;
    const int slot = find_slot(options.slot, names, "--audition", options.patches, error);
    if (slot < 0) return false;
    const std::string name = names[slot].empty() ? "slot " + std::to_string(slot) : names[slot];
    std::unique_ptr<Song> song = audition_song(*bank, slot, options.note, gap, name);
    if (!song) {
        *error = terminal_text(options.patches) + ": slot " + terminal_text(name) +
                 " is empty after its set";
        return false;
    }
    sound.pass_frames = audition_pass_frames(*song);
    sound.song = std::move(song);
    sound.name = name;
    milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return true;
}

void report_render(const Options& options, const SlotSound& sound, double milliseconds) {
    if (options.quiet) return;
    console_print("rendered %s at %s in %.0f ms\n", terminal_text(sound.name).c_str(),
                  note_name(options.note).c_str(), milliseconds);
}

// The failure of a render: the reader's message; nothing for an interrupt.
void report_failure(const std::string& error) {
    if (!error.empty()) print_error(error);
}

// --- Into a file ---------------------------------------------------------------------------

// One play of the note, written to --wav OUT.
bool write_sound(const Options& options, const SlotSound& sound, std::string* error,
                 RenderResult* result) {
    auto renderer = std::make_unique<SongRenderer>();
    renderer->state.rules = rules_for(RuleSet::demo, *sound.song);
    renderer->passes = 1;
    renderer->gain = AUDITION_LIFT * static_cast<float>(decibels_to_gain(options.gain_db));
    renderer->sound = DEMO_SOUND;
    if (!renderer_open(*renderer, *sound.song, MIX_RATE, error)) return false;
    RenderRequest request;
    request.path = options.wav_path;
    request.frame_limit = sound.pass_frames;
    request.length_frames = sound.pass_frames;
    return render_to_file(renderer_frames(*renderer), request, result, error);
}

int audition_to_file(const Options& options) {
    std::string error;
    if (options.wav_path != STANDARD_STREAM && !output_file_check(options.wav_path, &error)) {
        print_error(error);
        return STATUS_FAILED;
    }
    if (options.wav_path == STANDARD_STREAM) console_text_to_stderr();
    FileWatch watch;
    SlotSound sound;
    double milliseconds = 0;
    if (!render_slot(options, 0, watch, sound, milliseconds, &error)) {
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        report_failure(error);
        return STATUS_FAILED;
    }
    report_render(options, sound, milliseconds);
    RenderResult result;
    const bool written = write_sound(options, sound, &error, &result);
    if (!options.watch || !written) {
        return render_status(written, result, options.wav_path, options.quiet, error);
    }
    // Each good render writes the file again (under a temporary name, renamed when whole); a
    // failed one leaves the last good file as it is.
    console_open();
    for (;;) {
        if (console_interrupt_signal() != 0) break;
        if (key_action(console_key_waiting() ? console_read_key() : KEY_NONE) == KeyAction::Quit)
            break;
        if (watch_saved(watch, std::chrono::steady_clock::now())) {
            SlotSound next;
            if (!render_slot(options, 0, watch, next, milliseconds, &error)) {
                report_failure(error);
                continue;
            }
            report_render(options, next, milliseconds);
            if (!write_sound(options, next, &error, &result)) print_error(error);
        }
        console_wait_for_key(WATCH_POLL_MS);
    }
    console_close();
    return console_interrupt_signal() != 0 ? console_interrupt_status() : STATUS_OK;
}

// --- On the device ----------------------------------------------------------------------------

constexpr const char* AUDITION_KEYS_HELP =
    "keys: q or Escape quit, Space stop (again: play from the start), Enter or r\n"
    "      play again at once, + and - volume, h these keys";

bool is_replay_key(int key) { return key == '\r' || key == '\n' || key == 'r' || key == 'R'; }

// The line: the slot, the note, the play's count and where in it the ear is.
std::string audition_line(const SlotSound& sound, int note, const PlayPosition& position) {
    const int64_t pass = std::max<int64_t>(sound.pass_frames, 1);
    const int64_t plays = position.heard_frame / pass + 1;
    const std::string at = song_time_text(position.heard_frame % pass);
    const std::string marks = playback_marks(playback, false);
    char line[160];
    std::snprintf(line, sizeof line, "%s at %s  play %lld  %s / %s", sound.name.c_str(),
                  note_name(note).c_str(), static_cast<long long>(plays), at.c_str(),
                  song_time_text(pass).c_str());
    char bare[96];
    std::snprintf(bare, sizeof bare, "%s %s", note_name(note).c_str(), at.c_str());
    const int columns = console_is_terminal() ? console_text_columns() : 0;
    return first_fitting(
        {terminal_text(line) + marks + "      \r", bare + playback_marks(playback, true)}, columns);
}

// Plays `sound` from its start: a new start of the playback with its song, after which the song
// that played before is no longer read.
bool play_from_start(SlotSound& sound) {
    playback.renderer.state.rules = rules_for(RuleSet::demo, *sound.song);
    return start_playback(playback, sound.song.get());
}

int audition_on_device(const Options& options) {
    const auto gap = static_cast<int64_t>(std::llround(AUDITION_GAP_SECONDS * MIX_RATE));
    FileWatch watch;
    SlotSound sound;
    double milliseconds = 0;
    std::string error;
    if (!render_slot(options, gap, watch, sound, milliseconds, &error)) {
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        report_failure(error);
        return STATUS_FAILED;
    }
    report_render(options, sound, milliseconds);
    playback.device_name = options.device;
    playback.renderer.passes = 0;  // the note again and again, until q
    playback.renderer.gain = AUDITION_LIFT * static_cast<float>(decibels_to_gain(options.gain_db));
    playback.renderer.sound = DEMO_SOUND;
    if (!play_from_start(sound)) {
        print_error(playback.last_error);
        return STATUS_FAILED;
    }
    console_open();
    StatusDisplay display;
    // The sound that a new render replaced, kept until the playback that reads it has stopped.
    SlotSound retired;
    int status = STATUS_OK;
    for (;;) {
        const int key = console_key_waiting() ? console_read_key() : KEY_NONE;
        const KeyAction action = key_action(key);
        if (action == KeyAction::Quit || console_interrupt_signal() != 0) break;
        bool restart = is_replay_key(key);
        if (action == KeyAction::Pause) {
            // Space stops; Space again plays from the start.
            if (playback_paused(playback)) {
                restart = true;
            } else {
                set_playback_paused(playback, true);
            }
        } else if (action == KeyAction::Help) {
            end_status_line(display);
            display = StatusDisplay{};
            console_print("%s\n", AUDITION_KEYS_HELP);
        } else {
            apply_playback_key(playback, action);
        }
        if (options.watch && watch_saved(watch, std::chrono::steady_clock::now())) {
            end_status_line(display);
            display = StatusDisplay{};
            SlotSound next;
            if (render_slot(options, gap, watch, next, milliseconds, &error)) {
                report_render(options, next, milliseconds);
                retired = std::move(sound);
                sound = std::move(next);
                restart = true;
            } else {
                report_failure(error);  // the last good sound plays on
                if (console_interrupt_signal() != 0) break;
            }
        }
        if (restart && !play_from_start(sound)) {
            end_status_line(display);
            print_error(playback.last_error);
            status = STATUS_FAILED;
            break;
        }
        retired = SlotSound{};  // the playback reads only `sound` now
        show_status_line(display, audition_line(sound, options.note, get_play_position(playback)),
                         0);
        if (report_device_failure(playback, display)) {
            status = STATUS_FAILED;
            break;
        }
        wait_for_next_look();
    }
    end_status_line(display);
    stop_playback(playback, sound.song.get());
    console_close();
    return console_interrupt_signal() != 0 ? console_interrupt_status() : status;
}

}  // namespace

int run_audition(const Options& options) {
    return options.wav_path.empty() ? audition_on_device(options) : audition_to_file(options);
}
