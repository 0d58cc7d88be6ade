// SPDX-License-Identifier: MIT
// The embedded module on Linux: its bytes are linked into the program as read-only data.
#include "song/embedded_song.h"

// Start and end of the module's bytes, placed in .rodata by cmake/embedded_song.S.in.
extern "C" const uint8_t zoramel_song_xm_start[];
extern "C" const uint8_t zoramel_song_xm_end[];

const uint8_t* embedded_song_data() { return zoramel_song_xm_start; }

int32_t embedded_song_size() {
    return static_cast<int32_t>(zoramel_song_xm_end - zoramel_song_xm_start);
}
