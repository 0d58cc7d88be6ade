// SPDX-License-Identifier: MIT
// Writes the patch-set fuzz target's seeds into a directory: runs of ops of the built-in sets
// (the kick's and the snare's chains of the kit, the tone set, the loop effects on a phrase-less
// slot), in the target's input format (patch_set_fuzzer.cpp).
//   patch_set_fuzz_seeds DIR
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/builtin_patch_sets.h"
#include "synth/op_data.h"

namespace {

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// Ops first .. last - 1 of `data` with their shares of the streams.
std::vector<uint8_t> seed(const PatchSetData& data, int first, int last) {
    const PatchSet set = data.view();
    StreamCursor cursor, start;
    auto op = std::make_unique<OpData>();
    for (int n = 0; n < last; ++n) {
        if (n == first) start = cursor;
        read_op(set, n, cursor, *op);
    }
    std::vector<uint8_t> out;
    put(out, static_cast<uint32_t>(last - first), 1);
    for (int n = first; n < last; ++n) {
        put(out, data.ops[static_cast<size_t>(n)], 1);
        put(out, data.slots[static_cast<size_t>(n)], 1);
    }
    put(out, static_cast<uint32_t>(cursor.floats - start.floats), 2);
    for (size_t k = start.floats; k < cursor.floats; ++k) {
        uint32_t bits;
        std::memcpy(&bits, &data.floats[k], sizeof bits);
        put(out, bits, 4);
    }
    put(out, static_cast<uint32_t>(cursor.ints - start.ints), 1);
    for (size_t k = start.ints; k < cursor.ints; ++k) {
        put(out, static_cast<uint32_t>(data.ints[k]), 4);
    }
    out.insert(out.end(), data.bytes.begin() + static_cast<ptrdiff_t>(start.bytes),
               data.bytes.begin() + static_cast<ptrdiff_t>(cursor.bytes));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"kick_chain", seed(patch_set_kit(), 0, 6)},
        {"snare_chain", seed(patch_set_kit(), 14, 19)},
        {"tone", seed(patch_set_tone(), 0, 4)},
        {"loop_effects", seed(patch_set_loop_fx(), 0, 6)},
    };
    for (const auto& s : seeds) {
        if (!write_file(dir + "/" + s.name, s.bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), s.name);
            return 1;
        }
    }
    return 0;
}
