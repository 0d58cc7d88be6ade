// Not built yet: no module loads.
#include "song/xm_loader.h"

#include "audio/playback.h"

Sample empty_sample;

Song* load_song(const void*, SampleFillCallback, void*, std::string* error) {
    if (error) *error = "the module reader is not available yet";
    return nullptr;
}
bool load_xm(Song&, SongFile*, std::string*) { return false; }
bool free_song(Song* song, Playback* playback) {
    if (!song) return false;
    if (playback) stop_playback(*playback, song);
    delete song;
    return true;
}
