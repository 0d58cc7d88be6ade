// SPDX-License-Identifier: MIT
// Writes the patch-text fuzz target's seeds into a directory: the six built-in sets as text, and
// the kit with the demo's instrument table for the slots it writes.
//   patch_text_fuzz_seeds DIR
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/builtin_patch_sets.h"
#include "data/demo.h"
#include "synth/patch_text.h"

namespace {

void write_file(const std::string& directory, const char* name, const PatchText& patches) {
    std::string text, error;
    if (!write_patch_text(patches, &text, &error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        std::exit(1);
    }
    const std::string path = directory + "/" + name + ".zpt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: patch_text_fuzz_seeds DIR\n");
        return 2;
    }
    const struct {
        const char* name;
        const PatchSetData& (*set)();
    } sets[] = {{"kit", patch_set_kit},           {"tone", patch_set_tone},
                {"loop_fx", patch_set_loop_fx},   {"phrase_1", patch_set_phrase_1},
                {"phrase_2", patch_set_phrase_2}, {"phrase_3", patch_set_phrase_3}};
    for (const auto& s : sets) {
        PatchText patches{s.set(), demo_slot_names(), {}};
        write_file(argv[1], s.name, patches);
    }
    PatchText kit{patch_set_kit(), demo_slot_names(), {}};
    const auto table = demo_slot_table();
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const int slot = table[static_cast<size_t>(i)];
        for (int op = 0; op < static_cast<int>(kit.set.ops.size()); ++op) {
            if (slot > 0 && kit.set.slots[static_cast<size_t>(op)] == slot) {
                kit.instruments.push_back({i, -1, slot});
                break;
            }
        }
    }
    kit.instruments.push_back({8, 1, kit.instruments.front().slot});
    write_file(argv[1], "kit_instruments", kit);
    return 0;
}
