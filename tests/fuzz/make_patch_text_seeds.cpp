// SPDX-License-Identifier: MIT
// Writes the patch-text fuzz target's seeds into a directory: the six built-in sets as text.
//   patch_text_fuzz_seeds DIR
#include <cstdio>
#include <string>

#include "data/builtin_patch_sets.h"
#include "data/demo.h"
#include "synth/patch_text.h"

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
        std::string text, error;
        if (!write_patch_text(s.set().view(), demo_slot_names(), &text, &error)) {
            std::fprintf(stderr, "%s: %s\n", s.name, error.c_str());
            return 1;
        }
        const std::string path = std::string(argv[1]) + "/" + s.name + ".zpt";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
