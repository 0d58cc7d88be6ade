// zoramel --info FILE.xm...: what a module holds, from the loaded song without playing it: title,
// tracker, channels, the order list, patterns, instruments with their samples, the frequency
// table, the default tempo and speed, and the length of one pass (the dry run of the status line).
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/console.h"
#include "app/module_file.h"
#include "app/song_info.h"
#include "audio/mixer.h"
#include "player/player_state.h"
#include "song/song.h"
#include "song/xm_loader.h"

namespace {

constexpr int ORDERS_PER_LINE = 16;
constexpr const char* FIELD = "  %-12s";  // the label column

const char* loop_text(uint8_t loop_mode) {
    switch (loop_mode) {
    case LOOP_FORWARD: return "forward loop";
    case LOOP_PINGPONG: return "ping-pong loop";
    default: return "no loop";
    }
}

void print_orders(const Song& song) {
    std::printf(FIELD, "orders");
    std::printf("%d, restart at %d\n", song.song_length, song.restart_position);
    for (int k = 0; k < song.song_length; k += ORDERS_PER_LINE) {
        std::printf(FIELD, "");
        for (int j = k; j < song.song_length && j < k + ORDERS_PER_LINE; ++j) {
            std::printf("%s%02X", j > k ? " " : "", song.orders[j]);
        }
        std::printf("\n");
    }
}

// A module's text as printed: printable, without the blanks that pad it.
std::string shown(const char* text) {
    std::string printed = printable_text(text);
    while (!printed.empty() && printed.back() == ' ') printed.pop_back();
    return printed;
}

// ` "NAME"`, or nothing for an empty name.
std::string quoted_name(const char* name) {
    const std::string text = shown(name);
    return text.empty() ? "" : " \"" + text + "\"";
}

void print_sample(int number, const Sample& sample) {
    std::printf("        %2d%s: ", number, quoted_name(sample.name).c_str());
    if (sample.length == 0) {
        std::printf("empty\n");
        return;
    }
    std::printf("%u frames, %d-bit, ", sample.length, sample.file_bits);
    if (sample.loop_mode == LOOP_FORWARD || sample.loop_mode == LOOP_PINGPONG) {
        std::printf("%s %u+%u", loop_text(sample.loop_mode), sample.loop_start, sample.loop_length);
    } else {
        std::printf("%s", loop_text(sample.loop_mode));
    }
    std::printf(", volume %d, finetune %d, relative note %d, pan %d\n", sample.volume,
                sample.finetune, sample.relative_note, sample.panning);
}

void print_instruments(const Song& song) {
    std::printf(FIELD, "instruments");
    std::printf("%d\n", song.instrument_count);
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& instrument = song.instruments[static_cast<size_t>(i)];
        std::printf("    %3d%s, ", i + 1, quoted_name(instrument.name).c_str());
        if (instrument.sample_count == 0) {
            std::printf("no samples\n");
            continue;
        }
        std::printf("%d sample%s\n", instrument.sample_count,
                    instrument.sample_count == 1 ? "" : "s");
        for (int j = 0; j < instrument.sample_count; ++j) {
            print_sample(j + 1, *instrument.samples[j]);
        }
    }
}

void print_length(const Song& song, RuleSet rules) {
    auto player = std::make_unique<PlayerState>();
    player->rules = rules_for(rules, song);
    const SongScan scan =
        scan_song(song, *player, std::llround(LONGEST_SONG_SECONDS * MIX_RATE), SCAN_BUDGET_MS);
    std::printf(FIELD, "length");
    switch (scan.outcome) {
    case ScanOutcome::Ended:
        std::printf("%s once through\n", song_time_text(scan.end_frame).c_str());
        break;
    case ScanOutcome::NoEnd:
        std::printf("no end (it does not come back to an order within %.0f minutes)\n",
                    LONGEST_SONG_SECONDS / 60);
        break;
    case ScanOutcome::GaveUp:
        std::printf("length unknown (the dry run stopped after %d ms)\n", SCAN_BUDGET_MS);
        break;
    case ScanOutcome::Interrupted:
    case ScanOutcome::Unplayable: std::printf("length unknown\n"); break;
    }
}

void print_module(const std::string& path, const Song& song, RuleSet rules) {
    std::printf("%s\n", module_source_name(path).c_str());
    std::printf(FIELD, "title");
    std::printf("%s\n", shown(song.name).c_str());
    std::printf(FIELD, "tracker");
    std::printf("%s\n", shown(song.tracker).c_str());
    std::printf(FIELD, "channels");
    std::printf("%d\n", song.channel_count);
    print_orders(song);
    std::printf(FIELD, "patterns");
    std::printf("%d\n", song.pattern_count);
    std::printf(FIELD, "frequencies");
    std::printf("%s\n", (song.flags & SONG_FLAG_LINEAR) != 0 ? "linear table" : "Amiga table");
    std::printf(FIELD, "tempo");
    std::printf("speed %d, %d BPM\n", song.default_speed, song.default_bpm);
    print_length(song, rules);
    print_instruments(song);
}

}  // namespace

int run_info(const Options& options) {
    int status = STATUS_OK;
    for (size_t k = 0; k < options.modules.size(); ++k) {
        const std::string& path = options.modules[k];
        std::string error;
        std::unique_ptr<Song> song = load_module_file(path, &error);
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        if (song == nullptr) {
            std::fflush(stdout);
            std::fprintf(stderr, "zoramel: %s\n", error.c_str());
            status = STATUS_FAILED;
            continue;
        }
        if (k > 0) std::printf("\n");
        print_module(path, *song, chosen_rules(options));
        std::fflush(stdout);
        song.reset();
        // A signal during the dry run for the length ends the run there.
        if (console_interrupt_signal() != 0) return console_interrupt_status();
    }
    return status;
}
