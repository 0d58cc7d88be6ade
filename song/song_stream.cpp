// The song stream: one program-wide table of five callbacks, the SongFile operations that forward
// to it, and the read-only memory stream (song/embedded_song_linux.cpp serves the module linked into
// the executable through it).
#include "song/song_stream.h"

#include <cstring>

namespace {

struct SongStream {
    StreamOpenFn open = nullptr;
    StreamCloseFn close = nullptr;
    StreamReadFn read = nullptr;
    StreamSeekFn seek = nullptr;
    StreamTellFn tell = nullptr;
};

SongStream stream;

// The memory stream over bytes that belong to someone else (the executable's read-only data for
// the embedded module) and are never released by the stream.
struct ResourceStream {
    int32_t size = 0;
    int32_t position = 0;
    const uint8_t* data = nullptr;
};

}  // namespace

void set_stream_callbacks(StreamOpenFn open, StreamCloseFn close, StreamReadFn read,
                          StreamSeekFn seek, StreamTellFn tell) {
    if (open && close && read && seek && tell) {
        stream = SongStream{open, close, read, seek, tell};
    } else {
        stream = SongStream{};
    }
}

bool stream_callbacks_installed() {
    return stream.open && stream.close && stream.read && stream.seek && stream.tell;
}

SongFile* song_file_open(const void* name) {
    // Without an installed stream there is nothing to open.
    if (!stream_callbacks_installed()) return nullptr;
    auto* file = new SongFile{};
    file->handle = stream.open(name);
    if (!file->handle) {
        delete file;
        return nullptr;
    }
    return file;
}

void song_file_close(SongFile* file) {
    if (!file) return;
    if (stream.close) stream.close(file->handle);
    delete file;
}

int32_t song_file_read(uint8_t* destination, int32_t count, SongFile* file) {
    if (!file || !stream.read) return 0;
    return stream.read(destination, count, file->handle);
}

void song_file_seek(SongFile* file, int32_t offset, int mode) {
    if (!file || !stream.seek) return;
    stream.seek(file->handle, offset, mode);
}

int32_t song_file_tell(SongFile* file) {
    if (!file || !stream.tell) return 0;
    return stream.tell(file->handle);
}

void* memory_stream_open(const void* name) {
    const auto* module = static_cast<const MemoryModule*>(name);
    auto* resource = new ResourceStream{};
    if (module && module->data && module->size > 0) {
        resource->data = module->data;
        resource->size = module->size;
    }
    resource->position = 0;
    return resource;
}

void resource_stream_close(void* handle) { delete static_cast<ResourceStream*>(handle); }

int32_t resource_stream_read(uint8_t* destination, int32_t count, void* handle) {
    auto& resource = *static_cast<ResourceStream*>(handle);
    // A position before the start (reachable only by seeking backwards past 0) reads nothing,
    // and so does a negative count.
    if (resource.position < 0 || count <= 0) return 0;
    if (count >= resource.size - resource.position) count = resource.size - resource.position;
    if (count <= 0) return 0;
    std::memcpy(destination, resource.data + resource.position, static_cast<size_t>(count));
    resource.position += count;
    return count;
}

int64_t seek_target(int64_t position, int64_t size, int32_t offset, int mode) {
    switch (mode & 0xFF) {
    case SEEK_FROM_START: position = offset; break;
    case SEEK_FROM_CURRENT: position += offset; break;
    case SEEK_FROM_END: position = size + offset; break;
    default: break;
    }
    return position > size ? size : position;
}

void resource_stream_seek(void* handle, int32_t offset, int mode) {
    auto& resource = *static_cast<ResourceStream*>(handle);
    int64_t position = seek_target(resource.position, resource.size, offset, mode);
    if (position < INT32_MIN) position = INT32_MIN;
    resource.position = static_cast<int32_t>(position);
}

int32_t resource_stream_tell(void* handle) {
    return static_cast<const ResourceStream*>(handle)->position;
}
