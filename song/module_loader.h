// Opening a module of any format the program reads (XM, MOD, S3M): the probe that tells the format
// from the file's content and the load that reads it with that format's loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "song/module_reader.h"
#include "song/song.h"
#include "song/song_stream.h"

// The format of the module in the stream, from its content alone (not its name): an XM's
// identification, an S3M's "SCRM" at 44, a MOD's tag at 1080 or, for the tagless 15-sample form,
// a header whose fields all lie in their ranges. False when it is none of them. The position is
// left at the start.
bool probe_module_format(SongFile* file, ModuleFormat& format);

// The same test on a file's first `size` bytes (PROBE_BYTES suffice; fewer when the file is
// shorter).
inline constexpr int PROBE_BYTES = 1084;  // the longest header the probe reads: a MOD's, its tag
bool probe_module_bytes(const uint8_t* bytes, size_t size, ModuleFormat& format);

// Probes the stream and reads it with its format's loader. On failure *error receives what is
// wrong (without the module's name).
bool load_module(Song& song, SongFile* file, SampleFill fill, std::string* error = nullptr);

// Opens `name` through the installed stream, reads it with load_module and returns the song, or
// null. With a sample_fill, sample data comes from the callback (with `fill_context`) instead of
// the stream. On failure, *error (when given) receives one line "WHERE: what is wrong", WHERE being
// display_name when given, else "embedded song" for a null name and otherwise the name as a path.
std::unique_ptr<Song> load_song(const void* name, SampleFillCallback sample_fill,
                                void* fill_context, std::string* error = nullptr,
                                const char* display_name = nullptr);

// "XM", "MOD" or "S3M".
const char* module_format_name(ModuleFormat format);
