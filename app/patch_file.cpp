// SPDX-License-Identifier: MIT
#include "app/patch_file.h"

#include "app/console.h"
#include "app/terminal_text.h"
#include "synth/render.h"
#include "synth/render_graph.h"

namespace {

bool stop_on_interrupt(int, void*) { return console_interrupt_signal() == 0; }
bool step_done(int, void*) { return console_interrupt_signal() == 0; }

}  // namespace

bool render_patch_file(const std::string& path, SampleBank& bank, EngineState& engine,
                       SlotNames* names, std::string* error, const FileReading& reading,
                       int threads) {
    const auto read = [&reading](const std::string& file, std::string* text) {
        if (reading) reading(file);
        return read_patch_source(file, text);
    };
    std::string text;
    if (!read(path, &text)) {
        *error = path + ": cannot read the file";
        return false;
    }
    PatchText patches;
    if (!read_patch_text(text, path, read, &patches, error)) return false;
    if (names) *names = patches.names;
    if (!render_patch_text(patches, bank, engine, threads)) {
        error->clear();
        return false;
    }
    return true;
}

bool render_patch_text(const PatchText& patches, SampleBank& bank, EngineState& engine,
                       int threads) {
    const RenderStep step{patches.set.view()};
    return threads == 1
               ? render_patch_set(patches.set.view(), bank, engine, stop_on_interrupt, nullptr)
               : render_steps(&step, 1, bank, engine, threads, step_done, nullptr);
}

int find_slot(const std::string& word, const SlotNames& names, const std::string& option,
              const std::string& file, std::string* error) {
    for (int slot = 1; slot < BANK_SLOTS; ++slot) {
        if (word == names[slot] || word == std::to_string(slot)) return slot;
    }
    std::string known;
    for (int slot = 1; slot < BANK_SLOTS; ++slot) {
        if (names[slot].empty()) continue;
        known += known.empty() ? "" : ", ";
        known += names[slot];
    }
    *error = option + " " + terminal_text(word) + ": no such slot in " + terminal_text(file) +
             " (a number 1..19" + (known.empty() ? "" : " or one of " + known) + ")";
    return -1;
}
