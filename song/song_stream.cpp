// SPDX-License-Identifier: MIT
// The memory stream, and the seek rule that every reader shares.
#include "song/song_stream.h"

#include <cstring>

int64_t seek_target(int64_t position, int64_t size, int32_t offset, int mode) {
    switch (mode & 0xFF) {
    case SEEK_FROM_START: position = offset; break;
    case SEEK_FROM_CURRENT: position += offset; break;
    case SEEK_FROM_END: position = size + offset; break;
    default: break;
    }
    return position > size ? size : position;
}

int32_t memory_stream_read(void* memory, uint8_t* destination, int32_t count) {
    auto& stream = *static_cast<MemoryStream*>(memory);
    if (stream.position < 0 || count <= 0) return 0;
    if (count >= stream.size - stream.position) count = stream.size - stream.position;
    if (count <= 0) return 0;
    std::memcpy(destination, stream.data + stream.position, static_cast<size_t>(count));
    stream.position += count;
    return count;
}

void memory_stream_seek(void* memory, int32_t offset, int mode) {
    auto& stream = *static_cast<MemoryStream*>(memory);
    int64_t position = seek_target(stream.position, stream.size, offset, mode);
    if (position < INT32_MIN) position = INT32_MIN;
    stream.position = static_cast<int32_t>(position);
}

int32_t memory_stream_tell(void* memory) {
    return static_cast<const MemoryStream*>(memory)->position;
}

SongStream memory_stream(MemoryStream& memory) {
    if (memory.data == nullptr || memory.size < 0) memory.size = 0;
    return SongStream{memory_stream_read, memory_stream_seek, memory_stream_tell, &memory};
}
