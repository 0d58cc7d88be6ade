// SPDX-License-Identifier: MIT
// Writes the mixer fuzz target's seeds into a directory, in its input format (mixer_fuzzer.cpp):
// ping-pong loops from entry 0 of 64 and 2 entries played backward towards their start at the
// steps of low notes by both rule sets, and a forward loop and a sample without loop beside them
// with steps and notes changing every tick.
//   mixer_fuzz_seeds DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

struct Writer {
    std::vector<uint8_t> bytes;
    void put(uint32_t value, int count) {
        for (int k = 0; k < count; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    }
};

enum Kind : uint32_t { NONE = 0, FORWARD = 1, PINGPONG = 2 };

void sample(Writer& w, uint32_t length, Kind kind, uint32_t loop_start, uint32_t loop_length) {
    w.put(length - 1, 2);
    w.put(kind, 1);
    if (kind != NONE) {
        w.put(loop_start, 2);
        w.put(loop_length - 1, 2);
    }
    w.put(1200, 2);  // the sample's values
}

// A voice at full byte gain, its ramp done; position and step in 32.32.
void voice(Writer& w, uint32_t sample_index, uint64_t position, bool backward, uint64_t step) {
    w.put(sample_index, 1);
    w.put(static_cast<uint32_t>(position >> 32), 4);
    w.put(static_cast<uint32_t>(position), 4);
    w.put(backward ? 1 : 0, 1);
    w.put(static_cast<uint32_t>(step >> 32), 1);
    w.put(static_cast<uint32_t>(step), 4);
    w.put(0, 1);  // byte gains
    w.put(255, 3);
    w.put(255, 3);
    w.put(255, 3);
    w.put(255, 3);
}

// One ping-pong loop from entry 0 and one voice heading for its start.
std::vector<uint8_t> ping_pong(bool exact, uint32_t loop_length, uint64_t position, uint64_t step,
                               bool avx2) {
    Writer w;
    w.put(exact ? 1 : 0, 1);
    w.put(0, 1);  // one sample
    sample(w, loop_length, PINGPONG, 0, loop_length);
    w.put(0, 1);  // one voice
    voice(w, 0, position, true, step);
    w.put(avx2 ? 1 : 0, 1);
    return w.bytes;
}

// Three samples, four voices, and changes of step (0x00), gains (0x08) and new notes (0x10).
std::vector<uint8_t> changing(bool avx2) {
    Writer w;
    w.put(1, 1);
    w.put(2, 1);  // three samples
    sample(w, 64, PINGPONG, 0, 64);
    sample(w, 300, FORWARD, 100, 50);
    sample(w, 120, NONE, 0, 0);
    w.put(3, 1);  // four voices
    voice(w, 0, uint64_t{3} << 31, true, 0x308C0EB);
    voice(w, 1, uint64_t{149} << 32, false, uint64_t{3} << 31);
    voice(w, 2, 0, false, 0x10000000);
    voice(w, 0, uint64_t{63} << 32, false, 0xC2303AD);
    w.put(avx2 ? 1 : 0, 1);
    for (uint32_t tick = 0; tick < 8; ++tick) {
        w.put(tick % 4 | (tick % 3) << 3, 1);
        if (tick % 3 == 0) {
            w.put(tick, 1);
            w.put(0x01234567u * (tick + 1), 4);
        } else if (tick % 3 == 1) {
            w.put(0, 1);
            w.put(200 - tick, 3);
            w.put(60 + tick, 3);
        } else {
            w.put(7 * tick, 2);
        }
        w.put(881 + 97 * tick, 2);  // the tick's frames less 1
    }
    return w.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    struct Seed {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        // 167.9994 steps from the loop start, at the step of a note near C-0.
        {"pingpong_64_backward_to_entry_0", ping_pong(false, 64, 0x1FDBE22E8, 0x308C0EB, false)},
        {"pingpong_64_backward_to_entry_0_avx2",
         ping_pong(false, 64, 0x1FDBE22E8, 0x308C0EB, true)},
        // C-2 by FastTracker 2's exact frequency (2090.75 Hz), and C-0 on a 2-entry loop.
        {"pingpong_64_c2_exact", ping_pong(true, 64, uint64_t{40} << 32, 0xC2303AD, false)},
        {"pingpong_2_c0", ping_pong(false, 2, uint64_t{1} << 31, 0x308C0EB, true)},
        {"changing_voices", changing(false)},
        {"changing_voices_avx2", changing(true)},
    };
    for (const Seed& seed : seeds) {
        if (!write_file(dir + "/" + seed.name, seed.bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), seed.name);
            return 1;
        }
    }
    return 0;
}
