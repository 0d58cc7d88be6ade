// Reads an XM module from a song stream (song/song_stream.h) into a Song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "song/song.h"
#include "song/song_stream.h"

// Upper bound on the sample and pattern memory of one module (the embedded song needs about 3 MiB;
// real modules rarely exceed 50 MiB). A module that would need more is refused.
inline constexpr int64_t MAX_SONG_BYTES = int64_t{256} << 20;
inline constexpr int XM_MAX_ORDERS = 256;
inline constexpr int XM_MAX_INSTRUMENTS = 128;
// Order entries are bytes: a pattern numbered 256 or above could never be played.
inline constexpr int XM_MAX_PATTERNS = 256;
inline constexpr int XM_ENVELOPE_FILE_POINTS = 12;

// The sample hook for one load: callback (null: the stream's own data) and its context.
struct SampleFill {
    SampleFillCallback callback = nullptr;
    void* context = nullptr;
};

// Reads the module from `stream` (from its start) with load_xm and returns the song, or null.
// With a fill callback, sample data comes from it instead of the stream. On failure, *error (when
// given) receives one line "PLACE: what is wrong". The stream is only read during the call.
std::unique_ptr<Song> load_song(const SongStream& stream, SampleFill fill, const std::string& place,
                                std::string* error = nullptr);

// The same over `size` bytes at `data` (a memory stream), named `name` in messages.
std::unique_ptr<Song> load_song_memory(const uint8_t* data, int32_t size, SampleFill fill,
                                       const char* name, std::string* error = nullptr);

// Whether `size` bytes of a file's beginning open with the XM identification text, the one test
// by which load_xm tells an XM module from other data.
bool has_xm_identification(const uint8_t* bytes, size_t size);

// The reader. On failure *error receives what is wrong (without the module's name); the song may
// then be partly built.
bool load_xm(Song& song, const SongStream& stream, SampleFill fill, std::string* error = nullptr);
