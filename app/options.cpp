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
    std::fprintf(out, "usage: zoramel [--play FILE.xm [--loop]] [--wav OUT [--seconds S]] "
                      "[--device NAME]\n"
                      "               [--export-samples DIR] [--export-xm FILE] [--help] "
                      "[--version]\n");
}

void print_help(FILE* out) {
    print_usage(out);
    std::fprintf(out,
        "\n"
        "A music demo: synthesises its instruments, then plays its embedded XM song with them.\n"
        "Without options it runs the demo on the default audio device; Escape ends it.\n"
        "\n"
        "options:\n"
        "  --play FILE.xm        play an XM module from a file, once, with its own samples\n"
        "  --loop                with --play: play the module on without end\n"
        "  --wav OUT             render to the sound file OUT instead of the audio device\n"
        "                        (.wav 16-bit PCM, .flac or .ogg, chosen by the extension)\n"
        "  --seconds S           with --wav: render S seconds (default: the demo's length,\n"
        "                        or the module once through)\n"
        "  --device NAME         play on the ALSA device NAME instead of \"default\"\n"
        "  --export-samples DIR  write every synthesised sample slot as DIR/slotNN.wav\n"
        "  --export-xm FILE      write the embedded song with its synthesised samples as XM\n"
        "  --help                show this help and exit\n"
        "  --version             show the version and exit\n"
        "\n"
        "examples:\n"
        "  zoramel                               run the demo\n"
        "  zoramel --wav demo.flac               render the demo to a FLAC file\n"
        "  zoramel --play song.xm --device hw:1  play a module on the second sound card\n");
}
