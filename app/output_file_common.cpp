// The parts of output files that both platforms share: the error line, the temporary name beside
// the target and the early check.
#include <filesystem>

#include "app/output_file.h"

namespace {

constexpr char TEMPORARY_PATTERN[] = ".XXXXXX.part";
constexpr unsigned char UTF8_CONTINUATION_MASK = 0xC0;
constexpr unsigned char UTF8_CONTINUATION = 0x80;

}  // namespace

std::string write_error(const std::string& target, const std::string& reason) {
    return "cannot write \"" + target + "\": " + reason;
}

std::string temporary_pattern(const std::string& target, size_t name_max) {
    const std::filesystem::path path(target);
    std::string name = path.filename().string();
    const size_t room =
        name_max > sizeof TEMPORARY_PATTERN - 1 ? name_max - (sizeof TEMPORARY_PATTERN - 1) : 0;
    if (name.size() > room) {
        size_t cut = room;
        // Not inside a UTF-8 character: back up to the start of the one the cut would split.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & UTF8_CONTINUATION_MASK) ==
                              UTF8_CONTINUATION)
            --cut;
        name.resize(cut);
    }
    return (path.parent_path() / (name + TEMPORARY_PATTERN)).string();
}

bool output_file_check(const std::string& target, std::string* error) {
    OutputFile file;
    if (!output_file_begin(target, file, error)) return false;
    output_file_discard(file);
    return true;
}
