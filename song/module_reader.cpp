// SPDX-License-Identifier: MIT
// Shared pieces of the module loaders: loop limits, the loop guard entry and plain PCM samples.
#include "song/module_reader.h"

void limit_loop(Sample& sample) {
    if (sample.loop_mode != LOOP_NONE) {
        if (sample.loop_start >= sample.length) sample.loop_length = 0;
        else if (sample.loop_length > sample.length - sample.loop_start) {
            sample.loop_length = sample.length - sample.loop_start;
        }
    }
    if (sample.loop_length == 0) {
        sample.loop_start = 0;
        sample.loop_length = sample.length;
        sample.loop_mode = LOOP_NONE;
    }
}

void set_loop_guard(Sample& sample) {
    if (sample.data.empty()) return;
    int16_t* entries = sample.data.data();
    const uint32_t loop_end = sample.loop_start + sample.loop_length;
    if (sample.loop_mode == LOOP_PINGPONG) entries[loop_end] = entries[loop_end - 1];
    else if (sample.loop_mode == LOOP_FORWARD) entries[loop_end] = entries[sample.loop_start];
}

void read_plain_sample(ModuleReader& in, Sample& sample, int64_t region, SampleCoding coding,
                       int instrument_index) {
    if (sample.length == 0) {
        sample.bits = 16;
        in.skip(region);
        return;
    }
    const int64_t byte_count = int64_t{sample.bits} * sample.length / 8;
    sample.data.assign(static_cast<size_t>(sample.length) + SAMPLE_PADDING, 0);
    int16_t* entries = sample.data.data();
    uint8_t* bytes = reinterpret_cast<uint8_t*>(entries);
    const bool from_callback = in.fill.callback != nullptr;
    if (from_callback) {
        in.fill.callback(in.fill.context, bytes, static_cast<int32_t>(byte_count), sample.bits,
                         instrument_index, 0);
        in.skip(region);
    } else {
        in.read(bytes, byte_count);
        in.skip(region - byte_count);
    }
    const bool is_unsigned = coding.is_unsigned && !from_callback;
    if (sample.bits == 8) {
        // From the last entry back: entry k's two bytes lie at byte 2k and after, where only
        // bytes of entries already widened were stored.
        const uint8_t flip = is_unsigned ? 0x80 : 0x00;
        for (uint32_t k = sample.length; k-- > 0;) {
            entries[k] = static_cast<int16_t>(static_cast<uint16_t>(bytes[k] ^ flip) << 8);
        }
        sample.bits = 16;
    } else {
        const bool big = coding.big_endian && !from_callback;
        const uint16_t flip = is_unsigned ? 0x8000 : 0x0000;
        for (uint32_t k = 0; k < sample.length; ++k) {
            const uint8_t* p = bytes + 2 * static_cast<size_t>(k);
            const uint16_t value = big ? read_u16_big_endian(p) : read_u16(p);
            entries[k] = static_cast<int16_t>(value ^ flip);
        }
    }
    set_loop_guard(sample);
}
