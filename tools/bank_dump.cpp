// SPDX-License-Identifier: MIT
// bank_dump FILE: renders the start-up schedule and writes the bank to FILE, slot by slot: the
// slot's length as a 64-bit little-endian count, then its doubles as they are in memory. The
// Windows tests compare the bank of their own build with the one the Linux build writes.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/startup_render.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bank_dump FILE\n");
        return 2;
    }
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    startup_render(*bank, *engine, false);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = true;
    for (const std::vector<double>& slot : bank->slots) {
        const uint64_t length = slot.size();
        ok = ok && std::fwrite(&length, sizeof length, 1, out) == 1;
        ok = ok && std::fwrite(slot.data(), sizeof(double), slot.size(), out) == slot.size();
    }
    if (std::fclose(out) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
