// Loading a module named on the command line (--play, --info), through the library.
#pragma once

#include <string>

#include "lib/handles.h"

// Loads the module at `path` with its own samples. A regular file is loaded as a file
// (zoramel_module_load_file). Standard input ("-") and any path that is not a regular file or a
// directory (a FIFO, a character device) are read whole first, up to the loader's memory cap
// (MAX_SONG_BYTES), then loaded from memory. Waiting for such a source (a FIFO without a writer)
// or reading it ends at once on a signal: null then, with console_interrupt_signal set and
// *error empty. Otherwise null on failure, with one line "WHERE: what is wrong" in *error.
ModulePtr load_module_file(const std::string& path, std::string* error);

// How a module's source is named in messages: the path, or "standard input" for "-".
std::string module_source_name(const std::string& path);
