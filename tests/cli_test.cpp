// The command line as a user meets it, through the built program: help and version, usage errors
// (status 2), every other failure as one line naming the file or device (status 1), the output
// formats, the temporary-file rule for interrupted and failed renders, and --play.
#include <gtest/gtest.h>
#include <poll.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "audio/playback.h"
#include "song/song.h"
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
struct Program {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
    int status = -1;  // exit status, or 128 + the signal that ended it

    // `args` are the program's arguments; with `through_shell`, args[0] is a shell command that
    // ends in `exec "$0" "$@"` and runs the program with the rest.
    Program(const ScratchDir& dir, std::vector<std::string> args, std::map<std::string, std::string> env = {},
        const std::string& through_shell = "", const std::string& stderr_path = "") {
        static int counter = 0;
        const std::string tag = std::to_string(++counter);
        const std::string logs = dir.file(LOG_DIR) + "/";
        out_path = logs + "stdout" + tag;
        err_path = stderr_path.empty() ? logs + "stderr" + tag : stderr_path;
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
        if (!through_shell.empty()) args.insert(args.begin(), {"/bin/sh", "-c", through_shell});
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
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                         stderr_path.empty() ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR, 0600);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Waits for the end (killing the child after `limit` seconds, which fails the test).
    bool ended() {
        if (pid <= 0) return true;
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) != pid) return false;
        pid = -1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return true;
    }

    int wait(double limit = 240.0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!ended()) {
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
    Program r(dir, args);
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
                                          "--device",      "--rules",     "--export-samples",
                                          "--export-xm",   "--help",      "--version"};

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
        // The options block holds one line per option and nothing else.
        const auto first = std::find(lines.begin(), lines.end(), "options:");
        ASSERT_NE(first, lines.end());
        const auto last = std::find(first, lines.end(), "");
        EXPECT_EQ(last - first - 1, static_cast<std::ptrdiff_t>(OPTIONS.size()));
        for (auto line = first + 1; line != last; ++line) {
            EXPECT_EQ(line->rfind("  --", 0), 0u) << *line;
            EXPECT_LE(line->size(), 80u) << *line;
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
        {{"song.xm"}, "unexpected argument 'song.xm' (a module plays with --play FILE.xm)"},
        {{""}, "unknown option ''"},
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
        {{"--seconds", "2"}, "--seconds needs --wav or --play"},
        {{"--loop"}, "--loop needs --play"},
        {{"--play", "a.xm", "--rules", "it"}, "--rules: 'it' is not a rule set (demo or ft2)"},
        {{"--rules", "FT2"}, "'FT2'"},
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

// --- Modules built here ---------------------------------------------------------------------

constexpr uint8_t NOTE_C4 = 49;
constexpr uint8_t EFFECT_JUMP = 0x0B;  // Bxx: go to order xx

struct ModulePlan {
    std::vector<uint16_t> pattern_rows;  // one pattern each
    std::vector<uint8_t> orders;
    uint16_t restart = 0;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    int jump_pattern = -1;  // this pattern's row `jump_row` jumps to order `jump_to`
    int jump_row = 0;
    uint8_t jump_to = 0;
};

// Two channels; every pattern starts a looped tone on channel 0 at row 0.
std::vector<uint8_t> build_module(const ModulePlan& plan) {
    song_test::XmModule m;
    m.song_length = static_cast<uint16_t>(plan.orders.size());
    m.restart = plan.restart;
    m.speed = plan.speed;
    m.bpm = plan.bpm;
    for (size_t k = 0; k < plan.orders.size(); ++k) m.orders[k] = plan.orders[k];
    for (size_t p = 0; p < plan.pattern_rows.size(); ++p) {
        song_test::XmPattern pattern;
        pattern.rows = plan.pattern_rows[p];
        for (int row = 0; row < pattern.rows; ++row) {
            if (row == 0) {
                pattern.packed.insert(pattern.packed.end(), {0x83, NOTE_C4, 1});
            } else {
                pattern.packed.push_back(0x80);
            }
            if (static_cast<int>(p) == plan.jump_pattern && row == plan.jump_row) {
                pattern.packed.insert(pattern.packed.end(), {0x98, EFFECT_JUMP, plan.jump_to});
            } else {
                pattern.packed.push_back(0x80);
            }
        }
        m.patterns.push_back(pattern);
    }
    song_test::XmInstrument instrument;
    std::vector<int16_t> wave;
    for (int i = 0; i < 100; ++i) wave.push_back(static_cast<int16_t>(i < 50 ? 8000 : -8000));
    instrument.samples.push_back(song_test::sample16(wave, 0x01, 0, 100));
    m.instruments.push_back(instrument);
    return song_test::build_xm(m);
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int frames_per_tick(int bpm) {
    auto player = std::make_unique<PlayerState>();
    set_bpm(*player, bpm);
    return player->samples_per_tick;
}

struct SoundInfo {
    bool opened = false;
    SF_INFO info{};
    std::vector<int16_t> samples;  // interleaved
};

SoundInfo read_sound(const std::string& path) {
    SoundInfo sound;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (!file) return sound;
    sound.opened = true;
    sound.samples.resize(static_cast<size_t>(sound.info.frames) * sound.info.channels);
    sf_readf_short(file, sound.samples.data(), sound.info.frames);
    sf_close(file);
    return sound;
}

// The frame after the last one that is not silent.
int64_t sound_end(const std::vector<int16_t>& samples) {
    for (size_t frame = samples.size() / 2; frame > 0; --frame) {
        if (samples[2 * frame - 2] != 0 || samples[2 * frame - 1] != 0) return static_cast<int64_t>(frame);
    }
    return 0;
}

// A module missing, not a module, or one the loader refuses: one line naming the file, status 1,
// no output file.
TEST(CliPlay, MissingAndCorruptModulesFailWithOneLineNamingTheFile) {
    ScratchDir dir;
    write_bytes(dir.file("text.xm"), {'h', 'e', 'l', 'l', 'o', '\n'});
    write_bytes(dir.file("empty.xm"), {});
    std::vector<uint8_t> no_channels = build_module({{4}, {0}});
    song_test::set_u16(no_channels, 68, 0);  // the channel count
    write_bytes(dir.file("silent.xm"), no_channels);
    std::filesystem::create_directory(dir.file("folder.xm"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing.xm", "No such file or directory"},
        {"folder.xm", "Is a directory"},
        {"text.xm", "not an XM module"},
        {"empty.xm", "not an XM module"},
        {"silent.xm", "0 channels"},
    };
    for (const auto& [name, reason] : cases) {
        for (const bool offline : {false, true}) {
            SCOPED_TRACE(name + (offline ? " to a file" : " on the device"));
            std::vector<std::string> args = {"--play", dir.file(name)};
            if (offline) args.insert(args.end(), {"--wav", dir.file("out.wav")});
            const Result r = run(dir, args);
            EXPECT_EQ(r.status, 1);
            expect_one_error_line(r, dir.file(name) + ": ");
            EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(dir.names().count("out.wav"), 0u);
}

// Without a device the player says which device and why, in one line.
TEST(CliPlay, NoAudioDeviceIsOneLineNamingTheDevice) {
    ScratchDir dir;
    write_bytes(dir.file("tone.xm"), build_module({{4}, {0}}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--play", dir.file("tone.xm")},
          std::vector<std::string>{"--play", dir.file("tone.xm"), "--device", "nosuchcard"}}) {
        const Result r = run(dir, args);
        EXPECT_EQ(r.status, 1);
        expect_one_error_line(r, args.size() > 2 ? "\"nosuchcard\"" : "\"default\"");
    }
}

// Played once, a module ends at the first row start that goes back to an order already played:
// the rendered file holds exactly the frames up to there.
TEST(CliPlay, PlayedOnceTheRenderEndsWhereTheSongFirstReturns) {
    ScratchDir dir;
    const int tick_125 = frames_per_tick(125);
    struct Case {
        const char* label;
        ModulePlan plan;
        int64_t frames;
    };
    const std::vector<Case> cases = {
        {"one pattern", {{4}, {0}}, 4 * 6 * tick_125},
        {"three orders", {{4, 8, 2}, {0, 1, 2}}, 14 * 6 * tick_125},
        {"a pattern repeated in the order list", {{4}, {0, 0, 0}}, 12 * 6 * tick_125},
        {"restart past the first order", {{4, 8}, {0, 1}, 1}, 12 * 6 * tick_125},
        {"speed 3 at 150 BPM", {{16}, {0}, 0, 3, 150}, 16 * 3 * frames_per_tick(150)},
        {"a jump back on row 1", {{4, 4}, {0, 1}, 0, 6, 125, 1, 1, 0}, 6 * 6 * tick_125},
        {"a jump forward skips an order", {{4, 4, 4}, {0, 1, 2}, 0, 6, 125, 0, 3, 2}, 8 * 6 * tick_125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_bytes(dir.file("song.xm"), build_module(c.plan));
        const Result r = run(dir, {"--play", dir.file("song.xm"), "--wav", dir.file("once.wav")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "no progress bar when standard error is not a terminal";
        const SoundInfo sound = read_sound(dir.file("once.wav"));
        ASSERT_TRUE(sound.opened);
        EXPECT_EQ(sound.info.frames, c.frames);
        EXPECT_GT(sound_end(sound.samples), 0);
    }
}

// With --loop the module plays on past its end (the tone starts again with the pattern).
TEST(CliPlay, LoopPlaysOnPastTheEnd) {
    ScratchDir dir;
    write_bytes(dir.file("song.xm"), build_module({{4}, {0}}));
    const int64_t once = 4 * 6 * frames_per_tick(125);
    const Result r = run(dir, {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("loop.wav"),
                               "--seconds", "1.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    const SoundInfo sound = read_sound(dir.file("loop.wav"));
    ASSERT_TRUE(sound.opened);
    EXPECT_EQ(sound.info.frames, 66150);
    EXPECT_GT(sound.info.frames, 3 * once);
    EXPECT_GT(sound_end(sound.samples), 3 * once);
}

// On a device (ALSA's null device takes the audio at once) the status line names the module and
// gives its length; a name with control characters is printed harmlessly; the song ends by itself.
TEST(CliPlay, StatusLineShowsTheNameAndLengthAndTheSongEndsByItself) {
    ScratchDir dir;
    const std::string config = dir.file(std::string(LOG_DIR) + "/null.conf");
    std::ofstream(config) << "pcm.!default { type null }\n";
    std::vector<uint8_t> bytes = build_module({{4, 4}, {0, 1}});
    const char evil[] = "\x1b]0;owned\x07 tune  ";
    std::memset(&bytes[17], 0, 20);
    std::memcpy(&bytes[17], evil, sizeof evil - 1);
    write_bytes(dir.file("song.xm"), bytes);
    Program r(dir, {"--play", dir.file("song.xm")}, {{"ALSA_CONFIG_PATH", config}});
    EXPECT_EQ(r.wait(), 0) << r.err();
    const std::string out = r.out();
    // 8 rows of 6 ticks of 882 frames: 0.96 s.
    EXPECT_NE(out.find("/ 0:00.96  ?]0;owned? tune "), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
}

// The latest song time in seconds that the --play status lines on `out` show, or -1.
double last_status_seconds(const std::string& out) {
    double seconds = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line, '\r');) {
        int order = 0, orders = 0, row = 0;
        unsigned minutes = 0, whole = 0, hundredths = 0;
        if (std::sscanf(line.c_str(), " ord %d/%d row %d %u:%u.%u", &order, &orders, &row, &minutes, &whole,
                        &hundredths) == 6) {
            seconds = minutes * 60.0 + whole + hundredths / 100.0;
        }
    }
    return seconds;
}

// With --loop on a device the module plays on past its end until Ctrl-C or SIGTERM, which stop it
// with 128 + the signal and end the status line.
TEST(CliPlay, LoopOnTheDevicePlaysOnUntilInterrupted) {
    for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        const std::string config = dir.file(std::string(LOG_DIR) + "/null.conf");
        std::ofstream(config) << "pcm.!default { type null }\n";
        write_bytes(dir.file("song.xm"), build_module({{4}, {0}}));
        Program r(dir, {"--play", dir.file("song.xm"), "--loop"}, {{"ALSA_CONFIG_PATH", config}});
        // One pass is 0.48 s; the null device takes the audio as fast as it comes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (last_status_seconds(r.out()) < 2.0 && !r.ended() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(last_status_seconds(r.out()), 2.0) << r.err();
        EXPECT_NE(r.out().find("/ 0:00.48"), std::string::npos);
        kill(r.pid, signal_number);
        EXPECT_EQ(r.wait(60.0), status) << r.err();
        EXPECT_EQ(r.err(), "");
        EXPECT_EQ(r.out().back(), '\n');
    }
}

TEST(CliOutput, EachFormatReadsBackWithItsRateChannelsAndLength) {
    ScratchDir dir;
    write_bytes(dir.file("song.xm"), build_module({{4}, {0}}));
    const std::vector<std::tuple<std::string, int, int>> cases = {
        {"out.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {"out.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
        {"out.ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
        {"OUT.WAV", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {"out.Flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
    };
    for (const auto& [name, major, subtype] : cases) {
        SCOPED_TRACE(name);
        const Result r = run(dir, {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file(name),
                                   "--seconds", "0.5"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const SoundInfo sound = read_sound(dir.file(name));
        ASSERT_TRUE(sound.opened);
        EXPECT_EQ(sound.info.format & SF_FORMAT_TYPEMASK, major);
        EXPECT_EQ(sound.info.format & SF_FORMAT_SUBMASK, subtype);
        EXPECT_EQ(sound.info.samplerate, 44100);
        EXPECT_EQ(sound.info.channels, 2);
        EXPECT_EQ(sound.info.frames, 22050);
        EXPECT_GT(sound_end(sound.samples), 0);
    }
}

// A render that fails half-way (here: the file size limit) leaves the target as it was and no
// temporary file, and says why in one line.
TEST(CliOutput, FailedRenderLeavesTheTargetAsItWas) {
    ScratchDir dir;
    write_bytes(dir.file("song.xm"), build_module({{4}, {0}}));
    std::ofstream(dir.file("out.wav")) << "old\n";
    Program r(dir, {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("out.wav"), "--seconds", "60"}, {},
          "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"");
    EXPECT_EQ(r.wait(), 1);
    expect_one_error_line({r.status, r.out(), r.err()}, dir.file("out.wav") + ": ");
    EXPECT_EQ(read_text(dir.file("out.wav")), "old\n");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"song.xm", "out.wav"}));
}

bool has_temporary_file_with_data(const ScratchDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
            std::error_code error;
            if (std::filesystem::file_size(entry.path(), error) > 0 && !error) return true;
        }
    }
    return false;
}

// SIGINT (Ctrl-C) or SIGTERM while a render writes its blocks: it stops, removes the temporary
// file, leaves an existing target as it was and exits with 128 + the signal.
TEST(CliInterrupt, SignalDuringARenderRemovesTheTemporaryFile) {
    for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        write_bytes(dir.file("song.xm"), build_module({{64}, {0}}));
        std::ofstream(dir.file("out.flac")) << "old\n";
        Program r(dir, {"--play", dir.file("song.xm"), "--loop", "--wav", dir.file("out.flac"), "--seconds", "86400"});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!has_temporary_file_with_data(dir) && !r.ended() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(has_temporary_file_with_data(dir)) << r.err();
        kill(r.pid, signal_number);
        EXPECT_EQ(r.wait(60.0), status) << r.err();
        EXPECT_EQ(read_text(dir.file("out.flac")), "old\n");
        EXPECT_EQ(dir.names(), (std::set<std::string>{"song.xm", "out.flac"}));
    }
}

bool has_temporary_file(const ScratchDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) return true;
    }
    return false;
}

// Ctrl-C during the start-up render of the demo (--wav) or an export: status 130, no output file
// and no temporary file.
TEST(CliInterrupt, CtrlCDuringTheStartUpRenderLeavesNoFile) {
    struct Case {
        std::vector<std::string> args;
        bool (*rendering)(const ScratchDir& dir, Program& program);  // true once the render runs
    };
    const std::vector<Case> cases = {
        {{"--wav", "demo.wav"},
         [](const ScratchDir&, Program& p) { return p.out().find("Rendering samples") != std::string::npos; }},
        {{"--export-xm", "song.xm"}, [](const ScratchDir& dir, Program&) { return has_temporary_file(dir); }},
        {{"--export-samples", "slots"},
         [](const ScratchDir& dir, Program&) { return std::filesystem::exists(dir.file("slots")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ScratchDir dir;
        Program r(dir, {c.args[0], dir.file(c.args[1])});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!c.rendering(dir, r) && !r.ended() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(c.rendering(dir, r)) << r.err();
        kill(r.pid, SIGINT);
        EXPECT_EQ(r.wait(), 130) << r.err();
        EXPECT_EQ(r.err(), "");
        const std::set<std::string> left = dir.names();
        if (c.args[0] == "--export-samples") {
            EXPECT_EQ(left, std::set<std::string>{"slots"});
            EXPECT_TRUE(std::filesystem::is_empty(dir.file("slots")));
        } else {
            EXPECT_TRUE(left.empty()) << *left.begin();
        }
    }
}

// On a terminal the offline render draws a progress bar on standard error that reaches 100 %.
TEST(CliOutput, ProgressBarOnATerminal) {
    ScratchDir dir;
    write_bytes(dir.file("song.xm"), build_module({{64}, {0, 0, 0, 0}}));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    Program r(dir, {"--play", dir.file("song.xm"), "--wav", dir.file("out.wav")}, {}, "", terminal);
    std::string shown;
    char buffer[4096];
    for (bool done = false; !done;) {
        done = r.ended();
        struct pollfd fd = {master, POLLIN, 0};
        while (poll(&fd, 1, done ? 50 : 5) > 0) {
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            shown.append(buffer, static_cast<size_t>(got));
        }
    }
    close(master);
    EXPECT_EQ(r.status, 0);
    // 4 orders of 64 rows, 6 ticks of 882 frames: 30.72 s.
    EXPECT_NE(shown.find("100%  0:30 / 0:30"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r["), std::string::npos) << shown;
}

// --- Installation ----------------------------------------------------------------------------

int shell(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool have_program(const std::string& name) { return shell("command -v " + name + " >/dev/null 2>&1") == 0; }

// cmake --install puts the program and its man page in place; the Debian package holds both.
TEST(CliInstall, InstallAndPackageHoldTheProgramAndTheManPage) {
    for (const char* program : {"cmake", "cpack", "dpkg-deb"}) {
        if (!have_program(program)) GTEST_SKIP() << program << " is not installed";
    }
    ScratchDir dir;
    const std::string build = ZORAMEL_BUILD_DIR;
    const std::string root = dir.file("root");
    ASSERT_EQ(shell("DESTDIR='" + root + "' cmake --install '" + build + "' --prefix /usr >/dev/null"), 0);
    EXPECT_EQ(access((root + "/usr/bin/zoramel").c_str(), X_OK), 0);
    EXPECT_EQ(read_text(root + "/usr/share/man/man1/zoramel.1"),
              read_text(std::string(ZORAMEL_SOURCE_DIR) + "/man/zoramel.1"));
    const std::string version = dir.file("version.txt");
    EXPECT_EQ(shell("'" + root + "/usr/bin/zoramel' --version >'" + version + "'"), 0);
    EXPECT_EQ(read_text(version), "zoramel " ZORAMEL_VERSION "\n");

    const std::string packages = dir.file("packages");
    ASSERT_EQ(shell("cd '" + build + "' && cpack -G DEB -B '" + packages + "' >/dev/null 2>&1"), 0);
    std::string deb;
    for (const auto& entry : std::filesystem::directory_iterator(packages)) {
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    }
    ASSERT_NE(deb.find("zoramel_" ZORAMEL_VERSION "_"), std::string::npos) << deb;
    const std::string listing = dir.file("listing.txt");
    ASSERT_EQ(shell("dpkg-deb -c '" + deb + "' >'" + listing + "'"), 0);
    const std::string files = read_text(listing);
    EXPECT_NE(files.find("./usr/bin/zoramel\n"), std::string::npos) << files;
    EXPECT_NE(files.find("./usr/share/man/man1/zoramel.1\n"), std::string::npos) << files;
}

}  // namespace
