// SPDX-License-Identifier: MIT
// zoramel --make-demo OUT --song SONG.xm --patches FILE [--title TEXT] [--greetings FILE]
// [--windows [--stub FILE]]: a program of its own, made without a compiler. It is a zoramel
// program file (the stub) with the demo appended after its image (app/demo_payload.h): the song
// with its sample data zeroed (the instruments are synthesised when the program starts), the
// patch file and every file it includes, the title and the greetings. For Linux the stub is this
// program's own image; for Windows it is the 32-bit zoramel.exe of the project's Windows build,
// given with --stub or installed beside this program (share/zoramel/windows/zoramel.exe).
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/demo_payload.h"
#include "app/executable_image.h"
#include "app/module_file.h"
#include "app/output_file.h"
#include "app/own_executable.h"
#include "app/patched_song.h"
#include "app/song_info.h"
#include "app/terminal_text.h"
#include "song/module_loader.h"
#include "song/module_reader.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "synth/patch_text.h"

namespace {

// Where the Linux package keeps the Windows program, from the directory of this one's.
constexpr const char* INSTALLED_WINDOWS_STUB = "../share/zoramel/windows/zoramel.exe";

bool refuse(const std::string& message) {
    print_error(message);
    return false;
}

// The whole file at `path`, at most `limit` bytes; false after a message.
bool read_file(const std::string& path, int64_t limit, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(terminal_text(path) + ": cannot read the file");
    std::error_code failed;
    const auto size = std::filesystem::file_size(path, failed);
    if (!failed && static_cast<int64_t>(size) > limit) {
        return refuse(terminal_text(path) + ": too large (" + std::to_string(size) +
                      " bytes; at most " + std::to_string(limit) + ")");
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return refuse(terminal_text(path) + ": cannot read the file");
    bytes = all.str();
    return true;
}

// The song's sample regions as the loader reaches them: where each region starts in the module
// (the memory stream's position when the loader asks for its data) and its data's length.
struct SampleRegions {
    const MemoryStream* stream = nullptr;
    std::vector<std::pair<int64_t, int64_t>> regions;
};

void note_region(void* context, uint8_t* destination, int32_t byte_count, int, int, int) {
    auto& found = *static_cast<SampleRegions*>(context);
    found.regions.emplace_back(found.stream->position, byte_count);
    std::fill(destination, destination + byte_count, uint8_t{0});
}

// Reads the song, checks that it loads as an XM module, and zeroes its sample data, as the
// demo's own song ships: every other byte stays as it was, so the module loads the same. The
// song loaded is kept in *loaded.
bool read_song(const std::string& path, std::vector<uint8_t>& song, std::string& name,
               std::unique_ptr<Song>& loaded) {
    std::string bytes;
    if (!read_file(path, MAX_SONG_BYTES, bytes)) return false;
    song.assign(bytes.begin(), bytes.end());
    if (!has_xm_identification(song.data(), song.size())) {
        return refuse(terminal_text(path) +
                      ": not an XM module (it does not begin with \"Extended Module: \")");
    }
    MemoryStream stream{song.data(), static_cast<int32_t>(song.size()), 0};
    SampleRegions found{&stream, {}};
    std::string error;
    loaded = load_song(memory_stream(stream), SampleFill{note_region, &found}, path, &error);
    if (!loaded) return refuse(terminal_text(error));
    for (const auto& [start, length] : found.regions) {
        const int64_t end = std::min<int64_t>(start + length, static_cast<int64_t>(song.size()));
        if (start < end) std::fill(song.begin() + start, song.begin() + end, uint8_t{0});
    }
    name = song_display_name(*loaded, path);
    return true;
}

// The part of `path` up to and including its last '/': the directory the patch reader joins a
// relative include to.
std::string directory_part(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Collects the patch file with every file it includes, each under the name the reader asks for when the patch file is called by its own
// file name: the program reads them so, without the maker's directories.
bool read_patches(const std::string& path, std::vector<DemoPatchFile>& files) {
    std::string error;
    const std::string directory = directory_part(path);
    std::string text;
    if (!read_file(path, MAX_PATCH_FILE_BYTES, text)) return false;
    files = {{path.substr(directory.size()), text}};
    std::map<std::string, bool> seen;
    const PatchTextSource collect = [&](const std::string& name, std::string* included) {
        const std::string real = !name.empty() && name[0] == '/' ? name : directory + name;
        std::ifstream in(real, std::ios::binary);
        if (!in) return false;
        std::ostringstream all;
        all << in.rdbuf();
        *included = all.str();
        if (!seen[name]) files.push_back({name, *included});
        seen[name] = true;
        return true;
    };
    PatchText again;
    if (!read_patch_text(files[0].text, files[0].name, collect, &again, &error)) {
        return refuse(terminal_text(error));
    }
    return true;
}

// The greetings: the file's lines with their line ends made "\n"; false after a message.
bool read_greetings(const std::string& path, std::string& greetings) {
    std::string text;
    if (!read_file(path, MAX_GREETINGS_BYTES, text)) return false;
    if (text.find('\0') != std::string::npos) {
        return refuse(terminal_text(path) +
                      ": greetings are lines of text (this file holds NUL bytes)");
    }
    greetings.clear();
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r') continue;
        greetings += text[k];
    }
    while (!greetings.empty() && greetings.back() == '\n') greetings.pop_back();
    return true;
}

// The 32-bit Windows zoramel.exe image to start from: --stub, else this program itself when it
// is that, else the installed copy.
bool windows_stub(const std::string& given, std::vector<uint8_t>& image) {
    std::string path = given;
    if (path.empty()) {
        std::string error;
        std::vector<uint8_t> own;
        if (read_own_executable_image(&own, &error) &&
            executable_image(own.data(), static_cast<int64_t>(own.size()), nullptr).format ==
                ExecutableFormat::pe_i386) {
            image = std::move(own);
            return true;
        }
        const std::filesystem::path self(own_executable_path());
        const std::filesystem::path installed =
            (self.parent_path() / INSTALLED_WINDOWS_STUB).lexically_normal();
        std::error_code failed;
        if (self.empty() || !std::filesystem::is_regular_file(installed, failed)) {
            return refuse(
                "--windows needs the 32-bit Windows zoramel.exe to make the program from: give it "
                "with --stub FILE (the zoramel.exe of the Windows release zip or of a Windows "
                "build), or install it as " +
                terminal_text(installed.string()) + " (there is none)");
        }
        path = installed.string();
    }
    std::string bytes;
    if (!read_file(path, MAX_DEMO_PAYLOAD_BYTES, bytes)) return false;
    std::string why;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const ExecutableImage found = executable_image(data, static_cast<int64_t>(bytes.size()), &why);
    if (found.format != ExecutableFormat::pe_i386) {
        return refuse(terminal_text(path) + ": not a 32-bit Windows program" +
                      (why.empty() ? std::string() : " (" + why + ")"));
    }
    image.assign(data, data + found.size);
    return true;
}

// Makes the written program runnable by whoever may read it.
void make_executable(const std::string& path) {
    using std::filesystem::perms;
    std::error_code failed;
    const perms mode = std::filesystem::status(path, failed).permissions();
    if (failed) return;
    perms add = perms::none;
    if ((mode & perms::owner_read) != perms::none) add |= perms::owner_exec;
    if ((mode & perms::group_read) != perms::none) add |= perms::group_exec;
    if ((mode & perms::others_read) != perms::none) add |= perms::others_exec;
    std::filesystem::permissions(path, add, std::filesystem::perm_options::add, failed);
}

}  // namespace

int run_make_demo(const Options& options) {
    std::string error;
    if (!output_file_check(options.make_demo, &error)) {
        print_error(error);
        return STATUS_FAILED;
    }
    DemoPayload payload;
    std::unique_ptr<Song> song;
    if (!read_song(options.song, payload.song, payload.song_name, song)) return STATUS_FAILED;
    // The patch file is read and rendered as --play --patches takes it, so that what would fail
    // there (an error in the text, no instrument table) fails here, and the table's entries that
    // the song lacks are told now.
    const std::unique_ptr<PatchedBank> patched = load_patched_bank(options.patches, true);
    if (!patched) {
        return console_interrupt_signal() != 0 ? console_interrupt_status() : STATUS_FAILED;
    }
    report_unused_entries(*patched, *song, module_source_name(options.song));
    if (!read_patches(options.patches, payload.patches)) return STATUS_FAILED;
    if (!options.greetings.empty() && !read_greetings(options.greetings, payload.greetings)) {
        return STATUS_FAILED;
    }
    payload.title = options.title.value_or(payload.song_name);

    std::vector<uint8_t> program;
    if (options.windows) {
        if (!windows_stub(options.stub, program)) return STATUS_FAILED;
    } else if (!read_own_executable_image(&program, &error)) {
        print_error(error);
        return STATUS_FAILED;
    }
    const size_t stub_bytes = program.size();
    const std::vector<uint8_t> appended = encode_demo_payload(payload);
    program.insert(program.end(), appended.begin(), appended.end());

    OutputFile file;
    if (!output_file_begin(options.make_demo, file, &error) ||
        !output_file_write_all(file, program.data(), program.size(), &error)) {
        print_error(error);
        return STATUS_FAILED;
    }
    make_executable(options.make_demo);
    if (!options.quiet) {
        std::fprintf(
            stderr, "zoramel: made \"%s\" (%s program, %zu bytes: the player %zu, the demo %zu)\n",
            terminal_text(options.make_demo).c_str(), options.windows ? "Windows" : "Linux",
            program.size(), stub_bytes, appended.size());
    }
    return STATUS_OK;
}
