// The five song stream callbacks over a module file on disk, for modules from outside the program
// (zoramel --play). The stream's name is the file's path as a C string.
#pragma once

#include <cstdint>

// Opens the file for reading; null (with errno set) when it cannot be opened or is 2 GiB or more.
void* file_stream_open(const void* name);
void file_stream_close(void* handle);
// Copies up to count bytes; a short count at the end of the file, 0 beyond it.
int32_t file_stream_read(uint8_t* destination, int32_t count, void* handle);
// The same modes and clamping as the memory stream: the position stops at the end of the file;
// a position before the start becomes 0.
void file_stream_seek(void* handle, int32_t offset, int mode);
int32_t file_stream_tell(void* handle);
