// zoramel --export-samples DIR: renders the sample bank as at start-up and writes every non-empty
// slot s as DIR/slotNN.wav, mono 44100 Hz 32-bit float, with the bank's values unchanged (no
// clipping, no scaling).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/output_file.h"
#include "app/render_schedule.h"
#include "app/sound_writer.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

constexpr int EXPORT_RATE = 44100;

void report(const std::string& path, const char* reason) {
    std::fprintf(stderr, "zoramel: %s: %s\n", path.c_str(), reason);
}

// Creates dir and any missing parents; an existing directory is fine.
bool make_directory(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        report(dir, error.message().c_str());
        return false;
    }
    if (!std::filesystem::is_directory(dir, error)) {
        report(dir, std::strerror(ENOTDIR));
        return false;
    }
    return true;
}

std::string slot_file_name(const std::string& dir, int slot) {
    char name[16];
    std::snprintf(name, sizeof name, "slot%02d.wav", slot);
    return (std::filesystem::path(dir) / name).string();
}

// Writes under a temporary name beside `path` and renames it when complete.
bool write_slot(const std::string& path, const std::vector<double>& samples) {
    OutputFile output;
    std::string error;
    if (!output_file_begin(path, output, &error)) {
        std::fprintf(stderr, "zoramel: %s\n", error.c_str());
        return false;
    }
    SoundWriter* file = sound_writer_open(output.temporary, SOUND_WAV_FLOAT, 1, EXPORT_RATE, &error);
    if (file == nullptr) {
        report(path, error.c_str());
        output_file_discard(output);
        return false;
    }
    const std::vector<float> frames(samples.begin(), samples.end());
    const auto count = static_cast<int64_t>(frames.size());
    bool ok = sound_writer_write_float(*file, frames.data(), count, &error);
    if (!ok) report(path, error.c_str());
    if (!sound_writer_close(file, &error) && ok) {
        report(path, error.c_str());
        ok = false;
    }
    if (!ok) {
        output_file_discard(output);
        return false;
    }
    if (!output_file_commit(output, &error)) {
        std::fprintf(stderr, "zoramel: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int run_export_samples(const Options& options) {
    const std::string& dir = options.export_dir;
    if (!make_directory(dir)) return 1;
    // An unwritable directory fails before the long render.
    std::string error;
    if (!output_file_check(slot_file_name(dir, 1), &error)) {
        std::fprintf(stderr, "zoramel: %s\n", error.c_str());
        return 1;
    }

    // The engine state carries large filter and phase blocks; keep both off the stack.
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    if (!render_schedule(*bank, *engine, false)) return console_interrupt_status();

    for (int slot = 1; slot < BANK_SLOTS; ++slot) {
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        if (bank->slots[slot].empty()) continue;
        if (!write_slot(slot_file_name(dir, slot), bank->slots[slot])) return 1;
    }
    return 0;
}
