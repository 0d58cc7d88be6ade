// SPDX-License-Identifier: MIT
// libFuzzer target: the input bytes are made into a patch set, which is checked as the library
// checks a caller's set (check_patch_set) and, when it passes and renders at most a few seconds
// of samples, rendered into a bank. Any crash or sanitizer report (an index out of its buffer, a
// float converted to an integer it does not fit) means the check lets through a set the engine
// cannot render safely.
//
// Input: a byte n, n (op code, target slot) pairs, a 16-bit count of floats and their 32-bit
// patterns, a byte count of ints and their 32-bit values, then the byte stream: the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/engine_state.h"
#include "synth/op_data.h"
#include "synth/op_kinds.h"
#include "synth/patch_set_check.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

constexpr int MAX_OPS = 12;
// Renders above this many samples in all are only checked: the engine is correct but slow there.
constexpr int64_t RENDER_SAMPLE_BUDGET = 300000;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t take(size_t bytes) {
        uint32_t value = 0;
        for (size_t k = 0; k < bytes; ++k) {
            const uint8_t byte = at < size ? data[at++] : 0;
            value |= uint32_t{byte} << (8 * k);
        }
        return value;
    }
};

// The samples the set renders in all, op by op, from an empty bank.
int64_t rendered_samples(const PatchSet& set) {
    SlotLengths lengths{};
    StreamCursor cursor;
    auto op = std::make_unique<OpData>();
    int64_t total = 0;
    for (int n = 0; n < set.op_count; ++n) {
        read_op(set, n, cursor, *op);
        const int32_t length = std::max(op_length(*op, lengths), 0);
        total += length;
        lengths[op->target] = op_kind(op->code).releases_target ? 0 : length;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const int ops = static_cast<int>(in.take(1) % (MAX_OPS + 1));
    std::vector<uint8_t> codes, slots;
    for (int k = 0; k < ops; ++k) {
        codes.push_back(static_cast<uint8_t>(in.take(1)));
        slots.push_back(static_cast<uint8_t>(in.take(1)));
    }
    std::vector<float> floats(in.take(2) % 1024);
    for (float& f : floats) {
        const uint32_t bits = in.take(4);
        std::memcpy(&f, &bits, sizeof f);
    }
    std::vector<int32_t> ints(in.take(1) % 16);
    for (int32_t& v : ints) v = static_cast<int32_t>(in.take(4));
    const std::vector<uint8_t> bytes(data + std::min(in.at, size), data + size);
    const PatchSet set{ops, codes.data(), slots.data(), floats, ints, bytes};

    std::string error;
    if (!check_patch_set(set, SlotLengths{}, &error)) return 0;
    if (rendered_samples(set) > RENDER_SAMPLE_BUDGET) return 0;
    auto bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*bank);
    render_patch_set(set, *bank, *engine);
    return 0;
}
