// SPDX-License-Identifier: MIT
#include "app/render_report.h"

#include <cstdio>

#include "app/commands.h"
#include "app/console.h"
#include "app/output_file.h"
#include "app/sound_writer.h"
#include "app/terminal_text.h"

int render_status(bool written, const RenderResult& result, const std::string& target, bool quiet,
                  const std::string& error) {
    if (!written) {
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        print_error(error);
        return STATUS_FAILED;
    }
    if (!quiet) {
        const std::string what =
            target == STANDARD_STREAM ? "a WAV stream to standard output" : "\"" + target + "\"";
        std::fprintf(stderr, "zoramel: wrote %s (%s)\n", terminal_text(what).c_str(),
                     length_and_size(result.frames, result.bytes, result.rate).c_str());
    }
    return STATUS_OK;
}
