// The early check shared by both platforms' output files.
#include "app/output_file.h"

bool output_file_check(const std::string& target, std::string* error) {
    OutputFile file;
    if (!output_file_begin(target, file, error)) return false;
    output_file_discard(file);
    return true;
}
