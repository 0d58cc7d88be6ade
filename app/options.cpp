// SPDX-License-Identifier: MIT
#include "app/options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "app/audition.h"
#include "app/console.h"
#include "app/output_file.h"
#include "app/sound_writer.h"
#include "audio/mixer.h"
#include "audio/output_device.h"
#include "song/song_text.h"

namespace {

// What follows an option on the command line.
enum class Takes { Nothing, Value };

struct OptionEntry {
    const char* name;
    Takes takes;
    const char* value_name;  // in "--wav needs a file name"
};

const OptionEntry OPTION_TABLE[] = {
    {"--play", Takes::Value, "a module file"},
    {"--info", Takes::Value, "a module file"},
    {"--playlist", Takes::Value, "a playlist file"},
    {"--wav", Takes::Value, "a file name"},
    {"--format", Takes::Value, "a sample format (s16, s24 or f32)"},
    {"--seconds", Takes::Value, "a number of seconds"},
    {"--gain", Takes::Value, "a gain in dB"},
    {"--device", Takes::Value, "a device name"},
    {"--rules", Takes::Value, "a rule set (demo, ft2, pt, st3 or own)"},
    {"--interpolation", Takes::Value, "an interpolation (nearest, linear, cubic or sinc)"},
    {"--stereo", Takes::Value, "a stereo separation in percent"},
    {"--limiter", Takes::Value, "on or off"},
    {"--rate", Takes::Value, "a rate in Hz"},
    {"--tempo", Takes::Value, "a tempo factor"},
    {"--pitch", Takes::Value, "a pitch factor"},
    {"--mute", Takes::Value, "channel numbers"},
    {"--solo", Takes::Value, "a channel number"},
    {"--seek", Takes::Value, "a time in seconds"},
    {"--end", Takes::Value, "a time in seconds"},
    {"--repeat", Takes::Value, "a number of passes"},
    {"--export-samples", Takes::Value, "a directory"},
    {"--export-xm", Takes::Value, "a file name"},
    {"--patches", Takes::Value, "a patch file"},
    {"--slot", Takes::Value, "a slot name or number"},
    {"--make-demo", Takes::Value, "a file name"},
    {"--song", Takes::Value, "an XM module"},
    {"--title", Takes::Value, "a title"},
    {"--greetings", Takes::Value, "a text file"},
    {"--windows", Takes::Nothing, nullptr},
    {"--stub", Takes::Value, "a Windows zoramel.exe"},
    {"--audition", Takes::Value, "a slot name or number"},
    {"--note", Takes::Value, "a note name"},
    {"--watch", Takes::Nothing, nullptr},
    {"--loop", Takes::Nothing, nullptr},
    {"--view", Takes::Nothing, nullptr},
    {"--shuffle", Takes::Nothing, nullptr},
    {"--quiet", Takes::Nothing, nullptr},
    {"--list-devices", Takes::Nothing, nullptr},
    {"--help", Takes::Nothing, nullptr},
    {"--version", Takes::Nothing, nullptr},
};

const OptionEntry* find_option(const std::string& name) {
    for (const OptionEntry& entry : OPTION_TABLE) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

// The length of the decimal number at the start of `text`: an optional sign, digits with an
// optional point and fraction (or a point and a fraction), an optional exponent; 0 when there is
// none. Hexadecimal, "inf", "nan" and spaces are not part of it.
size_t decimal_length(const char* text) {
    const auto digits = [&](size_t at) {
        size_t n = 0;
        while (std::isdigit(static_cast<unsigned char>(text[at + n]))) ++n;
        return n;
    };
    size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    const size_t whole = digits(at);
    at += whole;
    size_t fraction = 0;
    if (text[at] == '.') {
        fraction = digits(at + 1);
        at += 1 + fraction;
    }
    if (whole == 0 && fraction == 0) return 0;
    if (text[at] == 'e' || text[at] == 'E') {
        const size_t sign = text[at + 1] == '+' || text[at + 1] == '-' ? 1 : 0;
        const size_t exponent = digits(at + 1 + sign);
        if (exponent > 0) at += 1 + sign + exponent;
    }
    return at;
}

// A decimal number, all of the text, finite; an optional "dB" after it when `decibels`.
bool parse_number(const char* text, bool decibels, double& value) {
    const size_t length = decimal_length(text);
    if (length == 0) return false;
    const char* rest = text + length;
    const bool unit = decibels && (std::strcmp(rest, "dB") == 0 || std::strcmp(rest, "db") == 0);
    if (*rest != '\0' && !unit) return false;
    value = std::strtod(std::string(text, length).c_str(), nullptr);
    return std::isfinite(value);
}

bool parse_seconds(const std::string& text, double& seconds, std::string& invalid) {
    double value = 0;
    if (!parse_number(text.c_str(), false, value) || !(value > 0) || value > MAX_SECONDS) {
        invalid = "--seconds: '" + text + "' is not a number of seconds above 0 and up to 86400";
        return false;
    }
    if (value * MIX_RATE < 1) {
        invalid = "--seconds: '" + text + "' is less than one frame (1/44100 s)";
        return false;
    }
    seconds = value;
    return true;
}

// --seek and --end: a time in the song, in seconds from its start (0 is the start; --end, which
// stops there, lies after it).
bool parse_song_time(const char* option, const std::string& text, bool after_start, double& seconds,
                     std::string& invalid) {
    double value = 0;
    if (!parse_number(text.c_str(), false, value) || value < 0 || (after_start && value == 0) ||
        value > MAX_SECONDS) {
        invalid = std::string(option) + ": '" + text + "' is not a time in seconds " +
                  (after_start ? "above 0 and up to 86400" : "from 0 to 86400");
        return false;
    }
    seconds = value;
    return true;
}

bool parse_gain(const std::string& text, double& gain_db, std::string& invalid) {
    double value = 0;
    if (!parse_number(text.c_str(), true, value) || value < MIN_GAIN_DB || value > MAX_GAIN_DB) {
        invalid = "--gain: '" + text + "' is not a gain in dB from -60 to 30";
        return false;
    }
    gain_db = value;
    return true;
}

// --tempo and --pitch: a factor from ZORAMEL_MIN_FACTOR to ZORAMEL_MAX_FACTOR.
bool parse_factor(const char* option, const std::string& text, std::optional<double>& factor,
                  std::string& invalid) {
    double value = 0;
    if (!parse_number(text.c_str(), false, value) || !(value >= ZORAMEL_MIN_FACTOR) ||
        !(value <= ZORAMEL_MAX_FACTOR)) {
        invalid = std::string(option) + ": '" + text + "' is not a factor from 0.25 to 4";
        return false;
    }
    factor = value;
    return true;
}

bool parse_rules(const std::string& text, std::optional<RuleSet>& rules, std::string& invalid) {
    RuleSet set;
    if (!parse_rule_set(text, set)) {
        invalid = "--rules: '" + text + "' is not a rule set (demo, ft2, pt, st3 or own)";
        return false;
    }
    rules = set;
    return true;
}

constexpr const char* INTERPOLATION_NAMES[] = {"nearest", "linear", "cubic", "sinc"};

bool parse_interpolation(const std::string& text, std::optional<zoramel_interpolation>& mode,
                         std::string& invalid) {
    for (int k = 0; k < 4; ++k) {
        if (text == INTERPOLATION_NAMES[k]) {
            mode = static_cast<zoramel_interpolation>(k);
            return true;
        }
    }
    invalid = "--interpolation: '" + text + "' is not nearest, linear, cubic or sinc";
    return false;
}

// A whole number, all of the text (with a "%" after it when `percent`), from `low` to `high`.
bool parse_whole(const std::string& text, bool percent, long low, long high, long& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtol(start, &end, 10);
    if (end == start || (*start < '0' || *start > '9')) return false;
    if (percent && std::strcmp(end, "%") == 0) ++end;
    return *end == '\0' && value >= low && value <= high;
}

bool parse_repeat(const std::string& text, std::optional<int>& repeat, std::string& invalid) {
    long value = 0;
    if (!parse_whole(text, false, 1, MAX_REPEAT, value)) {
        invalid = "--repeat: '" + text + "' is not a number of passes from 1 to " +
                  std::to_string(MAX_REPEAT);
        return false;
    }
    repeat = static_cast<int>(value);
    return true;
}

bool parse_stereo(const std::string& text, std::optional<int>& percent, std::string& invalid) {
    long value = 0;
    if (!parse_whole(text, true, 0, ZORAMEL_MAX_STEREO_SEPARATION, value)) {
        invalid = "--stereo: '" + text + "' is not a separation in percent from 0 to 200";
        return false;
    }
    percent = static_cast<int>(value);
    return true;
}

// --mute 1,3 and --solo 2: channels numbered from 1 to MAX_CHANNELS, kept from 0.
bool parse_channels(const char* option, const std::string& text, bool one,
                    std::vector<int>& channels, std::string& invalid) {
    std::vector<int> parsed;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? comma : comma - start);
        long value = 0;
        if (!parse_whole(item, false, 1, MAX_CHANNELS, value) ||
            (one && comma != std::string::npos)) {
            invalid = std::string(option) + ": '" + text + "' is not " +
                      (one ? "a channel number" : "a list of channel numbers (1,3)") +
                      " from 1 to " + std::to_string(MAX_CHANNELS);
            return false;
        }
        parsed.push_back(static_cast<int>(value) - 1);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    channels = parsed;
    return true;
}

bool parse_limiter(const std::string& text, std::optional<bool>& limiter, std::string& invalid) {
    if (text != "on" && text != "off") {
        invalid = "--limiter: '" + text + "' is not on or off";
        return false;
    }
    limiter = text == "on";
    return true;
}

bool parse_format(const std::string& text, std::optional<SampleFormat>& format,
                  std::string& invalid) {
    SampleFormat samples;
    if (!parse_sample_format(text, samples)) {
        invalid = "--format: '" + text + "' is not s16, s24 or f32";
        return false;
    }
    format = samples;
    return true;
}

bool parse_rate(const std::string& text, int& rate, std::string& invalid) {
    long value = 0;
    if (!parse_whole(text, false, MIN_RATE, MAX_RATE, value)) {
        invalid = "--rate: '" + text + "' is not a rate in Hz from 8000 to 192000";
        return false;
    }
    rate = static_cast<int>(value);
    return true;
}

// --note C-4: a note as trackers name it, C-0 up to the highest an audition plays.
bool parse_note(const std::string& text, int& note, std::string& invalid) {
    const int value = parse_note_name(text);
    if (value < AUDITION_LOWEST_NOTE || value > AUDITION_HIGHEST_NOTE) {
        invalid = "--note: '" + text + "' is not a note from " + note_name(AUDITION_LOWEST_NOTE) +
                  " to " + note_name(AUDITION_HIGHEST_NOTE) +
                  " (a letter C D E F G A B, - or # for sharp, an octave digit: C-4, F#3)";
        return false;
    }
    note = value;
    return true;
}

const char* command_option(Command command) {
    switch (command) {
    case Command::ExportSamples: return "--export-samples";
    case Command::ExportXm: return "--export-xm";
    case Command::Play: return "--play";
    case Command::Info: return "--info";
    case Command::ListDevices: return "--list-devices";
    case Command::MakeDemo: return "--make-demo";
    case Command::Audition: return "--audition";
    case Command::Demo:
    case Command::Help:
    case Command::Version: break;
    }
    return "";
}

// Options that would be ignored, or runs that would never end, are refused rather than guessed at.
bool check_combination(const Options& options, const std::set<std::string>& given,
                       std::string* error) {
    auto refuse = [&](const std::string& message) {
        *error = message;
        return false;
    };
    const Command command = options.command;
    const bool audition = command == Command::Audition;
    const bool plays = command == Command::Demo || command == Command::Play || audition;
    const bool rendering = given.count("--wav") != 0;
    if (command == Command::MakeDemo) {
        if (!given.count("--song")) return refuse("--make-demo needs --song SONG.xm");
        if (!given.count("--patches")) return refuse("--make-demo needs --patches FILE");
    }
    for (const char* option : {"--song", "--title", "--greetings", "--windows", "--stub"}) {
        if (given.count(option) && command != Command::MakeDemo) {
            return refuse(std::string(option) + " needs --make-demo");
        }
    }
    if (given.count("--stub") && !options.windows) return refuse("--stub needs --windows");
    if (audition && !given.count("--patches")) return refuse("--audition needs --patches FILE");
    if (audition && given.count("--slot")) return refuse("--slot cannot be used with --audition");
    if (given.count("--note") && !audition) return refuse("--note needs --audition");
    if (options.watch && !audition) return refuse("--watch needs --audition");
    if (options.watch && options.wav_path == STANDARD_STREAM) {
        return refuse("--watch cannot write to standard output (--wav -): give --wav a file name");
    }
    // A patch file's bank is exported, or one of its slots written or auditioned, or its sounds
    // fill the samples of modules that play or are written as XM.
    if (given.count("--patches") && command != Command::MakeDemo) {
        const bool one_slot = command == Command::Demo && rendering;
        const bool fills_songs = command == Command::Play || command == Command::ExportXm;
        if (command != Command::ExportSamples && !one_slot && !fills_songs && !audition) {
            return refuse(
                "--patches needs --play SONG, --export-xm OUT, --export-samples DIR, --audition "
                "SLOT, or --wav OUT with --slot");
        }
        if (one_slot && !given.count("--slot")) return refuse("--patches with --wav needs --slot");
        for (const char* option :
             {"--seconds", "--gain", "--rate", "--rules", "--device", "--loop"}) {
            // An audition plays on a device, at a volume.
            const bool heard =
                audition && (std::string(option) == "--device" || std::string(option) == "--gain");
            if (given.count(option) && !fills_songs && !heard)
                return refuse(std::string(option) + " cannot be used with --patches" +
                              (audition ? " --audition" : ""));
        }
    }
    if (given.count("--slot") &&
        !(given.count("--patches") && rendering && command == Command::Demo)) {
        return refuse("--slot needs --patches and --wav");
    }
    // Options that only mean something for what plays or renders.
    if (!plays) {
        for (const char* option : {"--wav", "--device", "--seconds", "--gain", "--loop"}) {
            if (given.count(option)) {
                return refuse(std::string(option) + " cannot be used with " +
                              command_option(command));
            }
        }
    }
    // The rules decide what plays, and so the length that --info and --export-xm report.
    if (given.count("--rules") &&
        (command == Command::ExportSamples || command == Command::ListDevices ||
         command == Command::MakeDemo)) {
        return refuse(std::string("--rules cannot be used with ") + command_option(command));
    }
    if (rendering && given.count("--device")) {
        return refuse("--device cannot be used with --wav (nothing plays)");
    }
    // --play stops after S seconds on the device too; the demo on the device always runs its 76 s.
    if (given.count("--seconds") && !rendering && command != Command::Play) {
        return refuse("--seconds needs --wav or --play");
    }
    // The demo keeps its own mixer; its device plays at 44100 Hz.
    for (const char* option : {"--interpolation", "--stereo", "--limiter", "--tempo", "--pitch",
                               "--mute", "--solo", "--seek", "--end", "--repeat"}) {
        if (given.count(option) && command != Command::Play) {
            return refuse(std::string(option) + " needs --play");
        }
    }
    if (given.count("--rate") && command != Command::Play &&
        !(command == Command::Demo && rendering)) {
        return refuse("--rate needs --play, or --wav for the demo");
    }
    if (options.loop && command != Command::Play) return refuse("--loop needs --play");
    if (options.view && (command != Command::Play || rendering)) {
        return refuse("--view needs --play on the audio device (not --wav)");
    }
    if (options.loop && options.repeat) {
        return refuse(
            "--repeat and --loop cannot be used together (--repeat N plays N passes, "
            "--loop plays on without end)");
    }
    if (options.end_seconds && *options.end_seconds <= options.seek_seconds) {
        char times[96];
        std::snprintf(times, sizeof times, "--end %g is not after --seek %g", *options.end_seconds,
                      options.seek_seconds);
        return refuse(std::string(times) + " (both are times in the song)");
    }
    if (options.shuffle && command != Command::Play) {
        return refuse("--shuffle needs --play or --playlist");
    }
    if (rendering && (options.shuffle || !options.playlist.empty())) {
        return refuse(std::string(options.shuffle ? "--shuffle" : "--playlist") +
                      " cannot be used with --wav (a render takes one module)");
    }
    if (options.loop && rendering && options.seconds <= 0) {
        return refuse("--loop with --wav needs --seconds (the render would never end)");
    }
    if (rendering && options.modules.size() > 1) {
        return refuse("--wav renders one module (" + std::to_string(options.modules.size()) +
                      " given)");
    }
    int from_input = 0;
    for (const std::string& module : options.modules) from_input += module == STANDARD_STREAM;
    if (from_input > 1) return refuse("standard input (-) can hold one module only");
    if (from_input > 0 && options.playlist == STANDARD_STREAM) {
        return refuse("--playlist - and a module from standard input (-) cannot both read it");
    }
    if (rendering && options.wav_path == STANDARD_STREAM && console_output_is_terminal()) {
        return refuse(
            "--wav -: standard output is a terminal, which would show the audio as binary text; "
            "send it to a file or a program (> out.wav, | aplay) or give --wav a file name");
    }
    if (rendering && options.wav_path != STANDARD_STREAM &&
        sound_file_format(options.wav_path) == SOUND_FORMAT_NONE) {
        std::error_code failed;
        if (std::filesystem::is_directory(options.wav_path, failed)) {
            return refuse(options.wav_path +
                          ": is a directory; --wav takes the name of the file "
                          "to write (for example " +
                          (std::filesystem::path(options.wav_path) / "out.wav").string() + ")");
        }
        return refuse(unknown_format_message(options.wav_path));
    }
    // The samples a file's container can hold (a stream is a WAV).
    if (options.format && !rendering) return refuse("--format needs --wav");
    if (options.format && options.wav_path != STANDARD_STREAM) {
        std::string refusal;
        if (with_samples(sound_file_format(options.wav_path), *options.format, &refusal) ==
            SOUND_FORMAT_NONE) {
            return refuse("--format " + std::string(sample_format_name(*options.format)) + ": " +
                          refusal);
        }
    }
    return true;
}

}  // namespace

ParseResult parse_options(int argc, char** argv, Options& options, std::string* error) {
    auto usage = [&](const std::string& message) {
        if (error) *error = message;
        return ParseResult::Usage;
    };
    std::string invalid;  // the first value or combination that cannot work
    std::set<std::string> given;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h") {
            help = true;
            continue;
        }
        // Further modules after --play or --info; "-" is standard input.
        if (arg == STANDARD_STREAM || (!arg.empty() && arg[0] != '-')) {
            if (options.command == Command::Play || options.command == Command::Info) {
                options.modules.push_back(arg);
                continue;
            }
            // The module that --export-xm converts (one; without it the embedded song).
            if (options.command == Command::ExportXm && options.modules.empty()) {
                options.modules.push_back(arg);
                continue;
            }
            return usage("unexpected argument '" + arg + "' (a module plays with --play FILE.xm)");
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionEntry* option = arg.rfind("--", 0) == 0 ? find_option(name) : nullptr;
        if (option == nullptr) return usage("unknown option '" + arg + "'");
        if (!given.insert(name).second) return usage(name + " is given twice");
        std::string value;
        if (option->takes == Takes::Nothing) {
            if (equals != std::string::npos) return usage(name + " takes no value");
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return usage(name + " needs " + option->value_name);
        }
        if (option->takes == Takes::Value && value.empty()) {
            return usage(name + " needs " + option->value_name + " (the value is empty)");
        }
        // A second command would silently replace the first.
        auto set_command = [&](Command command) {
            if (options.command != Command::Demo && invalid.empty()) {
                invalid = std::string(command_option(options.command)) + " and " +
                          command_option(command) + " cannot be used together";
            }
            options.command = command;
        };
        if (name == "--help") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--export-samples") {
            set_command(Command::ExportSamples);
            options.export_dir = value;
        } else if (name == "--export-xm") {
            set_command(Command::ExportXm);
            options.export_xm = value;
        } else if (name == "--play" || name == "--info") {
            set_command(name == "--play" ? Command::Play : Command::Info);
            options.modules.insert(options.modules.begin(), value);
        } else if (name == "--playlist") {
            options.playlist = value;
        } else if (name == "--shuffle") {
            options.shuffle = true;
        } else if (name == "--patches") {
            options.patches = value;
        } else if (name == "--slot") {
            options.slot = value;
        } else if (name == "--make-demo") {
            set_command(Command::MakeDemo);
            options.make_demo = value;
        } else if (name == "--song") {
            options.song = value;
        } else if (name == "--title") {
            options.title = value;
        } else if (name == "--greetings") {
            options.greetings = value;
        } else if (name == "--windows") {
            options.windows = true;
        } else if (name == "--stub") {
            options.stub = value;
        } else if (name == "--audition") {
            set_command(Command::Audition);
            options.slot = value;
        } else if (name == "--note") {
            if (invalid.empty()) parse_note(value, options.note, invalid);
        } else if (name == "--watch") {
            options.watch = true;
        } else if (name == "--list-devices") {
            set_command(Command::ListDevices);
        } else if (name == "--wav") {
            options.wav_path = value;
        } else if (name == "--device") {
            options.device = value;
        } else if (name == "--format") {
            if (invalid.empty()) parse_format(value, options.format, invalid);
        } else if (name == "--seconds") {
            if (invalid.empty()) parse_seconds(value, options.seconds, invalid);
        } else if (name == "--gain") {
            if (invalid.empty()) parse_gain(value, options.gain_db, invalid);
        } else if (name == "--rules") {
            if (invalid.empty()) parse_rules(value, options.rules, invalid);
        } else if (name == "--interpolation") {
            if (invalid.empty()) parse_interpolation(value, options.interpolation, invalid);
        } else if (name == "--stereo") {
            if (invalid.empty()) parse_stereo(value, options.stereo_percent, invalid);
        } else if (name == "--limiter") {
            if (invalid.empty()) parse_limiter(value, options.limiter, invalid);
        } else if (name == "--rate") {
            if (invalid.empty()) parse_rate(value, options.rate, invalid);
        } else if (name == "--tempo") {
            if (invalid.empty()) parse_factor("--tempo", value, options.tempo_factor, invalid);
        } else if (name == "--pitch") {
            if (invalid.empty()) parse_factor("--pitch", value, options.pitch_factor, invalid);
        } else if (name == "--mute") {
            if (invalid.empty()) parse_channels("--mute", value, false, options.muted, invalid);
        } else if (name == "--solo") {
            std::vector<int> solo;
            if (invalid.empty() && parse_channels("--solo", value, true, solo, invalid)) {
                options.solo = solo.front();
            }
        } else if (name == "--seek") {
            if (invalid.empty()) {
                parse_song_time("--seek", value, false, options.seek_seconds, invalid);
            }
        } else if (name == "--end") {
            double end = 0;
            if (invalid.empty() && parse_song_time("--end", value, true, end, invalid)) {
                options.end_seconds = end;
            }
        } else if (name == "--repeat") {
            if (invalid.empty()) parse_repeat(value, options.repeat, invalid);
        } else if (name == "--loop") {
            options.loop = true;
        } else if (name == "--view") {
            options.view = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        }
    }
    if (help || version) {
        options.command = help ? Command::Help : Command::Version;
        return ParseResult::Ok;
    }
    // A playlist alone plays its modules; with another command it would be ignored.
    if (!options.playlist.empty()) {
        if (options.command == Command::Demo) {
            options.command = Command::Play;
        } else if (options.command != Command::Play && invalid.empty()) {
            invalid =
                std::string("--playlist cannot be used with ") + command_option(options.command);
        }
    }
    if (invalid.empty()) check_combination(options, given, &invalid);
    if (!invalid.empty()) return usage(invalid);
    return ParseResult::Ok;
}

RuleSet chosen_rules(const Options& options) {
    if (options.rules) return *options.rules;
    const bool other_module = options.command == Command::Play || options.command == Command::Info;
    return other_module ? RuleSet::own : RuleSet::demo;
}

void print_usage(FILE* out) {
    std::fprintf(
        out,
        "usage: zoramel [--play FILE...] [--wav OUT] [OPTION...] (zoramel --help lists them)\n");
}

void print_help(FILE* out) {
    std::fprintf(
        out,
        "usage: zoramel [--play FILE... [--loop] [--view]] [--playlist LIST] [--shuffle]\n"
        "               [--wav OUT [--format F] [--seconds S]] [--gain DB] [--device NAME]\n"
        "               [--rules demo|ft2|pt|st3|own] [--interpolation MODE]\n"
        "               [--stereo PERCENT] [--limiter on|off] [--rate HZ] [--tempo F]\n"
        "               [--pitch F] [--mute N,..] [--solo N] [--seek S] [--end S]\n"
        "               [--repeat N] [--quiet]\n"
        "       zoramel --info FILE... | --list-devices | --export-samples DIR\n"
        "       zoramel --patches FILE (--export-samples DIR | --slot SLOT --wav OUT)\n"
        "       zoramel --patches FILE --audition SLOT [--note C-4] [--watch] [--wav OUT]\n"
        "       zoramel --play SONG.xm... --patches FILE [--wav OUT] [OPTION...]\n"
        "       zoramel --make-demo OUT --song SONG.xm --patches FILE [--title TEXT]\n"
        "               [--greetings FILE] [--windows [--stub FILE]]\n"
        "       zoramel --export-xm FILE [MODULE] [--patches FILE] | --help | --version\n"
        "\n"
        "A music demo: synthesises its instruments, then plays its embedded XM song with\n"
        "them. Without options it runs the demo on the default audio device; Escape or\n"
        "Ctrl-C ends it.\n"
        "\n"
        "options:\n"
        "  --play FILE...        play XM, MOD and S3M modules in turn (- reads stdin)\n"
        "  --playlist LIST       play the modules LIST names, one a line (-: stdin)\n"
        "  --shuffle             play the modules in a random order, each once\n"
        "  --loop                with --play: play each module on without end\n"
        "  --view                with --play: a live view of meters and pattern rows\n"
        "  --wav OUT             render to OUT, %s (-: WAV on stdout)\n"
        "  --format SAMPLES      with --wav: s16 (16-bit), s24 (24-bit) or f32 (float)\n"
        "  --seconds S           with --wav or --play: stop after S seconds\n"
        "  --gain DB             amplify (or with a minus sign attenuate) by DB decibels\n"
        "  --device NAME         play on the %s device NAME instead of \"%s\"\n"
        "  --list-devices        list the %s devices that --device accepts\n"
        "  --info FILE...        describe modules (instruments, samples, length)\n"
        "  --rules SET           play by demo, ft2, pt, st3 or own (the format's tracker)\n"
        "  --interpolation MODE  with --play: nearest, linear, cubic or sinc; sinc\n"
        "  --stereo PERCENT      with --play: stereo separation, 0 (mono) to 200; 100\n"
        "  --limiter on|off      with --play: bend peaks over -1 dBFS, not clip them; on\n"
        "  --rate HZ             with --play or the demo's --wav: 8000 to 192000; 44100\n"
        "  --tempo F             with --play: play F times as fast, 0.25 to 4; 1\n"
        "  --pitch F             with --play: each note's frequency times F, 0.25 to 4; 1\n"
        "  --mute N,...          with --play: silence channels N (from 1; 1,3 for two)\n"
        "  --solo N              with --play: hear channel N alone\n"
        "  --seek S              with --play: start S seconds into the song\n"
        "  --end S               with --play: stop at S seconds into the song\n"
        "  --repeat N            with --play: play each module N times through\n"
        "  --export-samples DIR  write every synthesised sample slot as DIR/slotNN.wav\n"
        "  --patches FILE        a patch text: a bank, a slot, or --play's samples\n"
        "  --slot SLOT           with --patches --wav: the slot to write (name or number)\n"
        "  --make-demo OUT       write a program playing --song with the --patches sounds\n"
        "  --song SONG.xm        with --make-demo: the XM module it plays\n"
        "  --title TEXT          with --make-demo: its banner; the song's name\n"
        "  --greetings FILE      with --make-demo: lines shown as its sounds render\n"
        "  --windows             with --make-demo: a 32-bit Windows program (OUT.exe)\n"
        "  --stub FILE           with --windows: the zoramel.exe to make it from\n"
        "  --audition SLOT       with --patches: play a slot over and over (--wav: once)\n"
        "  --note NOTE           with --audition: the note, C-0 to F-7; C-4 as rendered\n"
        "  --watch               with --audition: render and play again at each save\n"
        "  --export-xm FILE      save the song (or a MODULE given after FILE) as XM\n"
        "  --quiet               no progress bar or summary line for a render or export\n"
        "  --help                show this help and exit\n"
        "  --version             show the version and exit\n"
        "\n"
        "keys while playing:\n"
        "  q or Escape quit, Space pause, + and - volume; with --play: Left and Right\n"
        "  one order back or on, , and . one second back or on, < and > ten seconds,\n"
        "  1 to 9 and 0 mute or unmute channels 1 to 10, n and p the next or previous\n"
        "  module, v the live view on or off; h shows the keys\n"
        "  with --audition: Space stops and plays again from the start, Enter or r plays\n"
        "  again at once\n"
        "\n"
        "examples:\n"
        "  zoramel                               run the demo\n"
        "%s"
        "  zoramel --play song.xm --device %-6splay a module on the second sound card\n",
        sound_file_extensions(), device_system_name(), device_default_name(), device_system_name(),
        sound_file_format("demo.flac") != SOUND_FORMAT_NONE
            ? "  zoramel --wav demo.flac               render the demo to a FLAC file\n"
            : "  zoramel --wav demo.wav                render the demo to a WAV file\n",
        device_example_name());
}
