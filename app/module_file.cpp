// SPDX-License-Identifier: MIT
#include "app/module_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/console.h"
#include "app/module_source.h"
#include "app/output_file.h"
#include "song/file_stream.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"

std::string module_source_name(const std::string& path) {
    return path == STANDARD_STREAM ? "standard input" : path;
}

namespace {

constexpr size_t READ_CHUNK = size_t{1} << 20;

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// True for a path the file stream reads (regular files; directories and missing paths, which
// it reports); false for the sources that are read whole first. A regular file that tells a size
// of 0 is read whole too: the files of /proc and /sys say 0 whatever they hold (or cannot give,
// as /proc/self/mem, whose read error is then reported as such).
bool read_as_file(const std::string& path) {
    if (path == STANDARD_STREAM) return false;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return true;
    return (S_ISREG(info.st_mode) && info.st_size > 0) || S_ISDIR(info.st_mode);
}

// Where the bytes of a source read whole go as they are read: an unnamed temporary file
// (std::tmpfile: removed when closed, or when the program ends however it ends), so that
// loading from it takes the memory a load by path takes; or, when no temporary file can be
// made, memory.
struct SourceCopy {
    std::FILE* file = std::tmpfile();
    std::vector<uint8_t> bytes;  // without a file
    int64_t size = 0;

    SourceCopy() = default;
    SourceCopy(const SourceCopy&) = delete;
    SourceCopy& operator=(const SourceCopy&) = delete;
    ~SourceCopy() {
        if (file != nullptr) std::fclose(file);
    }

    bool append(const uint8_t* data, size_t count) {
        size += static_cast<int64_t>(count);
        if (file != nullptr) return std::fwrite(data, 1, count, file) == count;
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }
};

// Reads all of `fd` into `copy`, refused as soon as it passes MAX_SONG_BYTES. A signal stops
// the wait (the loops stop on console_interrupt_signal); the reads are not restarted.
bool read_whole(int fd, const std::string& where, SourceCopy& copy, std::string* error) {
    std::vector<uint8_t> chunk(READ_CHUNK);
    for (;;) {
        if (console_interrupt_signal() != 0) return fail(error, "");
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(error, where + ": cannot read: " + std::strerror(errno));
        if (!copy.append(chunk.data(), static_cast<size_t>(got))) {
            return fail(error, where + ": cannot keep what was read: " + std::strerror(errno));
        }
        if (copy.size > MAX_SONG_BYTES) {
            return fail(error, where + ": larger than the " + std::to_string(MAX_SONG_BYTES >> 20) +
                                   " MiB a module may take");
        }
    }
    if (copy.file != nullptr && std::fflush(copy.file) != 0) {
        return fail(error, where + ": cannot keep what was read: " + std::strerror(errno));
    }
    return true;
}

// The temporary file as the library's stream.
int32_t copy_read(void* context, void* destination, int32_t count) {
    const size_t got = std::fread(destination, 1, static_cast<size_t>(count),
                                  static_cast<SourceCopy*>(context)->file);
    return std::ferror(static_cast<SourceCopy*>(context)->file) ? -1 : static_cast<int32_t>(got);
}

int copy_seek(void* context, int64_t offset, int whence) {
    auto& copy = *static_cast<SourceCopy*>(context);
    const int64_t target = std::min(whence == 2 ? copy.size + offset : offset, copy.size);
    if (target < 0) return -1;
    return std::fseek(copy.file, static_cast<long>(target), SEEK_SET) == 0 ? 0 : -1;
}

int64_t copy_tell(void* context) { return std::ftell(static_cast<SourceCopy*>(context)->file); }

// The temporary file as a song stream, for a load through song/ (the device's playback).
int32_t copy_stream_read(void* context, uint8_t* destination, int32_t count) {
    if (count <= 0) return 0;
    const int32_t got = copy_read(context, destination, count);
    return got < 0 ? 0 : got;
}

void copy_stream_seek(void* context, int32_t offset, int mode) {
    auto& copy = *static_cast<SourceCopy*>(context);
    const int64_t position = copy_tell(context);
    int64_t target = seek_target(position < 0 ? 0 : position, copy.size, offset, mode);
    if (target < 0) target = 0;
    std::fseek(copy.file, static_cast<long>(target), SEEK_SET);
}

int32_t copy_stream_tell(void* context) {
    const int64_t position = copy_tell(context);
    return position < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
}

// Opens the source at `path` (standard input, a FIFO, a device) and reads it whole into `copy`;
// false with *error set (empty after a signal).
bool read_source(const std::string& path, SourceCopy& copy, std::string* error) {
    const std::string where = module_source_name(path);
    const int fd = open_module_source(path);
    if (fd < 0) {
        return fail(error, console_interrupt_signal() != 0
                               ? ""
                               : where + ": cannot open: " + std::strerror(errno));
    }
    const bool read = read_whole(fd, where, copy, error);
    close_module_source(fd);
    return read;
}

}  // namespace

ModulePtr load_module_file(const std::string& path, std::string* error) {
    zoramel_module* module = nullptr;
    if (read_as_file(path)) {
        if (zoramel_module_load_file(path.c_str(), &module) != ZORAMEL_OK) {
            fail(error, zoramel_last_error());
        }
        return ModulePtr(module);
    }
    const std::string where = module_source_name(path);
    SourceCopy copy;
    if (!read_source(path, copy, error)) return nullptr;
    zoramel_status status;
    if (copy.file != nullptr) {
        zoramel_stream stream = {};
        stream.size = sizeof stream;
        stream.read = copy_read;
        stream.seek = copy_seek;
        stream.tell = copy_tell;
        stream.context = &copy;
        status = zoramel_module_load_callbacks(&stream, where.c_str(), &module);
    } else {
        status = zoramel_module_load_memory(copy.bytes.data(), copy.bytes.size(), where.c_str(),
                                            &module);
    }
    if (status != ZORAMEL_OK) fail(error, zoramel_last_error());
    return ModulePtr(module);
}

std::unique_ptr<Song> load_song_from_path(const std::string& path, std::string* error,
                                          SampleFill fill) {
    if (read_as_file(path)) return load_song_file(path.c_str(), fill, error);
    SourceCopy copy;
    if (!read_source(path, copy, error)) return nullptr;
    const std::string where = module_source_name(path);
    if (copy.file == nullptr) {
        return load_song_memory(copy.bytes.data(), static_cast<int32_t>(copy.bytes.size()), fill,
                                where.c_str(), error);
    }
    const SongStream stream{copy_stream_read, copy_stream_seek, copy_stream_tell, &copy};
    return load_song(stream, fill, where, error);
}
