// SPDX-License-Identifier: MIT
// The digest of a rendered sample bank, shared by the render probe (built against any revision's
// engine) and the digest test, so that both speak of the same number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The bank's header moved from app/ to synth/; the probe also builds against older revisions.
#if __has_include("synth/sample_bank.h")
#include "synth/sample_bank.h"
#else
#include "app/sample_bank.h"
#endif

// 64-bit FNV-1a over every slot in order: its length as 8 little-endian bytes, then the bytes of
// its doubles.
inline uint64_t bank_digest(const SampleBank& bank) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const unsigned char* p, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            h ^= p[k];
            h *= 1099511628211ull;
        }
    };
    for (const std::vector<double>& slot : bank.slots) {
        const uint64_t length = slot.size();
        unsigned char le[8];
        for (int k = 0; k < 8; ++k) le[k] = static_cast<unsigned char>(length >> (8 * k));
        mix(le, sizeof le);
        mix(reinterpret_cast<const unsigned char*>(slot.data()), slot.size() * sizeof(double));
    }
    return h;
}
