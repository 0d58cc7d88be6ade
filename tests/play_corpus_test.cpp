// SPDX-License-Identifier: MIT
// Every module of the shared corpus through the built program (zoramel --play FILE --wav OUT):
// the real modules render once through to the length a reference player finds, the broken ones
// render or end in one clear line, and none of them faults (under the sanitizers a fault is a
// report on stderr or a signal). Skips when the corpus is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "audio_test_support.h"
#include "child_process.h"
#include "scratch_dir.h"
#include "song_test_support.h"

namespace {

struct Render {
    bool exited = false;  // false: ended by a signal
    int status = -1;
    std::string error;
    double seconds = -1;  // length of the written file, -1 without one
};

Render render(const std::filesystem::path& module, const test_support::ScratchDir& dir) {
    const std::string out = dir.file("out.wav");
    std::filesystem::remove(out);
    test_support::ChildOptions options;
    options.stderr_path = dir.log("stderr.txt");
    test_support::ChildProcess program({ZORAMEL_BINARY, "--play", module.string(), "--wav", out},
                                       options);
    Render result;
    if (program.wait(240.0) < 0) program.stop(SIGKILL);
    result.exited = program.signal() == 0;
    result.status = result.exited ? program.status() : -1;
    result.error = test_support::read_file(dir.log("stderr.txt"));
    audio_test::SoundFile file;
    if (audio_test::read_sound_file(out, file) && file.rate > 0) {
        result.seconds = static_cast<double>(file.samples.size() / 2) / file.rate;
    }
    return result;
}

bool sanitizer_report(const std::string& text) {
    return text.find("Sanitizer") != std::string::npos ||
           text.find("runtime error") != std::string::npos;
}

// MANIFEST.tsv: file name -> the reference player's (xmp's) length of one pass in seconds.
std::map<std::string, double> reference_lengths(const std::filesystem::path& manifest) {
    std::map<std::string, double> lengths;
    std::ifstream in(manifest);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, bytes, channels, table, ompt, xmp;
        if (std::getline(fields, name, '\t') && std::getline(fields, bytes, '\t') &&
            std::getline(fields, channels, '\t') && std::getline(fields, table, '\t') &&
            std::getline(fields, ompt, '\t') && std::getline(fields, xmp, '\t')) {
            lengths[name] = std::atof(xmp.c_str());
        }
    }
    return lengths;
}

// One pass of a real module ends within a quarter second of the reference player's pass.
constexpr double LENGTH_TOLERANCE_SECONDS = 0.25;

TEST(PlayCorpus, RealModulesRenderOnceThroughWithoutAFault) {
    const auto modules = song_test::corpus_modules("xm");
    if (modules.empty()) GTEST_SKIP() << "corpus not found";
    const auto lengths = reference_lengths(song_test::corpus_dir() / "xm" / "MANIFEST.tsv");
    test_support::ScratchDir dir;
    for (const auto& module : modules) {
        SCOPED_TRACE(module.filename().string());
        const Render result = render(module, dir);
        ASSERT_TRUE(result.exited) << result.error;
        EXPECT_EQ(result.status, 0) << result.error;
        EXPECT_FALSE(sanitizer_report(result.error)) << result.error;
        const auto reference = lengths.find(module.filename().string());
        ASSERT_NE(reference, lengths.end()) << "not in MANIFEST.tsv";
        EXPECT_NEAR(result.seconds, reference->second, LENGTH_TOLERANCE_SECONDS);
    }
}

TEST(PlayCorpus, MalformedModulesRenderOrEndInOneClearLine) {
    const auto modules = song_test::corpus_modules("malformed");
    if (modules.empty()) GTEST_SKIP() << "corpus not found";
    test_support::ScratchDir dir;
    for (const auto& module : modules) {
        SCOPED_TRACE(module.filename().string());
        const Render result = render(module, dir);
        ASSERT_TRUE(result.exited) << result.error;
        EXPECT_FALSE(sanitizer_report(result.error)) << result.error;
        if (result.status == 0) {
            EXPECT_GT(result.seconds, 0.0);
            continue;
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.error.rfind("zoramel: " + module.string() + ": ", 0), 0u) << result.error;
        EXPECT_EQ(result.error.find('\n'), result.error.size() - 1) << result.error;
        EXPECT_LT(result.seconds, 0.0) << "a refused module leaves no file";
    }
}

}  // namespace
