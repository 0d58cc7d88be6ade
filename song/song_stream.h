// The five stream callbacks through which the XM reader reads a module, the SongFile that wraps an
// open stream, and the read-only memory stream (song/embedded_song.h opens it on the module
// embedded in the executable; song/file_stream.h is a stream over a file).
#pragma once

#include <cstdint>

inline constexpr int SEEK_FROM_START = 0;
inline constexpr int SEEK_FROM_CURRENT = 1;
inline constexpr int SEEK_FROM_END = 2;

using StreamOpenFn = void* (*)(const void* name);
using StreamCloseFn = void (*)(void* handle);
using StreamReadFn = int32_t (*)(uint8_t* destination, int32_t count, void* handle);
using StreamSeekFn = void (*)(void* handle, int32_t offset, int mode);
using StreamTellFn = int32_t (*)(void* handle);

// Installs all five, or clears all five if any is null.
void set_stream_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read,
                          StreamSeekFn seek, StreamTellFn tell);
bool stream_callbacks_installed();

// The position a seek asks for, in 64-bit arithmetic so no offset overflows it, clamped at `size`
// (past the end stops at the end). Only the mode's low 8 bits count; another mode keeps the position.
int64_t seek_target(int64_t position, int64_t size, int32_t offset, int mode);

struct SongFile {
    void* handle = nullptr;
};

SongFile* song_file_open(const void* name);
void song_file_close(SongFile* file);
int32_t song_file_read(uint8_t* destination, int32_t count, SongFile* file);
void song_file_seek(SongFile* file, int32_t offset, int mode);
int32_t song_file_tell(SongFile* file);

// The read-only memory stream. memory_stream_open serves the bytes of a MemoryModule (its name),
// which must outlive the stream; resource_stream_open (song/embedded_song.h) serves the embedded
// module. Both are closed, read, sought and told with the resource_stream_* callbacks.
struct MemoryModule {
    const uint8_t* data;
    int32_t size;
};
void* memory_stream_open(const void* name);
void resource_stream_close(void* handle);
int32_t resource_stream_read(uint8_t* destination, int32_t count, void* handle);
void resource_stream_seek(void* handle, int32_t offset, int mode);
int32_t resource_stream_tell(void* handle);
