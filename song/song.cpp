#include "song/song.h"

#include "song/song_memory.h"

Sample empty_sample;

void release_song(Song* song) {
    if (!song) return;
    for (Instrument& instrument : song->instruments) {
        for (int j = 0; j < instrument.sample_count && j < MAX_SAMPLES_PER_INSTRUMENT; ++j) {
            if (instrument.samples[j] != &empty_sample) delete instrument.samples[j];
            instrument.samples[j] = nullptr;
        }
        instrument.sample_count = 0;
    }
    delete song;
}
