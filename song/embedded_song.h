// The song module compiled from data/song.xmt and built into the executable, and the stream that
// serves it. A library of its own (zoramel_embedded_song): the song compiler that makes the module
// links the rest of song/ without it. Where the bytes live is the platform's: linked in as
// read-only data on Linux (song/embedded_song_linux.cpp), the resource of type "xm" with id 104 on
// Windows (song/embedded_song_windows.cpp).
#pragma once

#include <cstdint>

#include "song/song_stream.h"

// The module's bytes and size; null and 0 when it cannot be found.
const uint8_t* embedded_song_data();
int32_t embedded_song_size();

// Opens the memory stream on the embedded module, whatever its name; closed, read, sought and told
// with the resource_stream_* callbacks (song/song_stream.h).
inline void* resource_stream_open(const void* /*name*/) {
    const MemoryModule embedded{embedded_song_data(), embedded_song_size()};
    return memory_stream_open(&embedded);
}
