// SPDX-License-Identifier: MIT
// Loading a module named on the command line: through the library's public calls for --info and
// the offline render, as a song for the device's playback (--play).
#pragma once

#include <memory>
#include <string>

#include "lib/zoramel.h"
#include "song/module_reader.h"
#include "song/song.h"

// A module of the library, freed with zoramel_module_free.
struct ModuleFree {
    void operator()(zoramel_module* module) const { zoramel_module_free(module); }
};
using ModulePtr = std::unique_ptr<zoramel_module, ModuleFree>;

// Loads the module at `path` with its own samples. A regular file is loaded as a file
// (zoramel_module_load_file). Standard input ("-") and any path that is not a regular file or a
// directory (a FIFO, a character device) are read whole first, up to the loader's memory cap
// (MAX_SONG_BYTES), then loaded from memory. Waiting for such a source (a FIFO without a writer)
// or reading it ends at once on a signal: null then, with console_interrupt_signal set and
// *error empty. Otherwise null on failure, with one line "WHERE: what is wrong" in *error.
ModulePtr load_module_file(const std::string& path, std::string* error);
// The same read and checks, the module loaded as a song (song/xm_loader.h) for the device, its
// samples from `fill` when it has a callback (a patch file's bank).
std::unique_ptr<Song> load_song_from_path(const std::string& path, std::string* error,
                                          SampleFill fill = {});

// How a module's source is named in messages: the path, or "standard input" for "-".
std::string module_source_name(const std::string& path);
