// The command line.
#pragma once

#include <cstdio>
#include <string>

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
};

// Parses argv. On a usage error returns false with a one-line message in *error.
bool parse_options(int argc, char** argv, Options& options, std::string* error);

// The one-line usage (for errors) and the full help text.
void print_usage(FILE* out);
void print_help(FILE* out);
