/* SPDX-License-Identifier: MIT */
/* Plays an XM module once through into a WAV file, 16-bit stereo at 44100 Hz, by FastTracker 2's
 * rules or the demo's:   play_to_wav IN.xm OUT.wav [ft2|demo]
 * Build:   cc play_to_wav.c $(pkg-config --cflags --libs zoramel) -o play_to_wav */
#include <stdio.h>
#include <string.h>
#include <zoramel.h>

#define RATE 44100
#define CHUNK 16384 /* frames per render call and write */

static void put(FILE *file, unsigned long value, int bytes) { /* little-endian */
    for (; bytes > 0; --bytes, value >>= 8) fputc((int)(value & 0xFF), file);
}

/* The 44 bytes before the frames: RIFF and WAVE, the PCM format, the size of the data. */
static void put_header(FILE *file, unsigned long data_bytes) {
    fputs("RIFF", file), put(file, 36 + data_bytes, 4), fputs("WAVEfmt ", file);
    put(file, 16, 4), put(file, 1, 2), put(file, 2, 2);          /* PCM, 2 channels */
    put(file, RATE, 4), put(file, 4 * RATE, 4), put(file, 4, 2); /* rate, bytes/s, frame */
    put(file, 16, 2), fputs("data", file), put(file, data_bytes, 4);
}

int main(int argc, char **argv) {
    zoramel_module *module = NULL;
    zoramel_player *player = NULL;
    int rules = argc > 3 && strcmp(argv[3], "demo") == 0 ? ZORAMEL_RULES_DEMO : ZORAMEL_RULES_FT2;
    int16_t frames[2 * CHUNK];
    size_t rendered = 0;
    unsigned long total = 0, longest = ZORAMEL_LONGEST_SONG_SECONDS * (unsigned long)RATE;
    FILE *out = NULL;
    if (argc < 3) {
        fprintf(stderr, "usage: play_to_wav IN.xm OUT.wav [ft2|demo]\n");
        return 2;
    }
    if (zoramel_module_load_file(argv[1], &module) != ZORAMEL_OK ||
        zoramel_player_create(module, RATE, rules, &player) != ZORAMEL_OK) {
        fprintf(stderr, "play_to_wav: %s\n", zoramel_last_error());
        zoramel_module_free(module);
        return 1;
    }
    if ((out = fopen(argv[2], "wb")) != NULL) {
        put_header(out, 0); /* the sizes are written once they are known */
        /* Until the song's end; one that never comes back to an order stops after an hour. */
        while (total < longest) {
            size_t want = longest - total < CHUNK ? longest - total : CHUNK;
            if (zoramel_player_render_s16(player, frames, want, &rendered) != ZORAMEL_OK ||
                rendered == 0)
                break;
            total += (unsigned long)fwrite(frames, 4, rendered, out); /* a little-endian host */
        }
        rewind(out);
        put_header(out, 4 * total);
    }
    zoramel_player_free(player);
    zoramel_module_free(module);
    if (out == NULL || fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
