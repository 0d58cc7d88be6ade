// SPDX-License-Identifier: MIT
// The library as its users get it: the example (examples/play_to_wav.c) writes the same bytes as
// `zoramel --play FILE --wav OUT`; after `cmake --install` into a fresh prefix the example builds
// with `cc example.c $(pkg-config --cflags --libs zoramel)` (and against the static library),
// plays the same, and the shared library exports the header's calls and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "song_test_support.h"

namespace {

using namespace cli_test;

struct Module {
    std::string name;
    std::string path;
    bool built = false;  // one of the small modules written for the test
};

// Modules written into `dir`: once through, a jump back, a fast tempo; then up to `corpus` modules
// of the shared corpus when it is there.
std::vector<Module> modules(const ScratchDir& dir, size_t corpus) {
    std::vector<Module> list;
    const auto add = [&](const std::string& name, const ModulePlan& plan) {
        const std::string path = dir.file(name + ".xm");
        test_support::write_file(path, build_module(plan));
        list.push_back({name, path, true});
    };
    ModulePlan once;
    once.pattern_rows = {8, 4};
    once.orders = {0, 1};
    add("once", once);
    ModulePlan jump = once;
    jump.jump_pattern = 1;
    jump.jump_row = 2;
    jump.jump_to = 0;
    add("jump", jump);
    ModulePlan fast = once;
    fast.bpm = 255;
    fast.speed = 1;
    add("fast", fast);
    for (const auto& path : song_test::corpus_modules("xm")) {
        if (corpus-- == 0) break;
        list.push_back({path.filename().string(), path.string()});
    }
    return list;
}

// What the program writes for the module: by the rules --play takes without --rules, or by
// `rules` ("demo", "ft2").
std::string program_render(const ScratchDir& dir, const Module& module,
                           const std::string& rules = "") {
    const std::string out = dir.file("program.wav");
    std::vector<std::string> args{"--play", module.path, "--wav", out, "--quiet"};
    if (!rules.empty()) args.insert(args.end(), {"--rules", rules});
    const Result r = run(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(out);
}

// What an example binary writes for the module: by its own default rules, or by `rules`.
std::string example_render(const ScratchDir& dir, const std::string& example, const Module& module,
                           const std::map<std::string, std::string>& env = {},
                           const std::string& rules = "") {
    const std::string out = dir.file("example.wav");
    ChildOptions options;
    options.env = env;
    options.stderr_path = dir.log("example.err");
    std::vector<std::string> argv{example, module.path, out};
    if (!rules.empty()) argv.push_back(rules);
    EXPECT_EQ(test_support::run_to_end(argv, options), 0) << read_file(dir.log("example.err"));
    return read_file(out);
}

TEST(LibraryExample, PlaysModulesIntoTheProgramsWavFilesByteForByte) {
    ScratchDir dir;
    // Every corpus module; one under the sanitizers, which make a render many times slower. The
    // example's default rule set is the program's; the small modules are played by each set too.
    for (const Module& module : modules(dir, ZORAMEL_SANITIZED != 0 ? 1 : SIZE_MAX)) {
        SCOPED_TRACE(module.name);
        const std::string wanted = program_render(dir, module);
        ASSERT_GT(wanted.size(), 44u);
        EXPECT_TRUE(example_render(dir, ZORAMEL_EXAMPLE, module) == wanted);
        if (!module.built) continue;
        for (const char* rules : {"demo", "ft2"}) {
            SCOPED_TRACE(rules);
            EXPECT_TRUE(example_render(dir, ZORAMEL_EXAMPLE, module, {}, rules) ==
                        program_render(dir, module, rules));
        }
    }
}

TEST(LibraryExample, SaysWhyAModuleCannotBePlayed) {
    ScratchDir dir;
    const std::string junk = dir.file("junk.xm");
    test_support::write_file(junk, "not a module");
    ChildOptions options;
    options.stderr_path = dir.log("err");
    EXPECT_EQ(test_support::run_to_end({ZORAMEL_EXAMPLE, junk, dir.file("out.wav")}, options), 1);
    EXPECT_EQ(read_file(dir.log("err")),
              "play_to_wav: " + junk +
                  ": not an XM, S3M or MOD module (none of their signatures is in its header)\n");
    EXPECT_EQ(test_support::run_to_end({ZORAMEL_EXAMPLE}, options), 2);
}

TEST(LibraryExample, TheReadmeShowsItAsItIs) {
    const std::string readme = read_file(std::string(ZORAMEL_SOURCE_DIR) + "/README.md");
    const std::string example =
        read_file(std::string(ZORAMEL_SOURCE_DIR) + "/examples/play_to_wav.c");
    ASSERT_FALSE(example.empty());
    EXPECT_NE(readme.find("```c\n" + example + "```\n"), std::string::npos);
}

// A shell command's status; its standard output in *out when given.
int shell(const ScratchDir& dir, const std::string& command, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, std::string* out = nullptr) {
    std::vector<std::string> argv{"/bin/sh", "-c", command};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildOptions options;
    options.env = env;
    options.stdout_path = dir.log("shell.out");
    options.stderr_path = dir.log("shell.err");
    const int status = test_support::run_to_end(argv, options, 240.0);
    if (out) *out = read_file(dir.log("shell.out"));
    EXPECT_EQ(status, 0) << command << "\n" << read_file(dir.log("shell.err"));
    return status;
}

// The calls that lib/zoramel.h declares.
std::set<std::string> declared_calls(const std::string& header) {
    std::set<std::string> calls;
    const std::regex call(R"(ZORAMEL_API[^;]*?\b(zoramel_\w+)\()");
    const std::string text = read_file(header);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call);
         it != std::sregex_iterator(); ++it) {
        calls.insert((*it)[1]);
    }
    return calls;
}

// The README's command that links a program against the static library (`output`: the -o
// argument), from its fenced block; empty when it is not there.
std::string readme_static_link(const std::string& output) {
    const std::string readme = read_file(std::string(ZORAMEL_SOURCE_DIR) + "/README.md");
    const std::string start =
        "cc play_to_wav.c $(pkg-config --cflags zoramel) $(pkg-config --static";
    const size_t at = readme.find(start);
    EXPECT_NE(at, std::string::npos) << "the README shows no static link";
    if (at == std::string::npos) return "";
    std::string line = readme.substr(at, readme.find('\n', at) - at);
    line = line.substr(std::string("cc play_to_wav.c ").size());
    const size_t o = line.rfind(" -o play_to_wav");
    EXPECT_NE(o, std::string::npos) << line;
    return line.substr(0, o) + " -o " + output;
}

TEST(LibraryInstall, PkgConfigBuildsTheExampleAgainstTheInstalledLibrary) {
    if (ZORAMEL_SANITIZED != 0) {
        GTEST_SKIP() << "the installed library is built with sanitizers, a plain cc program "
                        "cannot load it";
    }
    for (const char* program : {"cc", "pkg-config", "nm"}) {
        if (!test_support::program_exists(program)) GTEST_SKIP() << program << " is not installed";
    }
    ScratchDir dir;
    const std::string prefix = dir.file("prefix");
    const std::string libdir = prefix + "/" ZORAMEL_INSTALL_LIBDIR;
    std::map<std::string, std::string> env{{"PKG_CONFIG_PATH", libdir + "/pkgconfig"}};
    ASSERT_EQ(
        shell(dir, "exec cmake --install \"$0\" --prefix \"$1\"", {ZORAMEL_BUILD_DIR, prefix}, env),
        0);
    const std::string example = std::string(ZORAMEL_SOURCE_DIR) + "/examples/play_to_wav.c";
    const std::string shared = dir.file("play_shared");
    const std::string statically = dir.file("play_static");
    ASSERT_EQ(shell(dir, "exec cc \"$0\" $(pkg-config --cflags --libs zoramel) -o \"$1\"",
                    {example, shared}, env),
              0);
    // The static library with what it needs besides (Libs.private), as the README links it.
    ASSERT_EQ(
        shell(dir, "exec cc \"$0\" " + readme_static_link("\"$1\""), {example, statically}, env),
        0);
    std::string needed;
    shell(dir, "exec readelf -d \"$0\"", {statically}, env, &needed);
    EXPECT_EQ(needed.find("(NEEDED)"), std::string::npos) << needed;
    std::string libdir_variable;
    shell(dir, "exec pkg-config --variable=libdir zoramel", {}, env, &libdir_variable);
    EXPECT_EQ(libdir_variable, libdir + "\n");

    const std::map<std::string, std::string> library_path{{"LD_LIBRARY_PATH", libdir}};
    for (const Module& module : modules(dir, SIZE_MAX)) {
        SCOPED_TRACE(module.name);
        const std::string wanted = program_render(dir, module);
        EXPECT_TRUE(example_render(dir, shared, module, library_path) == wanted);
        EXPECT_TRUE(example_render(dir, statically, module) == wanted);
    }

    // Exported: exactly the header's calls, 1.0's under ZORAMEL_1.0 and the later ones under a
    // later version.
    std::string symbols;
    shell(dir, "exec nm -D --defined-only \"$0\"", {libdir + "/libzoramel.so"}, env, &symbols);
    std::set<std::string> exported;
    std::map<std::string, std::string> version_of;
    std::istringstream lines(symbols);
    for (std::string line; std::getline(lines, line);) {
        const std::string symbol = line.substr(line.rfind(' ') + 1);
        if (line.find(" A ") != std::string::npos) continue;  // a version's own entry
        const size_t at = symbol.find("@@");
        ASSERT_NE(at, std::string::npos) << "no version: " << line;
        exported.insert(symbol.substr(0, at));
        version_of[symbol.substr(0, at)] = symbol.substr(at + 2);
    }
    const std::set<std::string> declared = declared_calls(prefix + "/include/zoramel.h");
    const std::set<std::string> of_1_0 =
        declared_calls(std::string(ZORAMEL_SOURCE_DIR) + "/tests/abi/1.0/zoramel.h");
    EXPECT_EQ(of_1_0.size(), 23u);
    EXPECT_EQ(exported, declared);
    for (const std::string& call : declared) {
        SCOPED_TRACE(call);
        if (of_1_0.count(call) != 0) {
            EXPECT_EQ(version_of[call], "ZORAMEL_1.0");
        } else {
            EXPECT_NE(version_of[call], "ZORAMEL_1.0");
            EXPECT_EQ(version_of[call].rfind("ZORAMEL_1.", 0), 0u);
        }
    }
}

}  // namespace
