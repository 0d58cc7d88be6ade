// SPDX-License-Identifier: MIT
// The loader's memory: a module as large as the cap allows must load within the memory its song
// takes, so the cap (MAX_SONG_BYTES) bounds the whole process and not only the song's records.
// Each sample's stored bytes are read into the sample's own buffer and widened and decoded there:
// no second copy of a sample is held while it is converted.
//
// The load runs in a child process whose address space is limited to what it had plus the song's
// size and a margin well below one more copy of the sample. (Skipped under AddressSanitizer and
// ThreadSanitizer, which reserve terabytes of address space for their shadow memory.)
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "song/file_stream.h"
#include "song/xm_loader.h"
#include "song_test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SHADOW_MEMORY = true;
#else
constexpr bool SHADOW_MEMORY = false;
#endif

using namespace song_test;

constexpr int64_t MIB = int64_t{1} << 20;

// The address space the process maps now, in bytes.
int64_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// Loads `path` in a child limited to its present address space plus `budget` bytes; true when the
// load succeeded there.
bool loads_within(const std::string& path, int64_t budget) {
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{static_cast<rlim_t>(mapped_bytes() + budget),
                           static_cast<rlim_t>(mapped_bytes() + budget)};
        setrlimit(RLIMIT_AS, &limit);
        std::string error;
        try {
            const bool loaded = load_song_file(path.c_str(), SampleFill{}, &error) != nullptr;
            _exit(loaded ? 0 : 1);
        } catch (...) {
            _exit(2);  // out of memory
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct MemoryCase {
    const char* name;
    uint8_t type;         // sample type byte: 0 8-bit, 0x10 16-bit
    uint32_t file_bytes;  // the sample's stored bytes
};

std::ostream& operator<<(std::ostream& out, const MemoryCase& c) { return out << c.name; }

class SongLoadMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(SongLoadMemory, ASampleLoadsWithinOneCopyOfIt) {
    if (SHADOW_MEMORY) {
        GTEST_SKIP() << "the sanitizer's shadow memory leaves no address-space limit to test under";
    }
    const MemoryCase& c = GetParam();
    XmModule m = small_module();
    XmSample& sample = m.instruments[0].samples[0];
    sample.type = c.type;
    sample.length_bytes = c.file_bytes;
    sample.loop_start = 0;
    sample.loop_length = 0;
    sample.data.assign(c.file_bytes, 0x01);  // a rising ramp, once decoded
    const std::vector<uint8_t> bytes = build_xm(m);
    char path[] = "/tmp/zoramel-memory-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);

    // Every sample ends up as 16-bit entries: 2 bytes per entry whatever the stored width.
    const int64_t entries = c.type == 0x10 ? c.file_bytes / 2 : c.file_bytes;
    const int64_t song_bytes = 2 * entries;
    const int64_t margin = 16 * MIB;  // stream buffers, the song's other records
    EXPECT_TRUE(loads_within(path, song_bytes + margin))
        << "the load needs more than " << (song_bytes + margin) / MIB << " MiB for a "
        << song_bytes / MIB << " MiB sample";
    std::remove(path);
}

const MemoryCase MEMORY_CASES[] = {
    {"eight_bit_32_mib", 0x00, 32 << 20},  // 64 MiB of 16-bit entries
    {"sixteen_bit_64_mib", 0x10, 64 << 20},
};

INSTANTIATE_TEST_SUITE_P(Loader, SongLoadMemory, ::testing::ValuesIn(MEMORY_CASES),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
