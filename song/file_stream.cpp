#include "song/file_stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "song/song_stream.h"

namespace {

struct FileStream {
    std::FILE* file = nullptr;
    int64_t size = 0;
    int64_t position = 0;  // where the next read starts; kept here so seeks need no system call
};

}  // namespace

void* file_stream_open(const void* name) {
    const char* path = static_cast<const char*>(name);
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    // A directory opens for reading, but has no size to read: say what it is.
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || size > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        const int error = size > INT32_MAX ? EFBIG : (errno ? errno : EIO);
        std::fclose(file);
        errno = error;
        return nullptr;
    }
    return new FileStream{file, size, 0};
}

void file_stream_close(void* handle) {
    auto* stream = static_cast<FileStream*>(handle);
    if (!stream) return;
    std::fclose(stream->file);
    delete stream;
}

int32_t file_stream_read(uint8_t* destination, int32_t count, void* handle) {
    auto& stream = *static_cast<FileStream*>(handle);
    if (count <= 0 || stream.position >= stream.size) return 0;
    if (count > stream.size - stream.position)
        count = static_cast<int32_t>(stream.size - stream.position);
    if (std::fseek(stream.file, static_cast<long>(stream.position), SEEK_SET) != 0) return 0;
    const size_t got = std::fread(destination, 1, static_cast<size_t>(count), stream.file);
    stream.position += static_cast<int64_t>(got);
    return static_cast<int32_t>(got);
}

void file_stream_seek(void* handle, int32_t offset, int mode) {
    auto& stream = *static_cast<FileStream*>(handle);
    int64_t position = seek_target(stream.position, stream.size, offset, mode);
    if (position < 0) position = 0;
    stream.position = position;
}

int32_t file_stream_tell(void* handle) {
    return static_cast<int32_t>(static_cast<const FileStream*>(handle)->position);
}
