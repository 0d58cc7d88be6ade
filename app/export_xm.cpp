// SPDX-License-Identifier: MIT
// zoramel --export-xm FILE: renders the sample bank as at start-up, loads the embedded module with
// the bank's samples in it (each converted to 16-bit as the demo's loader hook does) and writes
// the result as a standard XM module that other trackers and players open.
// zoramel --export-xm FILE MODULE: loads the module (XM, MOD or S3M) and writes it as an XM
// module that plays the same by FastTracker 2's rules (song/xm_conversion.h); with --patches
// PATCHES its samples are those of the patch file's bank (app/patched_song.h).
// zoramel --export-xm FILE --patches PATCHES: the template, the bank's sounds as instruments and
// one empty pattern.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/output_file.h"
#include "app/patched_song.h"
#include "app/song_info.h"
#include "app/sound_writer.h"
#include "app/startup_render.h"
#include "app/terminal_text.h"
#include "data/demo.h"
#include "player/player_state.h"
#include "song/embedded_song.h"
#include "song/file_stream.h"
#include "song/song_stream.h"
#include "song/xm_conversion.h"
#include "song/xm_loader.h"
#include "song/xm_writer.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

int fail(OutputFile& file, const std::string& message) {
    output_file_discard(file);
    print_error(message);
    return STATUS_FAILED;
}

// Writes `song` as XM into the open file, with the line that says what was written.
int write_song(const Options& options, OutputFile& file, const Song& song, RuleSet rules,
               const std::string& what) {
    std::string error;
    std::vector<uint8_t> bytes;
    const bool packed = write_xm(song, bytes, &error);
    auto player = std::make_unique<PlayerState>();
    player->rules = rules_for(rules, song);
    const int64_t length =
        song_length_frames(song, *player, std::llround(LONGEST_SONG_SECONDS * MIX_RATE));
    if (!packed) return fail(file, write_error(options.export_xm, error));
    if (!output_file_write_all(file, bytes.data(), bytes.size(), &error)) return fail(file, error);
    if (!options.quiet) {
        const std::string played = length >= 0 ? song_time_text(length) + " once through, " : "";
        std::fprintf(stderr, "zoramel: wrote \"%s\" (%s, %s%s)\n",
                     terminal_text(options.export_xm).c_str(), what.c_str(), played.c_str(),
                     size_text(static_cast<int64_t>(bytes.size())).c_str());
    }
    return STATUS_OK;
}

// --export-xm FILE MODULE: the module converted, its samples from `patched` when given.
int convert_module(const Options& options, OutputFile& file, PatchedBank* patched) {
    std::string error;
    const std::string& path = options.modules.front();
    const std::unique_ptr<Song> source =
        load_song_file(path.c_str(), patched ? patched->fill() : SampleFill{}, &error);
    if (!source) return fail(file, error);
    if (patched) report_unused_entries(*patched, *source, path);
    std::string lost;
    const std::unique_ptr<Song> song = convert_for_xm(*source, &lost);
    if (!lost.empty() && !options.quiet) {
        std::fprintf(stderr, "zoramel: %s: XM cannot keep %s\n", terminal_text(path).c_str(),
                     lost.substr(0, lost.size() - 2).c_str());
    }
    const std::string what =
        patched ? "XM module of " + path + " with the samples of " + options.patches
                : "XM module converted from " + path;
    return write_song(options, file, *song, RuleSet::ft2, what);
}

// The module's name: the patch file's, without its directory and extension.
std::string template_title(const std::string& patches) {
    std::string name = patches.substr(patches.find_last_of("/\\") + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

int run_export_xm(const Options& options) {
    // The temporary file is created first, so that an unwritable target fails before the long
    // render, and the target itself is only replaced by a complete module.
    OutputFile file;
    std::string error;
    if (!output_file_begin(options.export_xm, file, &error)) return fail(file, error);
    std::unique_ptr<PatchedBank> patched;
    if (!options.patches.empty()) {
        // A song takes its instruments by the table; the template shows every sound without one.
        patched = load_patched_bank(options.patches, !options.modules.empty());
        if (!patched) {
            output_file_discard(file);
            return console_interrupt_signal() != 0 ? console_interrupt_status() : STATUS_FAILED;
        }
    }
    if (!options.modules.empty()) return convert_module(options, file, patched.get());
    if (patched) {
        const std::unique_ptr<Song> song = template_song(*patched, template_title(options.patches));
        if (song->instrument_count == 0) {
            return fail(file,
                        options.patches + ": no slot holds a sound (nothing for the template)");
        }
        const int status = write_song(options, file, *song, RuleSet::ft2,
                                      "XM template with " + std::to_string(song->instrument_count) +
                                          " instruments of " + options.patches);
        // Without a table, --play of a song made from the template needs the one it was made by.
        if (status == STATUS_OK && !options.quiet && patched->text.instruments.empty()) {
            std::fprintf(stderr,
                         "zoramel: %s has no instrument table; to play a song made from "
                         "the template, add:\n%s",
                         terminal_text(options.patches).c_str(),
                         template_table_text(*song).c_str());  // slot names: letters, digits, _ -
        }
        return status;
    }

    // Large records: on the heap rather than the stack.
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    if (!startup_render(*bank, *engine, false)) {
        output_file_discard(file);
        return console_interrupt_status();
    }

    const std::unique_ptr<Song> song =
        load_embedded_song(SampleFill{fill_demo_sample, bank.get()}, &error);
    if (!song) return fail(file, error);
    return write_song(options, file, *song, chosen_rules(options), "XM module");
}
