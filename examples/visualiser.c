/* SPDX-License-Identifier: MIT */
/* Renders an XM module once through (to nowhere: a game would hand the frames to its sound card)
 * and prints each row as the render reaches it: the position, every channel's cell and a level
 * meter of each channel.   visualiser IN.xm [seconds]
 * Build:   cc visualiser.c $(pkg-config --cflags --libs zoramel) -o visualiser */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zoramel.h>

#define RATE 44100
#define CHUNK 256 /* frames per render call: about 6 ms, finer than any row */
#define COLUMNS 8 /* channels shown */
#define METER 8   /* characters of a meter at full volume */

/* A cell as a tracker shows it: "C-4 01 40 A0F", dots where it is empty. */
static void put_cell(const zoramel_cell *cell) {
    static const char *names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                  "F#", "G-", "G#", "A-", "A#", "B-"};
    if (cell->note >= 1 && cell->note <= 96)
        printf("%s%d", names[(cell->note - 1) % 12], (cell->note - 1) / 12);
    else fputs(cell->note == 97 ? "off" : "...", stdout);
    if (cell->instrument > 0) printf(" %02d", cell->instrument);
    else printf(" ..");
    if (cell->volume >= 0x10 && cell->volume <= 0x50) printf(" %02d", cell->volume - 0x10);
    else printf(" ..");
    if (cell->effect != 0 || cell->parameter != 0)
        printf(" %c%02X", cell->effect < 10 ? '0' + cell->effect : 'A' + cell->effect - 10,
               cell->parameter);
    else printf(" ...");
}

/* A channel's meter: its peak in the last block, 6 dB a character below full scale. */
static void put_meter(const zoramel_channel_state *state) {
    int k, filled = 0;
    float level = state->peak;
    if (level > 0.0f) {
        for (filled = METER; filled > 0 && level < 1.0f; --filled) level *= 2.0f;
    }
    for (k = 0; k < METER; ++k) putchar(k < filled ? '#' : '.');
}

int main(int argc, char **argv) {
    zoramel_module *module = NULL;
    zoramel_player *player = NULL;
    zoramel_module_info info;
    zoramel_play_position at;
    int16_t frames[2 * CHUNK];
    size_t rendered = 0;
    long total = 0, limit = argc > 2 ? atol(argv[2]) * (long)RATE : 3600L * RATE;
    int last_order = -1, last_row = -1, channels, c;
    if (argc < 2) {
        fprintf(stderr, "usage: visualiser IN.xm [seconds]\n");
        return 2;
    }
    if (zoramel_module_load_file(argv[1], &module) != ZORAMEL_OK ||
        zoramel_module_get_info(module, &info) != ZORAMEL_OK ||
        zoramel_player_create(module, RATE, ZORAMEL_RULES_FT2, &player) != ZORAMEL_OK) {
        fprintf(stderr, "visualiser: %s\n", zoramel_last_error());
        zoramel_module_free(module);
        return 1;
    }
    memset(&at, 0, sizeof at);
    at.size = sizeof at; /* the library writes no more than the struct this program knows */
    channels = info.channels < COLUMNS ? info.channels : COLUMNS;
    zoramel_player_set_level_meters(player, 1);
    printf("%s: %d channels, %d orders\n", argv[1], info.channels, info.orders);
    while (total < limit &&
           zoramel_player_render_s16(player, frames, CHUNK, &rendered) == ZORAMEL_OK &&
           rendered > 0) {
        total += (long)rendered;
        zoramel_player_get_play_position(player, &at);
        if (at.order == last_order && at.row == last_row) continue;
        last_order = at.order, last_row = at.row;
        printf("%3d:%02d %02d:%02d.%02d |", at.order, at.row, (int)(at.time_ms / 60000),
               (int)(at.time_ms / 1000 % 60), (int)(at.time_ms / 10 % 100));
        for (c = 0; c < channels; ++c) {
            zoramel_cell cell;
            zoramel_channel_state state;
            memset(&cell, 0, sizeof cell), memset(&state, 0, sizeof state);
            cell.size = sizeof cell, state.size = sizeof state;
            zoramel_module_get_cell(module, at.pattern, at.row, c, &cell);
            zoramel_player_get_channel_state(player, c, &state);
            putchar(' ');
            put_cell(&cell);
            putchar(' ');
            put_meter(&state);
            printf(" |");
        }
        putchar('\n');
    }
    zoramel_player_free(player);
    zoramel_module_free(module);
    return 0;
}
