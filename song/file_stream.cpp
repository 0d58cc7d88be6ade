// SPDX-License-Identifier: MIT
#include "song/file_stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct FileStream {
    std::FILE* file = nullptr;
    int64_t size = 0;
    int64_t position = 0;  // where the next read starts; kept here so seeks need no system call
};

FileStream* file_stream_open(const char* path) {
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

void file_stream_close(FileStream* stream) {
    if (!stream) return;
    std::fclose(stream->file);
    delete stream;
}

int32_t file_stream_read(void* handle, uint8_t* destination, int32_t count) {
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

SongStream file_stream(FileStream& file) {
    return SongStream{file_stream_read, file_stream_seek, file_stream_tell, &file};
}

std::unique_ptr<Song> load_song_file(const char* path, SampleFill fill, std::string* error,
                                     bool* not_opened) {
    errno = 0;
    FileStream* file = file_stream_open(path);
    if (not_opened) *not_opened = file == nullptr;
    if (file == nullptr) {
        const int open_errno = errno;
        if (error) {
            const std::string place = path != nullptr ? path : "(no path)";
            *error = place + (open_errno != 0
                                  ? ": cannot open: " + std::string(std::strerror(open_errno))
                                  : ": cannot open the module");
        }
        return nullptr;
    }
    std::unique_ptr<Song> song = load_song(file_stream(*file), fill, path, error);
    file_stream_close(file);
    return song;
}
