// The command line as a user meets it, through the built program: help and version, usage errors
// (status 2), every other failure as one line naming the file or device (status 1), the output
// formats, the temporary-file rule for interrupted and failed renders, and --play.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "song_test_support.h"

extern char** environ;

namespace {

constexpr char LOG_DIR[] = ".logs";  // the runs' own files, apart from what the program writes

// A private directory, removed with its contents at the end.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char pattern[] = "/tmp/zoramel-cli-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
        if (made) std::filesystem::create_directory(file(LOG_DIR));
    }
    ~ScratchDir() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    // The names in the directory, hidden ones included (temporary files are).
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            found.insert(entry.path().filename().string());
        }
        found.erase(LOG_DIR);
        return found;
    }
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The program run as a child, standard input from /dev/null, standard output and error into files
// of `dir`; an ALSA configuration without devices unless `env` says otherwise.
struct Run {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
    int status = -1;  // exit status, or 128 + the signal that ended it

    Run(const ScratchDir& dir, std::vector<std::string> args,
        std::map<std::string, std::string> env = {}) {
        static int counter = 0;
        const std::string tag = std::to_string(++counter);
        const std::string logs = dir.file(LOG_DIR) + "/";
        out_path = logs + "stdout" + tag;
        err_path = logs + "stderr" + tag;
        if (!env.count("ALSA_CONFIG_PATH")) {
            const std::string config = logs + "asound" + tag + ".conf";
            std::ofstream(config) << "# no devices\n";
            env["ALSA_CONFIG_PATH"] = config;
        }
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
        }
        for (const auto& [key, value] : env) environment.push_back(key + "=" + value);
        args.insert(args.begin(), ZORAMEL_BINARY);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Waits for the end (killing the child after `limit` seconds, which fails the test).
    int wait(double limit = 240.0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (pid > 0) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                pid = -1;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the program did not end within " << limit << " s";
                kill(pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }
    std::string out() const { return read_text(out_path); }
    std::string err() const { return read_text(err_path); }
};

// The program's result for `args` once it has ended.
struct Result {
    int status;
    std::string out;
    std::string err;
};

Result run(const ScratchDir& dir, const std::vector<std::string>& args) {
    Run r(dir, args);
    r.wait();
    return {r.status, r.out(), r.err()};
}

// Exactly one line on standard error, "zoramel: ..." holding `part`.
void expect_one_error_line(const Result& r, const std::string& part) {
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("zoramel: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
    EXPECT_EQ(r.err.back(), '\n');
}

const std::vector<std::string> OPTIONS = {"--play",        "--loop",      "--wav",  "--seconds",
                                          "--device",      "--export-samples", "--export-xm",
                                          "--help",        "--version"};

TEST(CliHelp, ListsEveryOptionOnItsOwnLineWithExamplesAndExitsZero) {
    ScratchDir dir;
    for (const char* flag : {"--help", "-h"}) {
        const Result r = run(dir, {flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        EXPECT_EQ(r.out.rfind("usage: zoramel", 0), 0u) << r.out;
        const std::vector<std::string> lines = lines_of(r.out);
        for (const std::string& option : OPTIONS) {
            int described = 0;
            for (const std::string& line : lines) {
                if (line.rfind("  " + option + " ", 0) == 0) ++described;
            }
            EXPECT_EQ(described, 1) << option << " in\n" << r.out;
        }
        int examples = 0;
        for (const std::string& line : lines) {
            if (line.rfind("  zoramel", 0) == 0) ++examples;
        }
        EXPECT_GE(examples, 2);
        EXPECT_LE(examples, 3);
    }
}

// The man page describes the options --help lists, no more and no fewer, and its version is the
// program's.
TEST(CliHelp, ManPageIsInStepWithHelp) {
    const std::string man = read_text(std::string(ZORAMEL_SOURCE_DIR) + "/man/zoramel.1");
    ASSERT_FALSE(man.empty());
    std::set<std::string> described;
    for (const std::string& line : lines_of(man)) {
        for (const char* macro : {".BI \\-\\-", ".B \\-\\-"}) {
            if (line.rfind(macro, 0) != 0) continue;
            std::string name = "--";
            for (size_t i = std::string(macro).size(); i < line.size(); ++i) {
                if (line[i] == '\\') continue;
                if (line[i] == ' ' || line[i] == '"') break;
                name += line[i];
            }
            described.insert(name);
        }
    }
    EXPECT_EQ(described, std::set<std::string>(OPTIONS.begin(), OPTIONS.end()));
    EXPECT_NE(man.find("\"zoramel " ZORAMEL_VERSION "\""), std::string::npos);
}

TEST(CliHelp, VersionPrintsTheVersionAndExitsZero) {
    ScratchDir dir;
    const Result r = run(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "zoramel " ZORAMEL_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// An unknown option or a missing value: the reason and the usage line on standard error, nothing
// done, status 2.
TEST(CliUsage, UnknownOptionsAndMissingValuesExitTwoWithTheUsageLine) {
    ScratchDir dir;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"song.xm"}, "unknown option 'song.xm'"},
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        {{"--wav"}, "--wav needs"},
        {{"--play"}, "--play needs"},
        {{"--seconds"}, "--seconds needs"},
        {{"--device"}, "--device needs"},
        {{"--export-xm"}, "--export-xm needs"},
        {{"--export-samples"}, "--export-samples needs"},
        {{"--wav", "out.wav", "--seconds"}, "--seconds needs"},
    };
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(args.back());
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> lines = lines_of(r.err);
        ASSERT_EQ(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[0].rfind("zoramel: ", 0), 0u);
        EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1].rfind("usage: zoramel ", 0), 0u) << lines[1];
    }
}

// Values and combinations that cannot work: one line, status 1, and refused before any work (the
// demo's banner, which comes before the start-up render, is not printed).
TEST(CliUsage, ImpossibleValuesAndCombinationsFailAtOnceWithOneLine) {
    ScratchDir dir;
    const std::string out = dir.file("out.wav");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--wav", out, "--seconds", "abc"}, "'abc'"},
        {{"--wav", out, "--seconds", "0"}, "'0'"},
        {{"--wav", out, "--seconds", "-2"}, "'-2'"},
        {{"--wav", out, "--seconds", "1e9"}, "'1e9'"},
        {{"--wav", out, "--seconds", "2x"}, "'2x'"},
        {{"--seconds", "2"}, "--seconds needs --wav"},
        {{"--loop"}, "--loop needs --play"},
        {{"--loop", "--wav", out}, "--loop needs --play"},
        {{"--play", "a.xm", "--export-xm", "b.xm"}, "--play and --export-xm"},
        {{"--export-samples", "d", "--export-xm", "b.xm"}, "--export-samples and --export-xm"},
        {{"--export-xm", "b.xm", "--wav", out}, "--wav cannot be used with --export-xm"},
        {{"--export-samples", "d", "--device", "hw:0"}, "--device cannot be used with --export-samples"},
        {{"--wav", out, "--device", "hw:0"}, "--device cannot be used with --wav"},
        {{"--play", "a.xm", "--loop", "--wav", out}, "--loop with --wav needs --seconds"},
        {{"--wav", dir.file("out.mp3")}, "out.mp3: unknown sound file extension"},
        {{"--wav", dir.file("out")}, "out: unknown sound file extension"},
        {{"--wav", dir.file(".wav")}, ".wav: unknown sound file extension"},
        {{"--play", "a.xm", "--wav", dir.file("out.wav.txt")}, "out.wav.txt: unknown sound file extension"},
    };
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        expect_one_error_line(r, reason);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("d")));
    EXPECT_EQ(dir.names().count("out.mp3"), 0u);
}

// Outputs that cannot be written fail before the start-up render, naming the file.
TEST(CliOutput, UnwritableTargetsFailBeforeAnyWorkNamingTheFile) {
    ScratchDir dir;
    std::ofstream(dir.file("plain")) << "a file\n";
    std::filesystem::create_directory(dir.file("folder.wav"));
    std::filesystem::create_directory(dir.file("locked"));
    chmod(dir.file("locked").c_str(), 0500);
    const bool root = geteuid() == 0;  // root writes into a 0500 directory all the same
    struct Case {
        std::vector<std::string> args;
        std::string named;
        std::string reason;
    };
    std::vector<Case> cases = {
        {{"--wav", dir.file("missing/out.wav")}, dir.file("missing/out.wav"), "No such file or directory"},
        {{"--wav", dir.file("plain/out.flac")}, dir.file("plain/out.flac"), "Not a directory"},
        {{"--wav", dir.file("folder.wav")}, dir.file("folder.wav"), "Is a directory"},
        {{"--export-xm", dir.file("missing/out.xm")}, dir.file("missing/out.xm"), "No such file or directory"},
        {{"--export-xm", dir.file("folder.wav")}, dir.file("folder.wav"), "Is a directory"},
        {{"--export-samples", dir.file("plain/sub")}, dir.file("plain/sub"), "Not a directory"},
    };
    if (!root) {
        cases.push_back({{"--wav", dir.file("locked/out.wav")}, dir.file("locked/out.wav"), "Permission denied"});
        cases.push_back({{"--export-samples", dir.file("locked")}, dir.file("locked/slot01.wav"), "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = run(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "") << "the banner or render came first";
        expect_one_error_line(r, c.named + ": " + c.reason);
    }
    EXPECT_EQ(dir.names(), (std::set<std::string>{"plain", "folder.wav", "locked"}) ) << "left behind";
}

}  // namespace
