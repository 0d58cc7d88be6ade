// SPDX-License-Identifier: MIT
// The song module compiled from data/song.xmt and built into the executable, and the stream that
// serves it. A library of its own (zoramel_embedded_song): the song compiler that makes the module
// links the rest of song/ without it. Where the bytes live is the platform's: linked in as
// read-only data on Linux (song/embedded_song_linux.cpp), the resource of type "xm" with id 104 on
// Windows (song/embedded_song_windows.cpp).
#pragma once

#include <cstdint>

#include <memory>
#include <string>

#include "song/song_stream.h"
#include "song/xm_loader.h"

// The module's bytes and size; null and 0 when it cannot be found.
const uint8_t* embedded_song_data();
int32_t embedded_song_size();

// The resource stream: the memory stream over the embedded module, from its start, in `state`.
inline SongStream resource_stream(MemoryStream& state) {
    state = MemoryStream{embedded_song_data(), embedded_song_size(), 0};
    return memory_stream(state);
}

// Loads the embedded module through the resource stream ("embedded song" in messages).
inline std::unique_ptr<Song> load_embedded_song(SampleFill fill, std::string* error = nullptr) {
    MemoryStream state;
    return load_song(resource_stream(state), fill, "embedded song", error);
}
