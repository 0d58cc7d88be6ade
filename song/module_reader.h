// SPDX-License-Identifier: MIT
// The reading context every module loader shares: the stream, the sample hook, the memory spent
// so far and the error text. Reads past the end of the stream yield zeros, seeks beyond it stop
// at its end, and the memory a module may take is capped (MAX_SONG_BYTES), so that no field of a
// hostile file can make a loader read outside its buffers or allocate without bound.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "song/song.h"
#include "song/song_stream.h"

// Upper bound on the sample and pattern memory of one module (the embedded song needs about 3 MiB;
// real modules rarely exceed 50 MiB). A module that would need more is refused.
inline constexpr int64_t MAX_SONG_BYTES = int64_t{256} << 20;

// The sample hook for one load: callback (null: the stream's own data) and its context.
struct SampleFill {
    SampleFillCallback callback = nullptr;
    void* context = nullptr;
};

inline uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint16_t read_u16_big_endian(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct ModuleReader {
    const SongStream& stream;
    SampleFill fill;
    std::string* error;
    int64_t bytes_allocated = 0;
    int64_t stream_size = 0;

    // The stream's length, found by seeking to its end; the position is kept.
    void measure() {
        const int32_t position = tell();
        stream.seek(stream.context, 0, SEEK_FROM_END);
        stream_size = tell();
        stream.seek(stream.context, position, SEEK_FROM_START);
    }

    int32_t tell() { return stream.tell(stream.context); }
    int64_t remaining() { return stream_size - tell(); }

    // Reads exactly `count` bytes; whatever the stream does not deliver (its end) reads as zeros.
    void read(uint8_t* destination, int64_t count) {
        if (count <= 0) return;
        int32_t got = stream.read(stream.context, destination, static_cast<int32_t>(count));
        if (got < 0) got = 0;
        if (got > count) got = static_cast<int32_t>(count);
        std::memset(destination + got, 0, static_cast<size_t>(count - got));
    }

    // Seeks to an absolute position; positions beyond the stream's reach stop at its end.
    void seek_to(int64_t position) {
        if (position < 0) position = 0;
        if (position > INT32_MAX) position = INT32_MAX;
        stream.seek(stream.context, static_cast<int32_t>(position), SEEK_FROM_START);
    }

    void skip(int64_t count) { seek_to(int64_t{tell()} + count); }

    bool fail(const std::string& what) {
        if (error) *error = what;
        return false;
    }

    // Accounts for an allocation of `bytes`; false (with the error set) past the cap.
    bool reserve(int64_t bytes, const std::string& where) {
        bytes_allocated += bytes;
        if (bytes_allocated <= MAX_SONG_BYTES) return true;
        return fail(where + " would take the module past " + std::to_string(MAX_SONG_BYTES >> 20) +
                    " MiB of sample and pattern data");
    }
};

// A loop that runs past the end is cut at the end; one that starts at or past the end, or has no
// length, is no loop (loop_start 0, loop_length the whole sample, LOOP_NONE).
void limit_loop(Sample& sample);

// The entry after a loop's end that the mixer's interpolation reads: the loop's first entry
// (forward) or its last (ping-pong).
void set_loop_guard(Sample& sample);

// How a loader's stored sample bytes are coded.
struct SampleCoding {
    bool is_unsigned = false;  // 8-bit: 0x80 is silence; 16-bit: 0x8000
    bool big_endian = false;   // 16-bit words high byte first
};

// Reads `sample.length` entries of plain PCM in `sample.bits` from the stream (or from the fill
// callback, which writes plain signed little-endian PCM), skips the rest of `region` stored
// bytes, and leaves the sample as 16-bit with its padding and loop guard. The caller has
// accounted for the memory.
void read_plain_sample(ModuleReader& in, Sample& sample, int64_t region, SampleCoding coding,
                       int instrument_index);
