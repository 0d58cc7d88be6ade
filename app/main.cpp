// SPDX-License-Identifier: MIT
// zoramel: synthesises its instruments, loads its embedded XM song with them and plays it.
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/console.h"
#include "app/demo_payload.h"
#include "app/options.h"
#include "app/terminal_text.h"

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (parse_options(argc, argv, options, &error) == ParseResult::Usage) {
        print_error(error);
        print_usage(stderr);
        return STATUS_USAGE;
    }
    console_catch_interrupts();
    switch (options.command) {
    case Command::Help: print_help(stdout); return 0;
    case Command::Version: std::printf("zoramel %s\n", ZORAMEL_VERSION); return 0;
    case Command::ExportSamples: return run_export_samples(options);  // --patches too
    case Command::ExportXm: return run_export_xm(options);
    case Command::Play: return run_play(options);
    case Command::Info: return run_info(options);
    case Command::ListDevices: return run_list_devices(options);
    case Command::MakeDemo: return run_make_demo(options);
    case Command::Audition: return run_audition(options);
    case Command::Demo:
        if (!options.patches.empty()) return run_export_slot(options);
        break;
    }
    // A program made by --make-demo plays the demo it carries; one whose carried demo is damaged
    // plays nothing.
    DemoPayload payload;
    switch (read_own_demo_payload(&payload, &error)) {
    case PayloadFound::ok: return run_made_demo(options, payload);
    case PayloadFound::damaged:
        print_error("the demo this program carries is damaged: " + error +
                    "; it is not played (make the program again with zoramel --make-demo)");
        return STATUS_FAILED;
    case PayloadFound::none: break;
    }
    return run_demo(options);
}
