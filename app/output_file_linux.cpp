// SPDX-License-Identifier: MIT
// Output files with POSIX calls (Linux): mkstemps beside the target, rename over it.
#include "app/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr int TEMPORARY_SUFFIX_LENGTH = 5;  // ".part", after the six characters mkstemps fills
constexpr size_t FALLBACK_NAME_MAX = 255;   // when the directory does not say

bool fail(std::string* error, const std::string& target, const char* reason) {
    if (error) *error = write_error(target, reason);
    return false;
}

// The longest file name the directory of `path` takes.
size_t name_max_for(const std::string& path) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const long limit = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : FALLBACK_NAME_MAX;
}

// The file a write to `target` should replace. A symbolic link is written through, whether the
// file it names exists or not (as the shell's > does): the rename replaces or creates the file
// at the end of the chain of links, and the links stay. A chain longer than the system follows
// (a loop) is left to fail as the system fails it.
constexpr int MAX_LINKS_FOLLOWED = 40;  // the kernel's own limit on a path's links

std::string resolved_target(const std::string& target) {
    std::filesystem::path path = target;
    for (int hop = 0; hop < MAX_LINKS_FOLLOWED; ++hop) {
        std::error_code code;
        if (!std::filesystem::is_symlink(path, code)) return path.string();
        const std::filesystem::path next = std::filesystem::read_symlink(path, code);
        if (code) return path.string();
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return target;
}

// New files get 0666 less the umask, as open(2) would give the target itself.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool output_file_begin(const std::string& target, OutputFile& file, std::string* error) {
    file.target = resolved_target(target);
    file.temporary.clear();
    struct stat info;
    if (stat(file.target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return fail(error, target,
                    S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    const std::string pattern = temporary_pattern(file.target, name_max_for(file.target));
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Signals wait while the file is created and remembered, so that one that ends the program
    // finds it remembered once it exists.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const int fd = mkstemps(name.data(), TEMPORARY_SUFFIX_LENGTH);
    const int create_errno = errno;
    if (fd >= 0) file.remembered = remember_temporary_file(name.data());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) return fail(error, target, std::strerror(create_errno));
    fchmod(fd, new_file_mode());
    close(fd);
    file.temporary = name.data();
    return true;
}

bool output_file_commit(OutputFile& file, std::string* error) {
    if (std::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        const int rename_errno = errno;
        output_file_discard(file);
        return fail(error, file.target, std::strerror(rename_errno));
    }
    file.temporary.clear();
    forget_temporary_file(file.remembered);  // after the rename: a signal before it removes it
    file.remembered = -1;
    return true;
}

void output_file_discard(OutputFile& file) {
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
    file.temporary.clear();
    forget_temporary_file(file.remembered);
    file.remembered = -1;
}

void remove_remembered_temporary_files() {
    for (int k = 0; k < REMEMBERED_TEMPORARY_FILES; ++k) {
        const char* path = remembered_temporary_file(k);
        if (path != nullptr) unlink(path);
    }
}

bool output_file_write_all(OutputFile& file, const void* data, size_t size, std::string* error) {
    const int fd = open(file.temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int reason = fd < 0 ? errno : 0;
    const auto* bytes = static_cast<const char*>(data);
    while (reason == 0 && size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            reason = written < 0 ? errno : ENOSPC;
            break;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    if (fd >= 0 && close(fd) != 0 && reason == 0) reason = errno;
    if (reason != 0) {
        output_file_discard(file);
        return fail(error, file.target, std::strerror(reason));
    }
    return output_file_commit(file, error);
}
