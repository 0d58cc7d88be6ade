// The song module compiled from data/song.xmt and linked into the executable, and the stream that
// serves it. A library of its own (zoramel_embedded_song): the song compiler that makes the module
// links the rest of song/ without it.
#pragma once

#include <cstdint>

#include "song/song_stream.h"

// The module's bytes and size.
const uint8_t* embedded_song_data();
int32_t embedded_song_size();

// Opens the memory stream on the embedded module, whatever its name; closed, read, sought and told
// with the resource_stream_* callbacks (song/song_stream.h).
void* resource_stream_open(const void* name);
