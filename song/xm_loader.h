// Reads an XM module through the installed song stream into a Song.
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

// Opens `name` through the installed stream, reads it with load_xm and returns the song, or null.
// With a sample_fill, sample data comes from the callback (with `fill_context`) instead of the
// stream. On failure, *error (when given) receives one line "WHERE: what is wrong", WHERE being
// display_name when given, else "embedded song" for a null name and otherwise the name as a path.
std::unique_ptr<Song> load_song(const void* name, SampleFillCallback sample_fill,
                                void* fill_context, std::string* error = nullptr,
                                const char* display_name = nullptr);

// The sample hook for one load: callback (null: the stream's own data) and its context.
struct SampleFill {
    SampleFillCallback callback = nullptr;
    void* context = nullptr;
};

// Whether `size` bytes of a file's beginning open with the XM identification text, the one test
// by which load_xm tells an XM module from other data.
bool has_xm_identification(const uint8_t* bytes, size_t size);

// The reader. On failure *error receives what is wrong (without the module's name); the song may
// then be partly built.
bool load_xm(Song& song, SongFile* file, SampleFill fill, std::string* error = nullptr);
