/* Plays an XM module once through into a WAV file (16-bit stereo, 44100 Hz), by FastTracker 2's
 * rules or the demo's:   play_to_wav IN.xm OUT.wav [ft2|demo]
 * Build: cc play_to_wav.c $(pkg-config --cflags --libs zoramel) -o play_to_wav */
#include <stdio.h>
#include <string.h>
#include <zoramel.h>

#define RATE 44100
#define CHUNK 4096 /* frames per render call */

static void put(FILE *file, unsigned long value, int bytes) { /* little-endian */
    for (; bytes > 0; --bytes, value >>= 8) fputc((int)(value & 0xFF), file);
}

static void put_header(FILE *file, unsigned long data_bytes) {
    fputs("RIFF", file), put(file, 36 + data_bytes, 4), fputs("WAVEfmt ", file);
    put(file, 16, 4), put(file, 1, 2), put(file, 2, 2), put(file, RATE, 4);  /* PCM, stereo */
    put(file, RATE * 4, 4), put(file, 4, 2), put(file, 16, 2), fputs("data", file);
    put(file, data_bytes, 4);
}

int main(int argc, char **argv) {
    zoramel_module *module = NULL;
    zoramel_player *player = NULL;
    zoramel_rules rules = argc > 3 && !strcmp(argv[3], "demo") ? ZORAMEL_RULES_DEMO : ZORAMEL_RULES_FT2;
    int16_t frames[2 * CHUNK];
    size_t rendered = 0;
    unsigned long total = 0, longest = (unsigned long)ZORAMEL_LONGEST_SONG_SECONDS * RATE;
    FILE *out = NULL;
    if (argc < 3) return fprintf(stderr, "usage: play_to_wav IN.xm OUT.wav [ft2|demo]\n"), 2;
    if (zoramel_module_load_file(argv[1], &module) != ZORAMEL_OK ||
        zoramel_player_create(module, RATE, rules, &player) != ZORAMEL_OK)
        return fprintf(stderr, "play_to_wav: %s\n", zoramel_last_error()), 1;
    if (!(out = fopen(argv[2], "wb"))) return perror(argv[2]), 1;
    put_header(out, 0); /* the sizes are written once they are known */
    while (total < longest) { /* a song that never comes back to an order stops after an hour */
        size_t want = longest - total < CHUNK ? longest - total : CHUNK;
        if (zoramel_player_render_s16(player, frames, want, &rendered) != ZORAMEL_OK || !rendered)
            break;
        total += (unsigned long)fwrite(frames, 4, rendered, out); /* on a little-endian host */
    }
    rewind(out), put_header(out, 4 * total);
    zoramel_player_free(player), zoramel_module_free(module);
    return fclose(out) == 0 ? 0 : (perror(argv[2]), 1);
}
