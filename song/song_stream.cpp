// Not built yet: no stream can be opened.
#include "song/song_stream.h"

void set_stream_callbacks(StreamOpenFn, StreamCloseFn, StreamReadFn, StreamSeekFn, StreamTellFn) {}
bool stream_callbacks_installed() { return false; }
SongFile* song_file_open(const void*) { return nullptr; }
void song_file_close(SongFile*) {}
int32_t song_file_read(uint8_t*, int32_t, SongFile*) { return 0; }
void song_file_seek(SongFile*, int32_t, int) {}
int32_t song_file_tell(SongFile*) { return 0; }
void* resource_stream_open(const void*) { return nullptr; }
void resource_stream_close(void*) {}
int32_t resource_stream_read(uint8_t*, int32_t, void*) { return 0; }
void resource_stream_seek(void*, int32_t, int) {}
int32_t resource_stream_tell(void*) { return 0; }
