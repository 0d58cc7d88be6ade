// SPDX-License-Identifier: MIT
// The stream a load reads a module through, given to each load (song/xm_loader.h): three
// callbacks over a reader's own state. Three readers serve it: the memory stream here (bytes that
// someone else owns), the file stream (song/file_stream.h) and the embedded module's resource
// stream (song/embedded_song.h, a memory stream over the executable's own bytes).
#pragma once

#include <cstdint>

inline constexpr int SEEK_FROM_START = 0;
inline constexpr int SEEK_FROM_CURRENT = 1;
inline constexpr int SEEK_FROM_END = 2;

struct SongStream {
    // Copies up to `count` bytes from the position on into `destination` and moves the position
    // past them; returns the bytes copied: fewer at the end, 0 beyond it, on an error or for a
    // count of 0 or less.
    int32_t (*read)(void* context, uint8_t* destination, int32_t count) = nullptr;
    // Moves the position `offset` bytes from the start, the position or the end (SEEK_FROM_*); a
    // position past the end stops at the end.
    void (*seek)(void* context, int32_t offset, int mode) = nullptr;
    // The position in bytes from the start.
    int32_t (*tell)(void* context) = nullptr;
    void* context = nullptr;
};

// The position a seek asks for, in 64-bit arithmetic so no offset overflows it, clamped at `size`
// (past the end stops at the end). Only the mode's low 8 bits count; another mode keeps the
// position.
int64_t seek_target(int64_t position, int64_t size, int32_t offset, int mode);

// The memory stream's state: bytes that must outlive the stream, and the position in them. A
// position before the start (reachable only by seeking backwards past 0) reads nothing.
struct MemoryStream {
    const uint8_t* data = nullptr;  // null with size 0: an empty stream
    int32_t size = 0;
    int32_t position = 0;
};
int32_t memory_stream_read(void* memory, uint8_t* destination, int32_t count);
void memory_stream_seek(void* memory, int32_t offset, int mode);
int32_t memory_stream_tell(void* memory);
// The stream over `memory`, from its position.
SongStream memory_stream(MemoryStream& memory);
