// Not built yet: playback does nothing.
#include "audio/playback.h"

bool start_playback(Playback& playback, Song* song) {
    (void)song;
    playback.last_error = "audio output is not available yet";
    return false;
}
bool stop_playback(Playback&, Song* song) { return song != nullptr; }
int32_t get_play_order(const Playback&, const Song*) { return 0; }
int32_t get_play_row(const Playback&, const Song*) { return 0; }
int32_t get_play_time_ms(const Playback&, const Song*) { return 0; }
