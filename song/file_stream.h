// SPDX-License-Identifier: MIT
// The file stream: a reader of the song stream (song/song_stream.h) over a module file on disk,
// for modules from outside the program (zoramel --play, zoramel_module_load_file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "song/song_stream.h"
#include "song/xm_loader.h"

struct FileStream;

// Opens the file at `path` for reading; null (with errno set) when it cannot be opened or is
// 2 GiB or more.
FileStream* file_stream_open(const char* path);
// Closes the file; null is ignored.
void file_stream_close(FileStream* file);
// Copies up to count bytes; a short count at the end of the file, 0 beyond it.
int32_t file_stream_read(void* file, uint8_t* destination, int32_t count);
// The same modes and clamping as the memory stream: the position stops at the end of the file;
// a position before the start becomes 0.
void file_stream_seek(void* file, int32_t offset, int mode);
int32_t file_stream_tell(void* file);
// The stream over an open file.
SongStream file_stream(FileStream& file);

// Loads the module in the file at `path` (named so in messages). A file that cannot be opened
// gives "PATH: cannot open: REASON" in *error and sets *not_opened (when given).
std::unique_ptr<Song> load_song_file(const char* path, SampleFill fill,
                                     std::string* error = nullptr, bool* not_opened = nullptr);
