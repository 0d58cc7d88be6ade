/* SPDX-License-Identifier: MIT */
/*
 * zoramel.h: the zoramel XM module player and sample synthesiser as a C library (libzoramel).
 *
 * A module (zoramel_module) is an XM file loaded into memory. A player (zoramel_player) plays one
 * module at a sample rate and by a rule set of its own and renders interleaved stereo frames
 * whenever it is asked for them. A bank (zoramel_bank) holds the synthesiser's numbered sample
 * slots; a module can take its samples from a bank while it loads, as the zoramel demo does with
 * its own song.
 *
 *     zoramel_module *module;
 *     zoramel_player *player;
 *     if (zoramel_module_load_file("song.xm", &module) != ZORAMEL_OK ||
 *         zoramel_player_create(module, 48000, ZORAMEL_RULES_FT2, &player) != ZORAMEL_OK) {
 *         fprintf(stderr, "%s\n", zoramel_last_error());
 *         ...
 *     }
 *     int16_t frames[2 * 1024];
 *     size_t rendered;
 *     while (zoramel_player_render_s16(player, frames, 1024, &rendered) == ZORAMEL_OK &&
 *            rendered > 0) {
 *         ... hand the frames to the sound card or a file ...
 *     }
 *     zoramel_player_free(player);
 *     zoramel_module_free(module);
 *
 * Conventions
 *   Every call that can fail returns a zoramel_status: ZORAMEL_OK, or an error code, and then the
 *   calling thread's zoramel_last_error() holds one line saying what went wrong. Results are
 *   written through the pointers given only on success; a handle pointer is set to NULL on
 *   failure. Every pointer argument must be non-NULL unless its call says otherwise; a NULL
 *   handle, a NULL pointer or a value outside its range is ZORAMEL_ERROR_ARGUMENT and changes
 *   nothing. The *_free calls take NULL and then do nothing. No call throws, aborts or exits, and
 *   none prints anything.
 *
 * Versions and structs that grow
 *   A program built against this header runs against any later 1.x library. Calls are only
 *   added (the library's symbols carry the version that added them: ZORAMEL_1.0, ZORAMEL_1.1),
 *   and the structs that came with 1.1 or later begin with a `size` field that the caller sets to
 *   sizeof the struct it knows: the library writes only that many bytes, so a struct can gain
 *   fields at its end without breaking an older caller, and a newer caller's fields beyond what
 *   an older library knows keep what the caller put there. A size below the struct's first
 *   version is ZORAMEL_ERROR_ARGUMENT. The structs of 1.0 (zoramel_module_info,
 *   zoramel_instrument_info, zoramel_sample_info, zoramel_position, zoramel_length) stay as they
 *   are; what they lack comes through later calls.
 *
 * Threads
 *   The library has no global state that a caller sees, and calls on different handles may run
 *   on different threads at the same time, with these rules:
 *   - A player or a bank is used by one thread at a time: calls on the same player (or bank)
 *     from two threads at once need the caller's own lock. A player may move between threads.
 *   - A module never changes once loaded. Any number of players, on any threads, may play the
 *     same module at the same time, and the zoramel_module_get_* calls may run alongside them.
 *     zoramel_module_free may be called while players of the module still exist: the module
 *     stays in memory until the last of them is freed.
 *   - Modules may be loaded on any thread, several at the same time: each load reads only its
 *     own file, bytes or stream.
 *   - zoramel_bank_render_builtin uses worker threads of its own and returns once they are done.
 *   - A zoramel_patch_text never changes once read: any number of threads may read it, render
 *     it into their own banks or write it out at the same time.
 *   - zoramel_probe and the zoramel_module_get_* calls take no lock and allocate nothing (a bad
 *     call's message aside).
 *   - zoramel_player_get_play_position, _get_channel_state, _set_repeat_count,
 *     _set_channel_mute, _set_channel_volume, _set_solo, _set_tempo_factor,
 *     _set_pitch_factor, _set_level_meters, _set_effect_channels, _play_effect and
 *     _stop_effect allocate nothing and take no lock.
 *   - The render calls (every layout), zoramel_player_get_position, zoramel_player_set_loop,
 *     zoramel_player_set_volume, zoramel_player_set_interpolation,
 *     zoramel_player_set_stereo_separation and zoramel_player_set_limiter allocate no memory (a
 *     bad call's message aside), take no lock
 *     and wait for nothing, so they may run in an audio callback. zoramel_player_seek_order and
 *     zoramel_player_get_length run a dry run of the song (see there) and may allocate.
 */
#ifndef ZORAMEL_H
#define ZORAMEL_H

#include <stddef.h>
#include <stdint.h>

#define ZORAMEL_VERSION_MAJOR 1
#define ZORAMEL_VERSION_MINOR 1
#define ZORAMEL_VERSION_PATCH 0

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(ZORAMEL_STATIC)
#define ZORAMEL_API
#elif defined(ZORAMEL_BUILDING_LIBRARY)
#define ZORAMEL_API __declspec(dllexport)
#else
#define ZORAMEL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define ZORAMEL_API __attribute__((visibility("default")))
#else
#define ZORAMEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The declarations keep C's "T *p" and their hand-aligned comments. */
/* clang-format off */

/* ---- Status, messages and version ----------------------------------------------------------- */

typedef enum zoramel_status {
    ZORAMEL_OK = 0,
    ZORAMEL_ERROR_ARGUMENT = 1,   /* a NULL handle or pointer, a value outside its range */
    ZORAMEL_ERROR_FILE = 2,       /* a file that cannot be opened */
    ZORAMEL_ERROR_FORMAT = 3,     /* data refused: not an XM, MOD or S3M module, a module beyond
                                     the loader's limits, a patch set outside its format's limits */
    ZORAMEL_ERROR_UNPLAYABLE = 4, /* a module whose tempo gives no frames per tick at the rate */
    ZORAMEL_ERROR_MEMORY = 5,     /* memory ran out */
    ZORAMEL_ERROR_CANCELLED = 6,  /* a progress callback asked the call to stop */
    ZORAMEL_ERROR_INTERNAL = 7    /* a fault inside the library (please report it) */
} zoramel_status;

/* The message of the last call that failed on the calling thread, one line without a newline,
 * e.g. "song.xm: not an XM, S3M or MOD module (none of their signatures is in its header)"; ""
 * when no call has failed on this thread. Successful calls leave it as it is. The text stays valid until the
 * next call that fails on this thread. */
ZORAMEL_API const char *zoramel_last_error(void);

/* The version of the library that is linked, "MAJOR.MINOR.PATCH" (the header's is in the
 * ZORAMEL_VERSION_* macros). */
ZORAMEL_API const char *zoramel_version(void);

/* ---- Modules -------------------------------------------------------------------------------- */

typedef struct zoramel_module zoramel_module;

/* Loads the XM module in the file at `path` with its own samples. The loader refuses a module
 * that needs more than 256 MiB for its samples and patterns, has more than 32 channels, 256
 * orders, 256 patterns or 128 instruments, an instrument of more than 16 samples, or a tempo
 * outside 1..32767 BPM, and a file of 2 GiB or more; it repairs what it can (a loop is cut at
 * its sample's end, a pattern that the order list names but the file lacks plays as 64 empty
 * rows, a file that ends early keeps what it holds). The message names the file: "PATH: what is
 * wrong".
 * ZORAMEL_ERROR_FILE: the file cannot be opened; ZORAMEL_ERROR_FORMAT: it is refused. */
ZORAMEL_API zoramel_status zoramel_module_load_file(const char *path, zoramel_module **module);

/* The same for a module of `size` bytes at `data`, which the library copies what it needs from
 * (the bytes may be released after the call). `name` (may be NULL: "module in memory") is what
 * messages call the module. */
ZORAMEL_API zoramel_status zoramel_module_load_memory(const void *data, size_t size,
                                                      const char *name, zoramel_module **module);

/* A stream of the caller's to load a module from (zoramel_module_load_callbacks, since 1.1):
 * three calls on the caller's `context`. The load calls them on the calling thread only, one at
 * a time, and keeps none of them once it returns. A module is read from position 0 up to its
 * size, which the load finds by seeking to the end; positions and offsets lie in 0..2147483647.
 * `size` is that of the struct the caller knows (the first version's at least). */
typedef struct zoramel_stream {
    size_t size; /* sizeof(zoramel_stream), set by the caller */
    /* Copies up to `count` bytes (1..2147483647) from the position on to `destination` and moves
     * the position past them. Returns the bytes copied: fewer at the end, 0 past it; a negative
     * value is a read error. */
    int32_t (*read)(void *context, void *destination, int32_t count);
    /* Moves the position to `offset` bytes from the start (whence 0) or from the end (whence 2;
     * the load asks for offset 0 only). Returns 0, or non-zero when the stream cannot. */
    int (*seek)(void *context, int64_t offset, int whence);
    /* The position in bytes from the start, or a negative value on an error. */
    int64_t (*tell)(void *context);
    void *context; /* handed to every call as it is; may be NULL */
} zoramel_stream;

/* The same for a module read from `stream` (the samples its own), with the limits and repairs of
 * zoramel_module_load_file; a stream of 2 GiB or more is refused. `name` (may be NULL: "module
 * in a stream") is what messages call the module. read, seek and tell must be non-NULL.
 * ZORAMEL_ERROR_FILE: a call of the stream failed; ZORAMEL_ERROR_FORMAT: the module is refused. */
ZORAMEL_API zoramel_status zoramel_module_load_callbacks(const zoramel_stream *stream,
                                                         const char *name,
                                                         zoramel_module **module);

/* Gives the module up. It is released at once, or with the last of its players. */
ZORAMEL_API void zoramel_module_free(zoramel_module *module);

/* What a module holds (what `zoramel --info` shows). The texts are the file's bytes up to 20
 * (names of instruments and samples: 22) characters, NUL-terminated, with whatever the file put
 * there: check them before showing them on a terminal. */
typedef struct zoramel_module_info {
    char title[21];
    char tracker[21];          /* the tracker the file says it was written with */
    int channels;              /* 1..32 */
    int orders;                /* entries of the order list that are played, 0..256 */
    int restart_order;         /* where the order list goes on after its end */
    unsigned char order_list[256]; /* the pattern of each order; the first `orders` count */
    int patterns;
    int instruments;           /* 0..128 */
    int linear_frequencies;    /* 1: the linear frequency table, 0: the Amiga table */
    int speed;                 /* ticks per row at the start */
    int bpm;                   /* tempo at the start */
} zoramel_module_info;

ZORAMEL_API zoramel_status zoramel_module_get_info(const zoramel_module *module,
                                                   zoramel_module_info *info);

typedef struct zoramel_instrument_info {
    char name[23];
    int samples; /* 0..16 */
} zoramel_instrument_info;

/* Instrument `instrument`, 0 to instruments - 1 (the tracker's number less one). */
ZORAMEL_API zoramel_status zoramel_module_get_instrument(const zoramel_module *module,
                                                         int instrument,
                                                         zoramel_instrument_info *info);

typedef enum zoramel_loop {
    ZORAMEL_LOOP_NONE = 0,
    ZORAMEL_LOOP_FORWARD = 1,
    ZORAMEL_LOOP_PINGPONG = 2
} zoramel_loop;

typedef struct zoramel_sample_info {
    char name[23];
    uint32_t frames;      /* 0 for an empty sample */
    int bits;             /* the width stored in the file: 8 or 16 (played as 16) */
    int loop;             /* zoramel_loop */
    uint32_t loop_start;  /* frames; with ZORAMEL_LOOP_NONE 0 */
    uint32_t loop_length; /* frames; with ZORAMEL_LOOP_NONE the sample's length */
    int volume;           /* 0..64 */
    int finetune;         /* -128..127 */
    int relative_note;    /* semitones, -128..127 */
    int panning;          /* 0 (left) .. 255 (right); -1: none, the channel's (MOD, S3M) */
} zoramel_sample_info;

/* Sample `sample` (0 to samples - 1) of instrument `instrument`. */
ZORAMEL_API zoramel_status zoramel_module_get_sample(const zoramel_module *module, int instrument,
                                                     int sample, zoramel_sample_info *info);

/* ---- Formats and patterns (since 1.1) ------------------------------------------------------- */

typedef enum zoramel_format {
    ZORAMEL_FORMAT_UNKNOWN = 0, /* none that the library loads */
    ZORAMEL_FORMAT_XM = 1,      /* FastTracker 2's Extended Module */
    ZORAMEL_FORMAT_MOD = 2,     /* ProTracker's and its kin's (15 or 31 samples, 1 to 32 channels) */
    ZORAMEL_FORMAT_S3M = 3      /* Scream Tracker 3's */
} zoramel_format;

/* The bytes zoramel_probe needs to tell a format: a file's first ZORAMEL_PROBE_BYTES (fewer when
 * the file is shorter; a MOD's tag lies at 1080). */
#define ZORAMEL_PROBE_BYTES 1084

/* Which format the `size` bytes at `data` (a file's beginning) say they are in, as a
 * zoramel_format in *format, without loading anything: the test the loader makes first. A module
 * it names may still be refused by the load (a damaged or hostile file); ZORAMEL_FORMAT_UNKNOWN
 * means a load would refuse the bytes. `data` may be NULL when `size` is 0. */
ZORAMEL_API zoramel_status zoramel_probe(const void *data, size_t size, int *format);

/* The same for the file at `path`, which it reads the first ZORAMEL_PROBE_BYTES of.
 * ZORAMEL_ERROR_FILE: the file cannot be opened or read. */
ZORAMEL_API zoramel_status zoramel_probe_file(const char *path, int *format);

/* The format the module was read from (a zoramel_format), in *format. */
ZORAMEL_API zoramel_status zoramel_module_get_format(const zoramel_module *module, int *format);

/* The pattern that order `order` (0 to orders - 1) plays, 0 to patterns - 1. */
ZORAMEL_API zoramel_status zoramel_module_get_order_pattern(const zoramel_module *module,
                                                            int order, int *pattern);

/* The rows of pattern `pattern` (0 to patterns - 1): 1..256. */
ZORAMEL_API zoramel_status zoramel_module_get_pattern_rows(const zoramel_module *module,
                                                           int pattern, int *rows);

/* One cell of a pattern: what the tracker shows in one channel's column of one row. */
typedef struct zoramel_cell {
    size_t size;    /* sizeof(zoramel_cell), set by the caller */
    int note;       /* 0 none, 1..96 (C-0 to B-7), 97 key off; other values as the file has them */
    int instrument; /* 0 none, 1..128 */
    int volume;     /* the volume column's byte: 0 none, 0x10..0x50 volume 0..64, above: effects */
    int effect;     /* 0..35 (0..9 and A..Z); 0 with parameter 0 is no effect; 36..40 effects of
                       other formats that XM lacks (S3M: speed, tempo, slides with fine forms) */
    int parameter;  /* 0..255 */
} zoramel_cell;

/* The cell of channel `channel` (0 to channels - 1) in row `row` (0 to rows - 1) of pattern
 * `pattern`. With zoramel_player_get_position and zoramel_module_get_order_pattern it gives the
 * row being played. */
ZORAMEL_API zoramel_status zoramel_module_get_cell(const zoramel_module *module, int pattern,
                                                   int row, int channel, zoramel_cell *cell);

/* ---- Players -------------------------------------------------------------------------------- */

typedef struct zoramel_player zoramel_player;

/* The rules a player plays by where trackers differ: the demo's own (those its song is written
 * for), FastTracker 2's (those most XM modules are written for; a module that OpenMPT wrote
 * keeps its exact sample finetunes under them, as OpenMPT plays it), ProTracker's (MOD),
 * Scream Tracker 3's (S3M), or those of the tracker the module's format comes from
 * (ZORAMEL_RULES_OWN: FastTracker 2's for XM, ProTracker's for MOD, Scream Tracker 3's for S3M). */
typedef enum zoramel_rules {
    ZORAMEL_RULES_DEMO = 0,
    ZORAMEL_RULES_FT2 = 1,
    ZORAMEL_RULES_PT = 2,
    ZORAMEL_RULES_ST3 = 3,
    ZORAMEL_RULES_OWN = 4
} zoramel_rules;

/* Sample rates a player takes, in frames per second. 44100 gives exactly the frames that
 * `zoramel --play FILE --wav OUT` writes by the same rules (ZORAMEL_RULES_OWN, unless --rules
 * names others); at other rates the voices step through their samples at frequency / rate, ticks
 * last the tempo's time in frames of that rate and gain ramps 128 * rate / 44100 frames. */
#define ZORAMEL_MIN_RATE 8000
#define ZORAMEL_MAX_RATE 192000

/* A player of `module` at `sample_rate` by `rules` (a zoramel_rules value, taken as an int so
 * that any other value can be refused), at the start of the song: order 0, row 0, playing once
 * through (see zoramel_player_set_loop) at volume 1. Its sound follows the rules: by
 * ZORAMEL_RULES_DEMO the demo's own mixer (linear interpolation, the mix at its full level, no
 * limiter); by any other rule set the windowed sinc, a level 4 dB below the mix and the soft
 * limiter (see the calls below to change either). The player holds on to the module until it
 * is freed. It takes about 60 KB of memory at 44100 Hz (more at higher rates).
 * ZORAMEL_ERROR_UNPLAYABLE: the module's tempo gives no whole frame per tick at this rate. */
ZORAMEL_API zoramel_status zoramel_player_create(const zoramel_module *module, int sample_rate,
                                                 int rules, zoramel_player **player);

ZORAMEL_API void zoramel_player_free(zoramel_player *player);

/* The most frames one render call takes (about 100 minutes at 44100 Hz). */
#define ZORAMEL_MAX_RENDER_FRAMES ((size_t)1 << 28)

/* Renders up to `count` frames of interleaved 16-bit stereo (left first, 2 * count values) into
 * `frames` and tells in *rendered how many it wrote. That is `count`, except at the song's end
 * when the player plays once through: the last call gives fewer, and from then on every call
 * gives 0 (an end, not an error). The mix is scaled by the volume, rounded to the nearest
 * integer and clipped to -32768..32767. `frames` may be NULL when `count` is 0. */
ZORAMEL_API zoramel_status zoramel_player_render_s16(zoramel_player *player, int16_t *frames,
                                                     size_t count, size_t *rendered);

/* The same as 32-bit floats: the 16-bit values before rounding and clipping, divided by 32768.
 * A mix louder than full scale goes beyond -1..1; nothing is clipped. */
ZORAMEL_API zoramel_status zoramel_player_render_float(zoramel_player *player, float *frames,
                                                       size_t count, size_t *rendered);

/* The same frames in other layouts (since 1.1), each with the same end and position as the
 * interleaved calls: planar, the left channel's `count` values in `left` and the right's in
 * `right`, each value exactly what the interleaved call of its type gives; mono, one value per
 * frame, the mean of left and right ((left + right) / 2 before rounding and clipping in 16 bits).
 * `left` and `right` must not overlap. */
ZORAMEL_API zoramel_status zoramel_player_render_planar_s16(zoramel_player *player, int16_t *left,
                                                            int16_t *right, size_t count,
                                                            size_t *rendered);
ZORAMEL_API zoramel_status zoramel_player_render_planar_float(zoramel_player *player, float *left,
                                                              float *right, size_t count,
                                                              size_t *rendered);
ZORAMEL_API zoramel_status zoramel_player_render_mono_s16(zoramel_player *player, int16_t *frames,
                                                          size_t count, size_t *rendered);
ZORAMEL_API zoramel_status zoramel_player_render_mono_float(zoramel_player *player, float *frames,
                                                            size_t count, size_t *rendered);

typedef struct zoramel_position {
    int order;       /* the order of the last frame rendered (before any: where play starts) */
    int row;         /* its row */
    int loops;       /* passes completed: how often the song has come back to an order it had
                        already played in that pass (the end of the order list wrapping to the
                        restart order, a jump back); 0 in the first pass. A pattern loop (E6x)
                        does not count. */
    int ended;       /* 1 once the song has played once through and no frame follows */
    int64_t frame;   /* song time at the end of the frames rendered, in frames (after a seek see
                        zoramel_player_seek_order) */
    int64_t time_ms; /* the same in milliseconds, rounded down */
} zoramel_position;

ZORAMEL_API zoramel_status zoramel_player_get_position(const zoramel_player *player,
                                                       zoramel_position *position);

/* Starts the song again at order `order` (0 to orders - 1) with everything reset as at the
 * start (silent voices, the module's tempo and speed); the orders before it count as played, so
 * that playing once through still ends at the end of the order list. The song time goes on from
 * where that order first starts when the song is played from its beginning; an order that such a
 * play never reaches keeps the time where it was. To know that, the first seek runs a dry run of
 * the song (ticks only, no mixing: a few milliseconds for an ordinary module, at most about a
 * second for a hostile one). */
ZORAMEL_API zoramel_status zoramel_player_seek_order(zoramel_player *player, int order);

/* loop 0: play once through: up to the first row that would go back to an order already played
 * in this pass (the end of the order list wrapping to the restart order, or a jump back); the
 * render calls then give no more frames. loop 1: play on without end, pass after pass. Takes
 * effect with the next frame rendered; switching looping on after the end plays on from there,
 * and switching it off ends the song at the end of the pass being played. */
ZORAMEL_API zoramel_status zoramel_player_set_loop(zoramel_player *player, int loop);

/* A factor on the mix, 0 (silence) to ZORAMEL_MAX_VOLUME (1: the player's level, +6 dB is 2).
 * Takes effect with the next frame rendered. */
#define ZORAMEL_MAX_VOLUME 1000.0f
ZORAMEL_API zoramel_status zoramel_player_set_volume(zoramel_player *player, float volume);

/* How the voices are found between two entries of their samples: the nearest entry; a straight
 * line between the two (the demo's mixer); a 4-point cubic (Catmull-Rom); or a windowed sinc of
 * 8 taps (more for notes whose step through the sample exceeds 1) whose cut-off follows the step,
 * so that notes above the output's Nyquist frequency are band-limited rather than folded back.
 * The sinc costs about twice the linear mix. Takes effect with the next block mixed (about
 * 20 ms of frames on). */
typedef enum zoramel_interpolation {
    ZORAMEL_INTERPOLATION_NEAREST = 0,
    ZORAMEL_INTERPOLATION_LINEAR = 1,
    ZORAMEL_INTERPOLATION_CUBIC = 2,
    ZORAMEL_INTERPOLATION_SINC = 3
} zoramel_interpolation;
ZORAMEL_API zoramel_status zoramel_player_set_interpolation(zoramel_player *player,
                                                            int interpolation);

/* Stereo separation in percent, 0 to ZORAMEL_MAX_STEREO_SEPARATION: 100 as the module pans its
 * channels, 0 mono (both sides the mean of the two), 200 the difference between the sides
 * doubled. Takes effect with the next block mixed. */
#define ZORAMEL_MAX_STEREO_SEPARATION 200
ZORAMEL_API zoramel_status zoramel_player_set_stereo_separation(zoramel_player *player,
                                                                int percent);

/* limiter 1: values beyond -1 dBFS (after the volume) are bent smoothly towards full scale, so
 * that a loud passage never clips; everything below passes unchanged. limiter 0: the 16-bit
 * render clips at full scale and the float render goes beyond -1..1. Takes effect with the next
 * frame rendered. */
ZORAMEL_API zoramel_status zoramel_player_set_limiter(zoramel_player *player, int limiter);

/* A song that does not come back to an order it has played within this time counts as endless. */
#define ZORAMEL_LONGEST_SONG_SECONDS 3600

typedef enum zoramel_length_outcome {
    ZORAMEL_LENGTH_ENDS = 0,   /* played once through, the song lasts `frames` */
    ZORAMEL_LENGTH_ENDLESS = 1,/* it does not come back within ZORAMEL_LONGEST_SONG_SECONDS */
    ZORAMEL_LENGTH_UNKNOWN = 2 /* the dry run ran out of its time budget first */
} zoramel_length_outcome;

typedef struct zoramel_length {
    int outcome;    /* zoramel_length_outcome */
    int64_t frames; /* with ZORAMEL_LENGTH_ENDS, frames at the player's rate; otherwise -1 */
} zoramel_length;

/* How long the player's song lasts played once through from its beginning, at the player's rate
 * and by its rules, found by a dry run of the sequencer (ticks only, no mixing) that takes at
 * most `budget_ms` milliseconds of wall time (0: no limit; a hostile module at a tempo of
 * thousands of BPM can then take minutes). Leaves the player where it is. */
ZORAMEL_API zoramel_status zoramel_player_get_length(zoramel_player *player, int budget_ms,
                                                     zoramel_length *length);

/* ---- Position, seeks and the listener's controls (since 1.1) --------------------------------- */

/* Where the player is, read as one snapshot. */
typedef struct zoramel_play_position {
    size_t size;     /* sizeof(zoramel_play_position), set by the caller */
    int order;       /* the order of the last frame rendered (before any: where play starts) */
    int pattern;     /* the pattern that order plays */
    int row;         /* its row */
    int tick;        /* the tick within the row: 0 (its first) to speed - 1, more in a pattern
                        delay (EEx) */
    int speed;       /* ticks per row, 1..255 */
    int bpm;         /* the tempo, 1..32767 */
    int loops;       /* passes completed (as zoramel_position's) */
    int ended;       /* 1 once the song has ended and no frame follows */
    int64_t frame;   /* song time at the end of the frames rendered, in frames */
    int64_t time_ms; /* the same in milliseconds, rounded down */
} zoramel_play_position;

ZORAMEL_API zoramel_status zoramel_player_get_play_position(const zoramel_player *player,
                                                            zoramel_play_position *position);

/* Seeks that land on exactly the frames that playing from the start gives there, by the player's
 * rules, repeat count and channel settings: the song is played again from its start without
 * handing anything out, so a seek costs the mix of the song up to the place (some milliseconds
 * per minute of song) and may not run in an audio callback.
 * By time: to the frame at `time_ms` milliseconds (rounded down to a frame), or to the song's
 * end when it ends before; 0 .. ZORAMEL_LONGEST_SONG_SECONDS * 1000.
 * By order and row: to the first tick of row `row` of order `order` in the song's first pass. A
 * row that the first pass does not play (a jump passes it by) is played from its order's start
 * (as zoramel_player_seek_order) instead, and a row that not even that reaches leaves the player
 * at the order's start with ZORAMEL_ERROR_ARGUMENT. */
ZORAMEL_API zoramel_status zoramel_player_seek_time(zoramel_player *player, int64_t time_ms);
ZORAMEL_API zoramel_status zoramel_player_seek_row(zoramel_player *player, int order, int row);

/* How often the song repeats: 0 plays it once through (as zoramel_player_set_loop(player, 0)),
 * n plays n + 1 passes, -1 repeats it without end (as zoramel_player_set_loop(player, 1));
 * -1 .. 1000000. Takes effect with the next frame rendered. */
ZORAMEL_API zoramel_status zoramel_player_set_repeat_count(zoramel_player *player, int repeats);

/* The listener's mix of channel `channel` (0 to channels - 1): muted (1) or not (0); its
 * volume, a factor 0..1 on the song's own; zoramel_player_set_solo mutes every channel but
 * `channel` and unmutes that one, or with -1 unmutes them all. A change takes effect at the end of
 * the next tick mixed (within 20 ms of song time), where the channel's gains ramp to their new
 * values; the settings stay through seeks. Muting every channel but one gives exactly that
 * channel's solo. */
ZORAMEL_API zoramel_status zoramel_player_set_channel_mute(zoramel_player *player, int channel,
                                                           int muted);
ZORAMEL_API zoramel_status zoramel_player_set_channel_volume(zoramel_player *player, int channel,
                                                             float volume);
ZORAMEL_API zoramel_status zoramel_player_set_solo(zoramel_player *player, int channel);

/* Factors on the song's tempo (its ticks last 1 / factor as long) and on the pitch of every voice
 * (its frequency times the factor), from ZORAMEL_MIN_FACTOR to ZORAMEL_MAX_FACTOR; 1 plays the
 * song as it is. The tempo changes with the next tick, the pitch at the end of the next tick
 * mixed. The settings stay through seeks; the song's length (zoramel_player_get_length) and a
 * seek's order times stay those of its own tempo. */
#define ZORAMEL_MIN_FACTOR 0.25
#define ZORAMEL_MAX_FACTOR 4.0
ZORAMEL_API zoramel_status zoramel_player_set_tempo_factor(zoramel_player *player, double factor);
ZORAMEL_API zoramel_status zoramel_player_set_pitch_factor(zoramel_player *player, double factor);

/* The rule set (a zoramel_rules value) that the player plays by from the next tick on, while it
 * plays; the mixer's settings stay as they are (see zoramel_player_set_interpolation and the
 * calls beside it). A seek after it plays the song from its start by the new rules. It frees the
 * dry run of the song made for seeks and the length (made again when next needed), so it may not
 * run in an audio callback. */
ZORAMEL_API zoramel_status zoramel_player_set_rules(zoramel_player *player, int rules);

/* Sound effects: `count` channels set apart after the song's own (the last `count` of 32, so
 * 0 to 32 - channels), on which zoramel_player_play_effect plays any instrument's note, with its
 * envelopes, fadeout and autovibrato, while the song goes on; they sound while the song plays
 * (with it through a player's volume, level and limiter). Setting the count stops the effects
 * playing, as does a seek. */
ZORAMEL_API zoramel_status zoramel_player_set_effect_channels(zoramel_player *player, int count);

/* Starts note `note` (1..96, C-0 to B-7) of instrument `instrument` (1 to instruments) on a free
 * effect channel (one whose note has ended; else the one started longest ago), with `volume`
 * 0..64 (-1: the sample's own) and panning `pan` 0..255 (-1: the sample's own), at the next tick
 * mixed (within 20 ms). *channel (may be NULL) is the channel it plays on, for
 * zoramel_player_stop_effect and zoramel_player_get_channel_state.
 * ZORAMEL_ERROR_ARGUMENT: no effect channels are set apart, or a value is out of its range. */
ZORAMEL_API zoramel_status zoramel_player_play_effect(zoramel_player *player, int instrument,
                                                      int note, int volume, int pan,
                                                      int *channel);

/* Releases the note of effect channel `channel` as a key-off does: its envelopes run on past
 * their sustain and it fades out (without a volume envelope it falls silent at once). */
ZORAMEL_API zoramel_status zoramel_player_stop_effect(zoramel_player *player, int channel);

/* What one channel plays (a channel of the song's, or an effect channel), as of the last block
 * mixed (at most 20 ms of song time after the last frame rendered). */
typedef struct zoramel_channel_state {
    size_t size;    /* sizeof(zoramel_channel_state), set by the caller */
    int active;     /* 1 while the channel's voice sounds */
    int note;       /* the last note played, 1..96 (C-0 to B-7); 0 before any */
    int instrument; /* its instrument, 1..128; 0 before any */
    int sample;     /* the sample of the instrument it plays, 0..15; -1 none */
    int volume;     /* the channel's volume, 0..64 */
    int pan;        /* the channel's panning, 0 (left) .. 255 (right) */
    int period;     /* the period, in the module's units (linear or Amiga) */
    int frequency;  /* the sample rate the note plays its sample at, Hz; 0 when silent */
    int muted;      /* the listener's mute */
    float mix_volume; /* the listener's volume, 0..1 */
    float peak;     /* with level meters on (zoramel_player_set_level_meters), the channel's
                       peak in the last block mixed (about 20 ms): the sample entries its voices
                       played over, times the larger of their two gains; 1 is a full-scale
                       sample at a full gain; before the player's volume and limiter. 0 with the
                       meters off */
} zoramel_channel_state;

/* Level meters on (1) or off (0, as a player starts): while on, every block mixed also measures
 * each channel's peak (zoramel_channel_state.peak), which costs a pass over the sample data that
 * the voices play. */
ZORAMEL_API zoramel_status zoramel_player_set_level_meters(zoramel_player *player, int on);

ZORAMEL_API zoramel_status zoramel_player_get_channel_state(const zoramel_player *player,
                                                            int channel,
                                                            zoramel_channel_state *state);

/* ---- Synthesis ------------------------------------------------------------------------------ */

typedef struct zoramel_bank zoramel_bank;

/* A bank's slots: 0 is the synthesiser's scratch slot, 1..19 hold results. Slots hold mono
 * double-precision samples at 44100 Hz, nominally within -1..1. */
#define ZORAMEL_BANK_SLOTS 20
#define ZORAMEL_BANK_RATE 44100

/* A bank with every slot empty. */
ZORAMEL_API zoramel_status zoramel_bank_create(zoramel_bank **bank);
ZORAMEL_API void zoramel_bank_free(zoramel_bank *bank);

/* Steps of the built-in render: nine render calls over the demo's six patch sets. */
#define ZORAMEL_BUILTIN_STEPS 9

/* Told after each step of zoramel_bank_render_builtin, in order, with the steps done so far
 * (1..steps); returning 0 stops the render (ZORAMEL_ERROR_CANCELLED). */
typedef int (*zoramel_progress_fn)(void *context, int steps_done, int steps);

/* Renders the demo's instruments into the bank, as the demo does at its start: the drums,
 * tones and phrases of its six built-in patch sets, in slots 1, 2, 4, 6, 8, 9 and 11 (the kit),
 * 14 (the bass and lead tone) and 15 to 18 (the four phrases after their effects). `threads`:
 * how many ops may render side by side, 0 for one per processor the process may use; the
 * samples are the same whatever the number. `progress` may be NULL. On failure the bank holds
 * whatever was complete. */
ZORAMEL_API zoramel_status zoramel_bank_render_builtin(zoramel_bank *bank, int threads,
                                                       zoramel_progress_fn progress,
                                                       void *context);

/* A patch set: the input of one render call of the synthesiser. `op_count` ops, each with an op
 * code (ops[k]) and the slot it renders into (slots[k], 1..19), and three streams from which
 * the ops take their parameters in order, each op's share following from its code: floats
 * (parameters and breakpoint points), ints (tempos, index ranges) and bytes (op bytes and note
 * events). A stream that the ops do not read may be NULL with a count of 0. */
typedef struct zoramel_patch_set {
    int32_t op_count;
    const uint8_t *ops;
    const uint8_t *slots;
    const float *floats;
    size_t float_count;
    const int32_t *ints;
    size_t int_count;
    const uint8_t *bytes;
    size_t byte_count;
} zoramel_patch_set;

/* The longest result an op may render: ten minutes at 44100 Hz. */
#define ZORAMEL_MAX_SLOT_FRAMES (600 * 44100)
/* The most frames the ops of one set may render together (twenty minutes at 44100 Hz: a few
 * seconds of rendering), and the most the bank's slots may hold together after any of its ops
 * (thirty minutes, 635 MB: the bank's earlier contents and the scratch slot's copy of the op's
 * result included, 8 bytes a frame); both are checked before anything renders (since 1.1). */
#define ZORAMEL_MAX_SET_FRAMES (20 * 60 * 44100)
#define ZORAMEL_MAX_BANK_FRAMES (30 * 60 * 44100)

/* Renders the patch set's ops, one after another, into the bank. The set is checked first, and
 * nothing is rendered unless all of it keeps to the format's limits: op codes whose table index
 * (code & 0x3F) is below 32, slots 1..19 (slot 0 is the scratch slot), streams that hold every
 * value the ops read, finite floats of at most 1e6 in magnitude, op lengths (a
 * duration, a crop range, a sequence's rows) of at most ZORAMEL_MAX_SLOT_FRAMES, a note
 * sequence of at most 16 channels whose events and one empty row fit 1600 events, a positive
 * sequence tempo, at least one point in every breakpoint table, and frames within
 * ZORAMEL_MAX_SET_FRAMES and ZORAMEL_MAX_BANK_FRAMES. ZORAMEL_ERROR_FORMAT names the first op
 * that breaks a limit. */
ZORAMEL_API zoramel_status zoramel_bank_render_patch_set(zoramel_bank *bank,
                                                         const zoramel_patch_set *set);

/* The same, telling `progress` (may be NULL) after each op with the ops done so far
 * (1..op_count); returning 0 stops the render after that op (ZORAMEL_ERROR_CANCELLED), the slots
 * of the ops done keeping their results (since 1.1). */
ZORAMEL_API zoramel_status zoramel_bank_render_patch_set_with_progress(
    zoramel_bank *bank, const zoramel_patch_set *set, zoramel_progress_fn progress,
    void *context);

/* Patch text: the readable form of a patch set (one op a line, named slots, note sequences as
 * rows, comments, includes; the format is described in the README and the man page). A
 * zoramel_patch_text holds what a text reads as: the streams of one patch set and the names of
 * its slots. It never changes once read, so any number of threads may use one at the same time
 * (renders into different banks included). Since 1.1. */
typedef struct zoramel_patch_text zoramel_patch_text;

/* Reads `size` bytes of patch text (no terminating NUL needed) named `name` in messages (NULL:
 * "patch text"). An include line is refused here (there are no files to read); use
 * zoramel_patch_text_load_file for texts that include others. The set is checked as
 * zoramel_bank_render_patch_set checks one, against an empty bank, and a text that fails
 * anywhere is ZORAMEL_ERROR_FORMAT with "NAME:LINE:COLUMN: what was expected" as the message
 * and *patches NULL. */
ZORAMEL_API zoramel_status zoramel_patch_text_parse(const char *text, size_t size,
                                                    const char *name,
                                                    zoramel_patch_text **patches);

/* The same for the file at `path`, whose include lines name files relative to its directory (at
 * most 16 deep). A file that cannot be read is ZORAMEL_ERROR_FILE (an included one
 * ZORAMEL_ERROR_FORMAT, at its include line). */
ZORAMEL_API zoramel_status zoramel_patch_text_load_file(const char *path,
                                                        zoramel_patch_text **patches);

ZORAMEL_API void zoramel_patch_text_free(zoramel_patch_text *patches);

/* The patch set the text reads as, for zoramel_bank_render_patch_set and
 * zoramel_patch_set_write_text: its pointers stay valid until the text is freed. */
ZORAMEL_API zoramel_status zoramel_patch_text_get_set(const zoramel_patch_text *patches,
                                                      zoramel_patch_set *set);

/* The name the text gives slot `slot` (1..19), or NULL for a slot it does not name; valid until
 * the text is freed. */
ZORAMEL_API zoramel_status zoramel_patch_text_get_slot_name(const zoramel_patch_text *patches,
                                                            int slot, const char **name);

/* One entry of a patch text's instrument table (its lines "instrument NN [sample M] SLOT"): the
 * sample `sample` of song instrument `instrument`, or every sample of it when `sample` is -1,
 * plays bank slot `slot`. Indices from 0, as zoramel_module_get_instrument and _get_sample
 * take them (the text's "instrument 01 sample 1" is instrument 0, sample 0). Since 1.1. */
typedef struct zoramel_instrument_slot {
    size_t size;    /* sizeof(zoramel_instrument_slot), set by the caller */
    int instrument; /* 0..127 */
    int sample;     /* 0..15, or -1 for every sample of the instrument */
    int slot;       /* 1..19 */
} zoramel_instrument_slot;

/* The number of entries in the text's instrument table (0 for a text without one). */
ZORAMEL_API zoramel_status zoramel_patch_text_get_instrument_count(
    const zoramel_patch_text *patches, int *count);

/* Entry `index` (0..count - 1) of the table, in the order of the text's lines. */
ZORAMEL_API zoramel_status zoramel_patch_text_get_instrument(const zoramel_patch_text *patches,
                                                             int index,
                                                             zoramel_instrument_slot *entry);

/* Checks a set as zoramel_bank_render_patch_set would before rendering it into `bank` (NULL: an
 * empty bank), without rendering: ZORAMEL_OK, or ZORAMEL_ERROR_FORMAT naming the first op that
 * breaks a limit. The bank is only read. */
ZORAMEL_API zoramel_status zoramel_patch_set_check(const zoramel_bank *bank,
                                                   const zoramel_patch_set *set);

/* Writes `set` as patch text: reading the text gives the same streams, bit for bit.
 * `slot_names` (NULL: none) holds ZORAMEL_BANK_SLOTS entries, each a name (a letter, then
 * letters, digits, '_' or '-') or NULL; a slot without one is written as "slotN". *length
 * receives the text's length in bytes, without a terminating NUL. With `buffer` NULL nothing
 * else happens; otherwise the text and a NUL are copied to it when `capacity` is above *length,
 * and a smaller capacity is ZORAMEL_ERROR_ARGUMENT with nothing copied. A set the text cannot
 * show (an op code that is no op kind, streams that end before an op's values, a skipped byte
 * that is not 0, a note event outside the rows' forms) is ZORAMEL_ERROR_FORMAT. */
ZORAMEL_API zoramel_status zoramel_patch_set_write_text(const zoramel_patch_set *set,
                                                        const char *const *slot_names,
                                                        char *buffer, size_t capacity,
                                                        size_t *length);

/* Renders the text's set into the bank as zoramel_bank_render_patch_set_with_progress does (the
 * check against the bank's current slots first; `progress` may be NULL). */
ZORAMEL_API zoramel_status zoramel_bank_render_patch_text(zoramel_bank *bank,
                                                          const zoramel_patch_text *patches,
                                                          zoramel_progress_fn progress,
                                                          void *context);

/* The samples of slot `slot` (0..19): *samples points at *length doubles, which stay valid and
 * unchanged until the next render into the bank or its release; NULL and 0 for an empty slot. */
ZORAMEL_API zoramel_status zoramel_bank_get_slot(const zoramel_bank *bank, int slot,
                                                 const double **samples, size_t *length);

/* Loads a module whose samples come from the bank instead of its own data (which is skipped),
 * as the demo loads its song: every sample of instrument i (0-based) is slot
 * slot_of_instrument[i] converted to the sample's stored width (a value v clamped to -1..1
 * becomes trunc(v * 32765) in 16 bits, trunc(v * 127) in 8) over the sample's length, with
 * silence past the slot's end. An instrument from `instruments` on, or whose entry is negative,
 * keeps silent samples. The entries must be negative or 1..19. The bank is only read. */
ZORAMEL_API zoramel_status zoramel_module_load_memory_with_bank(
    const void *data, size_t size, const char *name, const zoramel_bank *bank,
    const int *slot_of_instrument, int instruments, zoramel_module **module);

/* Loads a module as zoramel_module_load_memory_with_bank does, each sample's slot taken from the
 * instrument table of `patches` (zoramel_patch_text_get_instrument): an entry for the sample
 * itself first, else the instrument's entry; a sample with neither is silent. The bank is
 * usually the one the text was rendered into (zoramel_bank_render_patch_text); both are only
 * read. Since 1.1. */
ZORAMEL_API zoramel_status zoramel_module_load_memory_with_patch_text(
    const void *data, size_t size, const char *name, const zoramel_bank *bank,
    const zoramel_patch_text *patches, zoramel_module **module);

/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* ZORAMEL_H */
