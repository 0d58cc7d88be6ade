// Releasing a song's memory without touching playback (free_song in song/xm_loader.h stops
// playback first). Used by the loader, the writer's tools and tests.
#pragma once

struct Song;

// Releases every instrument's samples (never empty_sample) and then the song itself. Null is a
// no-op.
void release_song(Song* song);
