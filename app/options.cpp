#include "app/options.h"

#include <cstdlib>
#include <cstring>

namespace {

bool parse_seconds(const char* text, double& seconds) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0) || value > 86400.0) return false;
    seconds = value;
    return true;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                if (error) *error = arg + " needs " + what;
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        if (arg == "--help" || arg == "-h") {
            options.command = Command::Help;
        } else if (arg == "--version") {
            options.command = Command::Version;
        } else if (arg == "--export-samples") {
            if (!(v = value("a directory"))) return false;
            options.command = Command::ExportSamples;
            options.export_dir = v;
        } else if (arg == "--export-xm") {
            if (!(v = value("a file name"))) return false;
            options.command = Command::ExportXm;
            options.export_xm = v;
        } else if (arg == "--play") {
            if (!(v = value("a module file"))) return false;
            options.command = Command::Play;
            options.play_path = v;
        } else if (arg == "--wav") {
            if (!(v = value("a file name"))) return false;
            options.wav_path = v;
        } else if (arg == "--device") {
            if (!(v = value("a device name"))) return false;
            options.device = v;
        } else if (arg == "--seconds") {
            if (!(v = value("a number of seconds"))) return false;
            if (!parse_seconds(v, options.seconds)) {
                if (error) *error = std::string("--seconds needs a positive number, not '") + v + "'";
                return false;
            }
        } else if (arg == "--loop") {
            options.loop = true;
        } else {
            if (error) *error = "unknown option '" + arg + "'";
            return false;
        }
    }
    return true;
}

void print_usage(FILE* out) {
    std::fprintf(out,
                 "usage: zoramel [--play FILE.xm] [--wav OUT.wav [--seconds S]] [--device NAME]\n"
                 "               [--loop] [--export-samples DIR] [--export-xm FILE] [--help] "
                 "[--version]\n");
}
