// SPDX-License-Identifier: MIT
// zoramel --export-samples DIR: renders the sample bank as at start-up (or, with --patches FILE,
// the patch text's set into an empty bank) and writes every non-empty slot s as
// DIR/slotNN.wav, mono 44100 Hz 32-bit float, with the bank's values unchanged (no clipping, no
// scaling). Two exports of the same bank are the same bytes (no PEAK chunk, whose timestamp
// would differ). zoramel --patches FILE --slot SLOT --wav OUT writes one slot so.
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
#include "app/patch_file.h"
#include "app/sound_writer.h"
#include "app/startup_render.h"
#include "app/terminal_text.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

void report(const std::string& message) { print_error(message); }

// Creates dir and any missing parents; an existing directory is fine.
bool make_directory(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        report(write_error(dir, error.message()));
        return false;
    }
    if (!std::filesystem::is_directory(dir, error)) {
        report(write_error(dir, std::strerror(ENOTDIR)));
        return false;
    }
    return true;
}

std::string slot_file_name(const std::string& dir, int slot) {
    char name[16];
    std::snprintf(name, sizeof name, "slot%02d.wav", slot);
    return (std::filesystem::path(dir) / name).string();
}

// Writes under a temporary name beside `path` and renames it when complete (32-bit float unless
// `samples_format` says otherwise); the file's size.
bool write_slot(const std::string& path, const std::vector<double>& samples, int64_t& bytes,
                SampleFormat samples_format = SampleFormat::f32) {
    SoundWriter writer;
    std::string error;
    const SoundFormat format = with_samples(SOUND_WAV_FLOAT, samples_format, nullptr);
    if (!sound_writer_open(writer, path, format, 1, -1, &error)) {
        report(error);
        return false;
    }
    const std::vector<float> frames(samples.begin(), samples.end());
    if (!sound_writer_write(writer, frames.data(), static_cast<int64_t>(frames.size()), &error)) {
        sound_writer_discard(writer);
        report(error);
        return false;
    }
    if (!sound_writer_finish(writer, &error)) {
        report(error);
        return false;
    }
    bytes = writer.bytes;
    return true;
}

// Reads the patch file and renders its set into the empty bank; false after a message.
bool render_patches(const std::string& path, SampleBank& bank, EngineState& engine,
                    SlotNames* names) {
    std::string error;
    if (render_patch_file(path, bank, engine, names, &error)) return true;
    if (!error.empty()) report(error);
    return false;
}

}  // namespace

int run_export_slot(const Options& options) {
    std::string error;
    // The slot is written as the bank holds it, in 32-bit float: only a WAV file carries that.
    const std::string& out = options.wav_path;
    const bool wav_name = out.size() > 4 && (out.compare(out.size() - 4, 4, ".wav") == 0 ||
                                             out.compare(out.size() - 4, 4, ".WAV") == 0);
    if (!wav_name) {
        report(terminal_text(out) + ": a slot is written as a 32-bit float WAV file (use .wav)");
        return STATUS_FAILED;
    }
    if (!output_file_check(options.wav_path, &error)) {
        report(error);
        return STATUS_FAILED;
    }
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    SlotNames names;
    const bool rendered = render_patches(options.patches, *bank, *engine, &names);
    if (console_interrupt_signal() != 0) return console_interrupt_status();
    if (!rendered) return STATUS_FAILED;
    const int slot = find_slot(options.slot, names, "--slot", options.patches, &error);
    if (slot < 0) {
        report(error);
        return STATUS_FAILED;
    }
    if (bank->slots[slot].empty()) {
        report(terminal_text(options.patches) + ": slot " + std::to_string(slot) +
               " is empty after its set");
        return STATUS_FAILED;
    }
    int64_t bytes = 0;
    if (!write_slot(options.wav_path, bank->slots[slot], bytes,
                    options.format.value_or(SampleFormat::f32))) {
        return STATUS_FAILED;
    }
    if (!options.quiet) {
        std::fprintf(
            stderr, "zoramel: wrote slot %d to \"%s\" (%s)\n", slot,
            terminal_text(options.wav_path).c_str(),
            length_and_size(static_cast<int64_t>(bank->slots[slot].size()), bytes).c_str());
    }
    return STATUS_OK;
}

int run_export_samples(const Options& options) {
    const std::string& dir = options.export_dir;
    if (!make_directory(dir)) return STATUS_FAILED;
    // An unwritable directory fails before the long render.
    std::string error;
    if (!output_file_check(slot_file_name(dir, 1), &error)) {
        report(error);
        return STATUS_FAILED;
    }

    // The engine state carries large filter and phase blocks; keep both off the stack.
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    if (!options.patches.empty()) {
        const bool rendered = render_patches(options.patches, *bank, *engine, nullptr);
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        if (!rendered) return STATUS_FAILED;
    } else if (!startup_render(*bank, *engine, false)) {
        return console_interrupt_status();
    }

    int files = 0;
    int64_t frames = 0;
    int64_t bytes = 0;
    for (int slot = 1; slot < BANK_SLOTS; ++slot) {
        if (console_interrupt_signal() != 0) return console_interrupt_status();
        if (bank->slots[slot].empty()) continue;
        int64_t size = 0;
        if (!write_slot(slot_file_name(dir, slot), bank->slots[slot], size)) return STATUS_FAILED;
        ++files;
        frames += static_cast<int64_t>(bank->slots[slot].size());
        bytes += size;
    }
    if (!options.quiet) {
        std::fprintf(stderr, "zoramel: wrote %d sample files to \"%s\" (%s)\n", files,
                     terminal_text(dir).c_str(), length_and_size(frames, bytes).c_str());
    }
    return STATUS_OK;
}
