#include "app/options.h"

#include <cstdlib>
#include <cstring>

#include "app/output_file.h"

namespace {

bool parse_seconds(const char* text, double& seconds) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0) || value > MAX_SECONDS) return false;
    seconds = value;
    return true;
}

const char* command_option(Command command) {
    switch (command) {
        case Command::ExportSamples: return "--export-samples";
        case Command::ExportXm: return "--export-xm";
        case Command::Play: return "--play";
        case Command::Demo:
        case Command::Help:
        case Command::Version: break;
    }
    return "";
}

// Options that would be ignored, or runs that would never end, are refused rather than guessed at.
bool check_combination(const Options& options, std::string* error) {
    auto refuse = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    const bool exporting = options.command == Command::ExportSamples || options.command == Command::ExportXm;
    const bool rendering = !options.wav_path.empty();
    if (exporting && rendering) return refuse(std::string("--wav cannot be used with ") + command_option(options.command));
    if (exporting && !options.device.empty()) {
        return refuse(std::string("--device cannot be used with ") + command_option(options.command));
    }
    if (rendering && !options.device.empty()) return refuse("--device cannot be used with --wav (nothing plays)");
    // --play stops after S seconds on the device too; the demo on the device always runs its 76 s.
    if (options.seconds > 0 && !rendering && options.command != Command::Play) {
        return refuse("--seconds needs --wav or --play");
    }
    if (options.loop && options.command != Command::Play) return refuse("--loop needs --play");
    if (options.loop && rendering && options.seconds <= 0) {
        return refuse("--loop with --wav needs --seconds (the render would never end)");
    }
    if (rendering && sound_file_format(options.wav_path) == 0) return refuse(unknown_format_message(options.wav_path));
    return true;
}

}  // namespace

ParseResult parse_options(int argc, char** argv, Options& options, std::string* error) {
    std::string invalid;  // the first value or combination that cannot work
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                if (error) *error = arg + " needs " + what;
                return nullptr;
            }
            return argv[++i];
        };
        // A second command would silently replace the first.
        auto set_command = [&](Command command) {
            if (options.command != Command::Demo && options.command != command && invalid.empty()) {
                invalid = std::string(command_option(options.command)) + " and " + command_option(command) +
                          " cannot be used together";
            }
            options.command = command;
        };
        const char* v = nullptr;
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--export-samples") {
            if (!(v = value("a directory"))) return ParseResult::Usage;
            set_command(Command::ExportSamples);
            options.export_dir = v;
        } else if (arg == "--export-xm") {
            if (!(v = value("a file name"))) return ParseResult::Usage;
            set_command(Command::ExportXm);
            options.export_xm = v;
        } else if (arg == "--play") {
            if (!(v = value("a module file"))) return ParseResult::Usage;
            set_command(Command::Play);
            options.play_path = v;
        } else if (arg == "--wav") {
            if (!(v = value("a file name"))) return ParseResult::Usage;
            options.wav_path = v;
        } else if (arg == "--device") {
            if (!(v = value("a device name"))) return ParseResult::Usage;
            options.device = v;
        } else if (arg == "--seconds") {
            if (!(v = value("a number of seconds"))) return ParseResult::Usage;
            if (!parse_seconds(v, options.seconds) && invalid.empty()) {
                invalid = std::string("--seconds: '") + v + "' is not a number of seconds above 0 and up to 86400";
            }
        } else if (arg == "--rules") {
            if (!(v = value("a rule set (demo or ft2)"))) return ParseResult::Usage;
            RuleSet set;
            if (parse_rule_set(v, set)) {
                options.rules = set;
            } else if (invalid.empty()) {
                invalid = std::string("--rules: '") + v + "' is not a rule set (demo or ft2)";
            }
        } else if (arg == "--loop") {
            options.loop = true;
        } else if (!arg.empty() && arg[0] != '-') {
            if (error) *error = "unexpected argument '" + arg + "' (a module plays with --play FILE.xm)";
            return ParseResult::Usage;
        } else {
            if (error) *error = "unknown option '" + arg + "'";
            return ParseResult::Usage;
        }
    }
    if (help || version) {
        options.command = help ? Command::Help : Command::Version;
        return ParseResult::Ok;
    }
    if (invalid.empty()) check_combination(options, &invalid);
    if (!invalid.empty()) {
        if (error) *error = invalid;
        return ParseResult::Invalid;
    }
    return ParseResult::Ok;
}

RuleSet chosen_rules(const Options& options) {
    if (options.rules) return *options.rules;
    return options.command == Command::Play ? RuleSet::ft2 : RuleSet::demo;
}

void print_usage(FILE* out) {
    std::fprintf(out, "usage: zoramel [--play FILE.xm [--loop]] [--wav OUT [--seconds S]] [--device NAME]\n");
}

void print_help(FILE* out) {
    std::fprintf(out,
        "usage: zoramel [--play FILE.xm [--loop]] [--wav OUT [--seconds S]] [--device NAME]\n"
        "               [--rules demo|ft2]\n"
        "       zoramel --export-samples DIR | --export-xm FILE | --help | --version\n"
        "\n"
        "A music demo: synthesises its instruments, then plays its embedded XM song with\n"
        "them. Without options it runs the demo on the default audio device; Escape or\n"
        "Ctrl-C ends it.\n"
        "\n"
        "options:\n"
        "  --play FILE.xm        play an XM module file once, with its own samples\n"
        "  --loop                with --play: play the module on without end\n"
        "  --wav OUT             render to the sound file OUT (.wav, .flac or .ogg)\n"
        "  --seconds S           with --wav or --play: stop after S seconds\n"
        "  --device NAME         play on the ALSA device NAME instead of \"default\"\n"
        "  --rules demo|ft2      play by FastTracker 2's rules or the demo's; --play: ft2\n"
        "  --export-samples DIR  write every synthesised sample slot as DIR/slotNN.wav\n"
        "  --export-xm FILE      save the song and its synthesised samples as an XM file\n"
        "  --help                show this help and exit\n"
        "  --version             show the version and exit\n"
        "\n"
        "examples:\n"
        "  zoramel                               run the demo\n"
        "  zoramel --wav demo.flac               render the demo to a FLAC file\n"
        "  zoramel --play song.xm --device hw:1  play a module on the second sound card\n");
}
