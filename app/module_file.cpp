#include "app/module_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/console.h"
#include "app/module_source.h"
#include "app/output_file.h"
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

ModulePtr load_module_file(const std::string& path, std::string* error) {
    zoramel_module* module = nullptr;
    if (read_as_file(path)) {
        if (zoramel_module_load_file(path.c_str(), &module) != ZORAMEL_OK) {
            fail(error, zoramel_last_error());
        }
        return ModulePtr(module);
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
    if (zoramel_module_load_memory(bytes.data(), bytes.size(), where.c_str(), &module) !=
        ZORAMEL_OK) {
        fail(error, zoramel_last_error());
    }
    return ModulePtr(module);
}
