// SPDX-License-Identifier: MIT
// The patch-set format: a list of op codes and target slots, and three forward-only streams of
// floats, ints and bytes from which each op takes its share, decided by its code alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Op code bits. INPUT_BIT: the op receives its target slot's current sample as input.
// PITCH_BIT: osc_phase advances after every sample at note_frequency(B0).
inline constexpr uint8_t INPUT_BIT = 0x40;
inline constexpr uint8_t PITCH_BIT = 0x80;

enum OpKind : uint8_t {
    OP_NOISE_TONE = 0x00,
    OP_SHAPED_NOISE = 0x05,
    OP_SEQUENCE = 0x07,
    OP_COPY = 0x08,
    OP_MIX = 0x09,
    OP_EQUALIZER = 0x0F,
    OP_CROSS_MODULATE = 0x15,
    OP_GRANULATE = 0x16,
    OP_SPEED_ENVELOPE = 0x18,
    OP_REVERSE = 0x1B,
    OP_CROP = 0x1D,
    OP_FREE = 0x1F,
    OP_CURVE_RESONATOR = 0x4E,
    OP_BAND_COMPRESSOR = 0x50,
    OP_BAND_SHAPER = 0x51,
    OP_ENSEMBLE = 0x52,
    OP_FLANGER = 0x53,
    OP_COMB_REVERB = 0x54,
    OP_GAIN_ENVELOPE = 0x57,
    OP_SWEPT_FILTER = 0x59,
    OP_INVERT = 0x5A,
    OP_NORMALISE = 0x5C,
    OP_RING_REVERB = 0x5E,
    OP_SHAPED_SINE = 0x81,  // 0x81..0x84 are one op with four codes
    OP_SHAPED_SINE_2 = 0x82,
    OP_SHAPED_SINE_3 = 0x83,
    OP_SHAPED_SINE_4 = 0x84,
    OP_HARMONIC_OSC = 0x86,
    OP_CURVE_OSC_LINEAR = 0x8A,
    OP_CURVE_OSC_STEP = 0x8B,
    OP_CURVE_OSC_SMOOTH = 0x8C,
    OP_CURVE_OSC_BLUR = 0x8D,
};

// Floats and bytes each op reads, indexed by code & 0x3F.
extern const int8_t PARAMS_PER_KIND[32];
extern const int8_t BYTES_PER_KIND[32];

// The arguments of one render call. The streams are read from their starts, forward only.
struct PatchSet {
    int32_t op_count = 0;
    const uint8_t* ops = nullptr;
    const uint8_t* slots = nullptr;
    std::span<const float> floats;
    std::span<const int32_t> ints;
    std::span<const uint8_t> bytes;
};

// Owned storage behind a PatchSet: what the built-in sets and tests build.
struct PatchSetData {
    std::vector<uint8_t> ops;
    std::vector<uint8_t> slots;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    std::vector<uint8_t> bytes;

    PatchSet view() const {
        return PatchSet{
            static_cast<int32_t>(ops.size()), ops.data(), slots.data(), floats, ints, bytes};
    }
};
