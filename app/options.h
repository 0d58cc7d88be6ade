// The command line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "player/rules.h"

enum class Command {
    Demo,            // no arguments: the demo as it always runs
    ExportSamples,   // --export-samples DIR
    ExportXm,        // --export-xm FILE
    Play,            // --play FILE.xm
    Help,
    Version,
};

struct Options {
    Command command = Command::Demo;
    std::string export_dir;    // --export-samples
    std::string export_xm;     // --export-xm
    std::string play_path;     // --play
    std::string wav_path;      // --wav: render offline to this file instead of the device
    std::string device;        // --device: ALSA device name, empty for the default
    double seconds = -1;       // --seconds: length of an offline render; < 0 for the default
    bool loop = false;         // --loop: play a module on without end
    // --rules demo|ft2: the player's rule set; unset, --play uses ft2 and the demo its own.
    std::optional<RuleSet> rules;
};

enum class ParseResult {
    Ok,
    Usage,    // an unknown option or a missing value: the usage line, exit status 2
    Invalid,  // a value or combination that cannot work: one line, exit status 1
};

inline constexpr double MAX_SECONDS = 86400.0;  // --seconds: one day of audio at most

// Parses argv; for Usage and Invalid a one-line message in *error. --help and --version win over
// any Invalid value or combination, but not over a Usage error.
ParseResult parse_options(int argc, char** argv, Options& options, std::string* error);

// The rule set a command plays by: the one --rules names, else ft2 for --play and demo for the
// embedded song.
RuleSet chosen_rules(const Options& options);

// The one-line usage (after a usage error) and the full help text.
void print_usage(FILE* out);
void print_help(FILE* out);
