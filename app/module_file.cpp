#include "app/module_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/console.h"
#include "app/module_source.h"
#include "app/output_file.h"
#include "song/file_stream.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"

namespace {

constexpr size_t READ_CHUNK = size_t{1} << 20;

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// True for a path the file stream reads (regular files; directories and missing paths, which
// it reports); false for the sources that are read whole first.
bool read_as_file(const std::string& path) {
    if (path == STANDARD_STREAM) return false;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return true;
    return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

// Reads all of `fd` into `bytes`, at most MAX_SONG_BYTES. A signal stops the wait (the loops
// stop on console_interrupt_signal); the reads are not restarted.
bool read_whole(int fd, const std::string& where, std::vector<uint8_t>& bytes, std::string* error) {
    for (;;) {
        if (console_interrupt_signal() != 0) return fail(error, "");
        const size_t used = bytes.size();
        bytes.resize(used + READ_CHUNK);
        const ssize_t got = read(fd, bytes.data() + used, READ_CHUNK);
        bytes.resize(used + static_cast<size_t>(got > 0 ? got : 0));
        if (got == 0) return true;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(error, where + ": cannot read: " + std::strerror(errno));
        if (static_cast<int64_t>(bytes.size()) > MAX_SONG_BYTES) {
            return fail(error, where + ": larger than the " + std::to_string(MAX_SONG_BYTES >> 20) +
                                   " MiB a module may take");
        }
    }
}

}  // namespace

std::string module_source_name(const std::string& path) {
    return path == STANDARD_STREAM ? "standard input" : path;
}

std::unique_ptr<Song> load_module_file(const std::string& path, std::string* error) {
    if (read_as_file(path)) {
        set_stream_callbacks(file_stream_open, file_stream_close, file_stream_read,
                             file_stream_seek, file_stream_tell);
        return load_song(path.c_str(), nullptr, nullptr, error);
    }
    const std::string where = module_source_name(path);
    const int fd = open_module_source(path);
    if (fd < 0) {
        fail(error, console_interrupt_signal() != 0
                        ? ""
                        : where + ": cannot open: " + std::strerror(errno));
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    const bool read = read_whole(fd, where, bytes, error);
    close_module_source(fd);
    if (!read) return nullptr;
    set_stream_callbacks(memory_stream_open, resource_stream_close, resource_stream_read,
                         resource_stream_seek, resource_stream_tell);
    const MemoryModule module{bytes.data(), static_cast<int32_t>(bytes.size())};
    return load_song(&module, nullptr, nullptr, error, where.c_str());
}
