// SPDX-License-Identifier: MIT
// zoramel --info FILE.xm...: what a module holds, as the library tells it (zoramel_module_get_*)
// without playing it: title, tracker, channels, the order list, patterns, instruments with their
// samples, the frequency table, the default tempo and speed, and the length of one pass (the dry
// run of the status line, zoramel_player_get_length).
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/console.h"
#include "app/module_file.h"
#include "app/song_info.h"
#include "app/terminal_text.h"
#include "player/voice.h"

namespace {

constexpr int ORDERS_PER_LINE = 16;
constexpr const char* FIELD = "  %-12s";  // the label column

const char* loop_text(int loop) {
    switch (loop) {
    case ZORAMEL_LOOP_FORWARD: return "forward loop";
    case ZORAMEL_LOOP_PINGPONG: return "ping-pong loop";
    default: return "no loop";
    }
}

void print_orders(const zoramel_module_info& info) {
    std::printf(FIELD, "orders");
    std::printf("%d, restart at %d\n", info.orders, info.restart_order);
    for (int k = 0; k < info.orders; k += ORDERS_PER_LINE) {
        std::printf(FIELD, "");
        for (int j = k; j < info.orders && j < k + ORDERS_PER_LINE; ++j) {
            std::printf("%s%02X", j > k ? " " : "", info.order_list[j]);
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

void print_sample(int number, const zoramel_sample_info& sample) {
    std::printf("        %2d%s: ", number, quoted_name(sample.name).c_str());
    if (sample.frames == 0) {
        std::printf("empty\n");
        return;
    }
    std::printf("%u frames, %d-bit, ", sample.frames, sample.bits);
    if (sample.loop != ZORAMEL_LOOP_NONE) {
        std::printf("%s %u+%u", loop_text(sample.loop), sample.loop_start, sample.loop_length);
    } else {
        std::printf("%s", loop_text(sample.loop));
    }
    std::printf(", volume %d, finetune %d, relative note %d", sample.volume, sample.finetune,
                sample.relative_note);
    if (sample.panning < 0) {
        std::printf(", the channel's pan\n");
    } else {
        std::printf(", pan %d\n", sample.panning);
    }
}

void print_instruments(const zoramel_module* module, const zoramel_module_info& info) {
    std::printf(FIELD, "instruments");
    std::printf("%d\n", info.instruments);
    for (int i = 0; i < info.instruments; ++i) {
        zoramel_instrument_info instrument;
        if (zoramel_module_get_instrument(module, i, &instrument) != ZORAMEL_OK) continue;
        std::printf("    %3d%s, ", i + 1, quoted_name(instrument.name).c_str());
        if (instrument.samples == 0) {
            std::printf("no samples\n");
            continue;
        }
        std::printf("%d sample%s\n", instrument.samples, instrument.samples == 1 ? "" : "s");
        for (int j = 0; j < instrument.samples; ++j) {
            zoramel_sample_info sample;
            if (zoramel_module_get_sample(module, i, j, &sample) == ZORAMEL_OK) {
                print_sample(j + 1, sample);
            }
        }
    }
}

// The length by the rules the module plays by, at the program's rate.
void print_length(const zoramel_module* module, RuleSet rules) {
    zoramel_player* made = nullptr;
    zoramel_length length{ZORAMEL_LENGTH_UNKNOWN, -1};
    const bool measured =
        zoramel_player_create(module, MIX_RATE, library_rules(rules), &made) == ZORAMEL_OK &&
        zoramel_player_get_length(made, SCAN_BUDGET_MS, &length) == ZORAMEL_OK;
    zoramel_player_free(made);
    std::printf(FIELD, "length");
    if (!measured) {
        std::printf("length unknown\n");
        return;
    }
    switch (length.outcome) {
    case ZORAMEL_LENGTH_ENDS:
        std::printf("%s once through\n", song_time_text(length.frames).c_str());
        break;
    case ZORAMEL_LENGTH_ENDLESS:
        std::printf("no end (it does not come back to an order within %.0f minutes)\n",
                    LONGEST_SONG_SECONDS / 60);
        break;
    default:
        std::printf("length unknown (the dry run stopped after %d ms)\n", SCAN_BUDGET_MS);
        break;
    }
}

void print_module(const std::string& path, const zoramel_module* module, RuleSet rules) {
    zoramel_module_info info;
    if (zoramel_module_get_info(module, &info) != ZORAMEL_OK) return;
    std::printf("%s\n", terminal_text(module_source_name(path)).c_str());
    std::printf(FIELD, "title");
    std::printf("%s\n", shown(info.title).c_str());
    int format = ZORAMEL_FORMAT_UNKNOWN;
    zoramel_module_get_format(module, &format);
    std::printf(FIELD, "format");
    std::printf("%s\n", format == ZORAMEL_FORMAT_MOD   ? "MOD"
                        : format == ZORAMEL_FORMAT_S3M ? "S3M"
                                                       : "XM");
    std::printf(FIELD, "tracker");
    std::printf("%s\n", shown(info.tracker).c_str());
    std::printf(FIELD, "channels");
    std::printf("%d\n", info.channels);
    print_orders(info);
    std::printf(FIELD, "patterns");
    std::printf("%d\n", info.patterns);
    std::printf(FIELD, "frequencies");
    std::printf("%s\n", info.linear_frequencies != 0 ? "linear table" : "Amiga table");
    std::printf(FIELD, "tempo");
    std::printf("speed %d, %d BPM\n", info.speed, info.bpm);
    print_length(module, rules);
    print_instruments(module, info);
}

}  // namespace

int run_info(const Options& options) {
    int status = STATUS_OK;
    for (size_t k = 0; k < options.modules.size(); ++k) {
        const std::string& path = options.modules[k];
        std::string error;
        ModulePtr module = load_module_file(path, &error);
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        if (module == nullptr) {
            std::fflush(stdout);
            print_error(error);
            status = STATUS_FAILED;
            continue;
        }
        if (k > 0) std::printf("\n");
        print_module(path, module.get(), chosen_rules(options));
        std::fflush(stdout);
        module.reset();
        // A signal during the dry run for the length ends the run there.
        if (console_interrupt_signal() != 0) return console_interrupt_status();
    }
    return status;
}
