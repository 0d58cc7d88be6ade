// zoramel --export-xm FILE: renders the sample bank as at start-up, loads the embedded module with
// the bank's samples in it (each converted to 16-bit as the demo's loader hook does) and writes
// the result as a standard XM module that other trackers and players open.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/render_schedule.h"
#include "app/sample_bank.h"
#include "song/song_memory.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "song/xm_writer.h"
#include "synth/engine_state.h"

int run_export_xm(const Options& options) {
    // Fail before the long render if the file cannot be created.
    std::FILE* probe = std::fopen(options.export_xm.c_str(), "wb");
    if (!probe) {
        std::fprintf(stderr, "zoramel: %s: %s\n", options.export_xm.c_str(), std::strerror(errno));
        return 1;
    }
    std::fclose(probe);

    // Large records: on the heap rather than the stack.
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    render_schedule(*bank, *engine, false);

    set_stream_callbacks(resource_stream_open, resource_stream_close, resource_stream_read,
                         resource_stream_seek, resource_stream_tell);
    std::string error;
    Song* song = load_song(nullptr, fill_sample_from_bank, bank.get(), &error);
    if (!song) {
        std::fprintf(stderr, "zoramel: %s\n", error.c_str());
        std::remove(options.export_xm.c_str());
        return 1;
    }
    const bool written = write_xm_file(*song, options.export_xm, &error);
    release_song(song);
    if (!written) {
        std::fprintf(stderr, "zoramel: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
