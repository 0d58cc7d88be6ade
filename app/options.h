// SPDX-License-Identifier: MIT
// The command line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/output_file.h"  // STANDARD_STREAM
#include "app/sample_format.h"
#include "lib/zoramel.h"
#include "player/rules.h"
#include "player/voice.h"

enum class Command {
    Demo,           // no command: the demo as it always runs
    ExportSamples,  // --export-samples DIR
    ExportXm,       // --export-xm FILE
    Play,           // --play FILE [FILE...], --playlist LIST
    Info,           // --info FILE.xm [FILE.xm...]
    ListDevices,    // --list-devices
    MakeDemo,       // --make-demo OUT
    Audition,       // --patches FILE --audition SLOT
    Help,
    Version,
};

struct Options {
    Command command = Command::Demo;
    std::string export_dir;  // --export-samples
    std::string export_xm;   // --export-xm
    // --patches: a patch text whose set, rendered into an empty bank, --export-samples writes out
    // in place of the demo's bank, or whose --slot (a name or number) --wav writes, or whose slot
    // --audition plays.
    std::string patches;
    std::string slot;
    // --make-demo OUT --song SONG.xm --patches FILE: a program of its own that plays the song with
    // the patch text's instruments, titled --title (else the song's name), greeting with the
    // lines of --greetings; for Windows with --windows, made from --stub (else the installed
    // Windows program).
    std::string make_demo;
    std::string song;
    std::optional<std::string> title;
    std::string greetings;
    bool windows = false;
    std::string stub;
    int note = 49;       // --note: the note --audition plays its slot at, C-0 = 1; C-4 as rendered
    bool watch = false;  // --watch: --audition renders again at each save of the patch file
    std::vector<std::string>
        modules;  // --play, --info: in the order given; "-" reads standard input
    // --playlist: a file naming modules, one a line ("-": standard input), played after those
    // given to --play; --shuffle: all of them in a random order, each once.
    std::string playlist;
    bool shuffle = false;
    std::string wav_path;  // --wav: render offline to this file ("-": standard output)
    // --format s16|s24|f32 (with --wav): the file's samples; unset, 16-bit for a render and
    // float for a slot.
    std::optional<SampleFormat> format;
    std::string device;   // --device: ALSA device name, empty for the default
    double seconds = -1;  // --seconds: length to play or render; < 0 for the default
    double gain_db = 0;   // --gain: applied to the mix before the 16-bit conversion
    bool loop = false;    // --loop: play a module on without end
    bool view = false;    // --view: --play shows the live view on a terminal
    bool quiet = false;   // --quiet: no summary line and no progress bar
    // --rules demo|ft2|pt|st3|own: the player's rule set; unset, --play plays each module by its
    // format's tracker's (own) and the demo by its own.
    std::optional<RuleSet> rules;
    // --interpolation, --stereo, --limiter (with --play): unset, the rule set's own sound.
    std::optional<zoramel_interpolation> interpolation;
    std::optional<int> stereo_percent;  // 0..ZORAMEL_MAX_STEREO_SEPARATION
    std::optional<bool> limiter;
    // --tempo F, --pitch F (with --play): the tick rate and every voice's frequency times F
    // (ZORAMEL_MIN_FACTOR..ZORAMEL_MAX_FACTOR); unset, 1.
    std::optional<double> tempo_factor;
    std::optional<double> pitch_factor;
    // --mute 1,3 and --solo 2 (with --play): channels silenced, and the one channel heard alone
    // (-1: none), counted from 0 here (from 1 on the command line).
    std::vector<int> muted;
    int solo = -1;
    // --seek S and --end S (with --play): where playing starts and stops, in seconds of song
    // time (--seconds counts the time played from there); unset, the start and the song's end.
    double seek_seconds = 0;
    std::optional<double> end_seconds;
    // --repeat N (with --play): passes of each module, 1 once through; unset, once (or on
    // without end with --loop, which it does not go with).
    std::optional<int> repeat;
    int rate = MIX_RATE;  // --rate: frames per second of --play and the demo's --wav
};

// A rule set as the library's players take it.
inline zoramel_rules library_rules(RuleSet set) {
    switch (set) {
    case RuleSet::demo: return ZORAMEL_RULES_DEMO;
    case RuleSet::ft2: return ZORAMEL_RULES_FT2;
    case RuleSet::pt: return ZORAMEL_RULES_PT;
    case RuleSet::st3: return ZORAMEL_RULES_ST3;
    case RuleSet::own: break;
    }
    return ZORAMEL_RULES_OWN;
}

enum class ParseResult {
    Ok,
    Usage,  // an unknown option, a missing or bad value, options that do not go together: status 2
};

inline constexpr double MAX_SECONDS = 86400.0;  // --seconds: one day of audio at most
inline constexpr double MIN_GAIN_DB = -60.0;    // --gain: range in decibels
inline constexpr double MAX_GAIN_DB = 30.0;
inline constexpr int MAX_REPEAT = 1000;            // --repeat: passes
inline constexpr int MIN_RATE = ZORAMEL_MIN_RATE;  // --rate: frames per second
inline constexpr int MAX_RATE = ZORAMEL_MAX_RATE;

// Parses argv (options as "--opt value" or "--opt=value"); for Usage a one-line message in
// *error. --help and --version win over a bad value or combination, but not over an option that
// is unknown, lacks its value or is given twice.
ParseResult parse_options(int argc, char** argv, Options& options, std::string* error);

// The rule set a command plays by: the one --rules names, else ft2 for modules from files (--play,
// --info) and demo for the embedded song.
RuleSet chosen_rules(const Options& options);

// The one-line usage (after a usage error) and the full help text.
void print_usage(FILE* out);
void print_help(FILE* out);
