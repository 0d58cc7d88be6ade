// SPDX-License-Identifier: MIT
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
bool probe_module_format(const SongStream& stream, ModuleFormat& format);

// The same test on a file's first `size` bytes (PROBE_BYTES suffice; fewer when the file is
// shorter).
inline constexpr int PROBE_BYTES = 1084;  // the longest header the probe reads: a MOD's, its tag
bool probe_module_bytes(const uint8_t* bytes, size_t size, ModuleFormat& format);

// Probes the stream and reads it with its format's loader. On failure *error receives what is
// wrong (without the module's name).
bool load_module(Song& song, const SongStream& stream, SampleFill fill,
                 std::string* error = nullptr);

// Reads the module from `stream` (from its start) with load_module and returns the song, or null.
// With a fill callback, sample data comes from it instead of the stream. On failure, *error (when
// given) receives one line "PLACE: what is wrong". The stream is only read during the call.
std::unique_ptr<Song> load_song(const SongStream& stream, SampleFill fill, const std::string& place,
                                std::string* error = nullptr);

// The same over `size` bytes at `data` (a memory stream), named `name` in messages.
std::unique_ptr<Song> load_song_memory(const uint8_t* data, int32_t size, SampleFill fill,
                                       const char* name, std::string* error = nullptr);

// "XM", "MOD" or "S3M".
const char* module_format_name(ModuleFormat format);
