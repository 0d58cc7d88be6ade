/* SPDX-License-Identifier: MIT */
/* The C interface as a C program sees it (C99, the installed header alone): a table of bad calls,
 * each of which must fail with its status and a message saying what is wrong and change nothing,
 * and the main paths on a small module built here. Run by ctest, and under AddressSanitizer and
 * UndefinedBehaviorSanitizer in the sanitizer build. */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zoramel.h"

static int failures = 0;

#define CHECK(condition)                                                    \
    do {                                                                    \
        if (!(condition)) {                                                 \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

/* ---- A module: two orders of one 4-row pattern on 2 channels, a looped tone from row 0 ------ */

#define ROW_FRAMES (6 * 882) /* speed 6 at 125 BPM, 44100 Hz */
#define SONG_FRAMES (2 * 4 * ROW_FRAMES)
#define TONE_LENGTH 100

static unsigned char module_bytes[1024];
static size_t module_size = 0;

static void put(const void *data, size_t size) {
    memcpy(module_bytes + module_size, data, size);
    module_size += size;
}
static void put_u8(unsigned value) { module_bytes[module_size++] = (unsigned char)value; }
static void put_u16(unsigned value) { put_u8(value & 0xFF), put_u8((value >> 8) & 0xFF); }
static void put_u32(unsigned long value) {
    put_u16(value & 0xFFFF), put_u16((value >> 16) & 0xFFFF);
}
static void put_zeros(size_t count) {
    memset(module_bytes + module_size, 0, count);
    module_size += count;
}
static void put_text(const char *text, size_t field) {
    size_t length = strlen(text);
    put(text, length);
    put_zeros(field - length);
}

static void build_module(void) {
    static const unsigned char row0[] = {0x83, 49, 1, 0x80}; /* C-4 with instrument 1; empty */
    int i, previous = 0;
    module_size = 0;
    put("Extended Module: ", 17);
    put_text("api test", 20);
    put_u8(0x1A);
    put_text("zoramel tests", 20);
    put_u16(0x0104);
    put_u32(276);                                     /* header size: 20 + the order table */
    put_u16(2), put_u16(0), put_u16(2), put_u16(1);   /* orders, restart, channels, patterns */
    put_u16(1), put_u16(1), put_u16(6), put_u16(125); /* instruments, linear, speed, BPM */
    put_zeros(256);                                   /* both orders play pattern 0 */
    put_u32(9), put_u8(0), put_u16(4), put_u16(sizeof row0 + 6);
    put(row0, sizeof row0);
    for (i = 0; i < 6; ++i) put_u8(0x80);
    put_u32(263), put_text("tone", 22), put_u8(0), put_u16(1), put_u32(40);
    put_zeros(96 + 48 + 48 + 14 + 2 + 22); /* map, envelopes, bytes, fadeout, rest */
    put_u32(2 * TONE_LENGTH), put_u32(0), put_u32(2 * TONE_LENGTH); /* bytes: 16-bit */
    put_u8(64), put_u8(0), put_u8(0x11), put_u8(128), put_u8(0), put_u8(0);
    put_text("square", 22);
    for (i = 0; i < TONE_LENGTH; ++i) { /* a square wave, delta-coded */
        int value = i < TONE_LENGTH / 2 ? 8000 : -8000;
        put_u16((unsigned)(value - previous) & 0xFFFF);
        previous = value;
    }
}

/* ---- The bad calls ------------------------------------------------------------------------- */

static zoramel_module *module = NULL;
static zoramel_player *player = NULL;
static zoramel_bank *bank = NULL;
static zoramel_module *unloaded = NULL; /* what a failed load leaves */
static int16_t frames16[2 * 16];
static float frames32[2 * 16];
static size_t rendered = 12345;

/* An out-parameter the bad call must leave NULL (handles) or alone (everything else). */
static zoramel_module *module_out;
static zoramel_player *player_out;
static zoramel_module_info module_info;
static zoramel_instrument_info instrument_info;
static zoramel_sample_info sample_info;
static zoramel_position position;
static zoramel_length length;
static const double *slot_samples;
static size_t slot_length;

static const int demo_like_slots[] = {1, -1, 4};
static const int scratch_slot[] = {0};
static const int outside_slot[] = {20};
static const uint8_t one_op[] = {0x00};

/* One bad call a line (the table below names each). */
/* clang-format off */
#define CALL(name, body) static zoramel_status name(void) { return body; }
CALL(load_file_null_path, zoramel_module_load_file(NULL, &module_out))
CALL(load_file_null_out, zoramel_module_load_file("x.xm", NULL))
CALL(load_file_missing, zoramel_module_load_file("no/such/module.xm", &module_out))
CALL(load_file_directory, zoramel_module_load_file(".", &module_out))
CALL(load_memory_null_data, zoramel_module_load_memory(NULL, 10, "bytes", &module_out))
CALL(load_memory_empty, zoramel_module_load_memory(module_bytes, 0, "empty", &module_out))
CALL(load_memory_garbage, zoramel_module_load_memory("not a module", 12, "text", &module_out))
CALL(load_memory_unnamed, zoramel_module_load_memory("not a module", 12, NULL, &module_out))
CALL(load_memory_truncated, zoramel_module_load_memory(module_bytes, 70, "cut", &module_out))
CALL(load_memory_huge, zoramel_module_load_memory(module_bytes, (size_t)INT32_MAX + 1, "huge",
                                                  &module_out))
CALL(load_memory_null_out, zoramel_module_load_memory(module_bytes, module_size, "m", NULL))
CALL(info_null_module, zoramel_module_get_info(NULL, &module_info))
CALL(info_unloaded_module, zoramel_module_get_info(unloaded, &module_info))
CALL(info_null_info, zoramel_module_get_info(module, NULL))
CALL(instrument_below, zoramel_module_get_instrument(module, -1, &instrument_info))
CALL(instrument_beyond, zoramel_module_get_instrument(module, 1, &instrument_info))
CALL(instrument_null_module, zoramel_module_get_instrument(NULL, 0, &instrument_info))
CALL(sample_beyond, zoramel_module_get_sample(module, 0, 1, &sample_info))
CALL(sample_of_missing_instrument, zoramel_module_get_sample(module, 5, 0, &sample_info))
CALL(sample_below, zoramel_module_get_sample(module, 0, -1, &sample_info))
CALL(sample_null_info, zoramel_module_get_sample(module, 0, 0, NULL))
CALL(create_null_module, zoramel_player_create(NULL, 44100, ZORAMEL_RULES_FT2, &player_out))
CALL(create_unloaded_module,
     zoramel_player_create(unloaded, 44100, ZORAMEL_RULES_FT2, &player_out))
CALL(create_rate_zero, zoramel_player_create(module, 0, ZORAMEL_RULES_FT2, &player_out))
CALL(create_rate_negative, zoramel_player_create(module, -44100, ZORAMEL_RULES_FT2, &player_out))
CALL(create_rate_low, zoramel_player_create(module, 7999, ZORAMEL_RULES_FT2, &player_out))
CALL(create_rate_high, zoramel_player_create(module, 192001, ZORAMEL_RULES_FT2, &player_out))
CALL(create_rate_huge, zoramel_player_create(module, INT_MAX, ZORAMEL_RULES_FT2, &player_out))
CALL(create_rules_unknown, zoramel_player_create(module, 44100, 5, &player_out))
CALL(create_rules_negative, zoramel_player_create(module, 44100, -1, &player_out))
CALL(create_null_out, zoramel_player_create(module, 44100, ZORAMEL_RULES_FT2, NULL))
CALL(render_null_player, zoramel_player_render_s16(NULL, frames16, 16, &rendered))
CALL(render_null_frames, zoramel_player_render_s16(player, NULL, 16, &rendered))
CALL(render_null_rendered, zoramel_player_render_s16(player, frames16, 16, NULL))
CALL(render_size_max, zoramel_player_render_s16(player, frames16, SIZE_MAX, &rendered))
CALL(render_past_limit,
     zoramel_player_render_s16(player, frames16, ZORAMEL_MAX_RENDER_FRAMES + 1, &rendered))
CALL(render_float_null_player, zoramel_player_render_float(NULL, frames32, 16, &rendered))
CALL(render_float_null_frames, zoramel_player_render_float(player, NULL, 16, &rendered))
CALL(render_float_size_max, zoramel_player_render_float(player, frames32, SIZE_MAX, &rendered))
CALL(position_null_player, zoramel_player_get_position(NULL, &position))
CALL(position_null_position, zoramel_player_get_position(player, NULL))
CALL(seek_null_player, zoramel_player_seek_order(NULL, 0))
CALL(seek_below, zoramel_player_seek_order(player, -1))
CALL(seek_beyond, zoramel_player_seek_order(player, 2))
CALL(loop_null_player, zoramel_player_set_loop(NULL, 1))
CALL(loop_two, zoramel_player_set_loop(player, 2))
CALL(loop_negative, zoramel_player_set_loop(player, -1))
CALL(volume_null_player, zoramel_player_set_volume(NULL, 1.0f))
CALL(volume_negative, zoramel_player_set_volume(player, -0.5f))
CALL(volume_nan, zoramel_player_set_volume(player, (float)NAN))
CALL(volume_infinite, zoramel_player_set_volume(player, (float)INFINITY))
CALL(volume_too_loud, zoramel_player_set_volume(player, ZORAMEL_MAX_VOLUME * 2))
#if ZORAMEL_VERSION_MINOR >= 1
CALL(interpolation_null_player, zoramel_player_set_interpolation(NULL, ZORAMEL_INTERPOLATION_SINC))
CALL(interpolation_below, zoramel_player_set_interpolation(player, -1))
CALL(interpolation_above, zoramel_player_set_interpolation(player, ZORAMEL_INTERPOLATION_SINC + 1))
CALL(stereo_null_player, zoramel_player_set_stereo_separation(NULL, 100))
CALL(stereo_negative, zoramel_player_set_stereo_separation(player, -1))
CALL(stereo_too_wide, zoramel_player_set_stereo_separation(player, 201))
CALL(limiter_null_player, zoramel_player_set_limiter(NULL, 1))
CALL(limiter_two, zoramel_player_set_limiter(player, 2))
#endif
CALL(length_null_player, zoramel_player_get_length(NULL, 0, &length))
CALL(length_negative_budget, zoramel_player_get_length(player, -1, &length))
CALL(length_null_length, zoramel_player_get_length(player, 0, NULL))
CALL(bank_null_out, zoramel_bank_create(NULL))
CALL(builtin_null_bank, zoramel_bank_render_builtin(NULL, 0, NULL, NULL))
CALL(builtin_negative_threads, zoramel_bank_render_builtin(bank, -1, NULL, NULL))
CALL(patch_null_bank, zoramel_bank_render_patch_set(NULL, NULL))
CALL(patch_null_set, zoramel_bank_render_patch_set(bank, NULL))
/* clang-format on */
static zoramel_status patch_null_ops(void) {
    zoramel_patch_set set;
    memset(&set, 0, sizeof set);
    set.op_count = 1;
    set.slots = one_op;
    return zoramel_bank_render_patch_set(bank, &set);
}
static zoramel_status patch_null_floats(void) {
    zoramel_patch_set set;
    memset(&set, 0, sizeof set);
    set.float_count = 14;
    return zoramel_bank_render_patch_set(bank, &set);
}
static zoramel_status patch_short_streams(void) { /* a noise tone needs 14 floats, 4 bytes */
    static const uint8_t target[] = {1};
    zoramel_patch_set set;
    memset(&set, 0, sizeof set);
    set.op_count = 1;
    set.ops = one_op;
    set.slots = target;
    return zoramel_bank_render_patch_set(bank, &set);
}
CALL(slot_null_bank, zoramel_bank_get_slot(NULL, 1, &slot_samples, &slot_length))
CALL(slot_below, zoramel_bank_get_slot(bank, -1, &slot_samples, &slot_length))
CALL(slot_beyond, zoramel_bank_get_slot(bank, ZORAMEL_BANK_SLOTS, &slot_samples, &slot_length))
CALL(slot_null_samples, zoramel_bank_get_slot(bank, 1, NULL, &slot_length))
CALL(slot_null_length, zoramel_bank_get_slot(bank, 1, &slot_samples, NULL))
CALL(with_bank_null_bank, zoramel_module_load_memory_with_bank(module_bytes, module_size, "m", NULL,
                                                               demo_like_slots, 3, &module_out))
CALL(with_bank_null_table, zoramel_module_load_memory_with_bank(module_bytes, module_size, "m",
                                                                bank, NULL, 3, &module_out))
CALL(with_bank_scratch_slot,
     zoramel_module_load_memory_with_bank(module_bytes, module_size, "m", bank, scratch_slot, 1,
                                          &module_out))
CALL(with_bank_outside_slot,
     zoramel_module_load_memory_with_bank(module_bytes, module_size, "m", bank, outside_slot, 1,
                                          &module_out))
CALL(with_bank_negative_count,
     zoramel_module_load_memory_with_bank(module_bytes, module_size, "m", bank, demo_like_slots, -1,
                                          &module_out))
CALL(with_bank_garbage,
     zoramel_module_load_memory_with_bank("junk", 4, "junk", bank, demo_like_slots, 3, &module_out))

#if ZORAMEL_VERSION_MINOR >= 1
/* A stream of the caller's over bytes in memory, which can fail its reads from a byte on, fail
 * its seeks, or claim a size of 3 GiB. */
struct test_stream {
    const unsigned char *bytes;
    int64_t backed; /* bytes that `bytes` holds: the rest of `size` reads as zeros */
    int64_t size;
    int64_t position;
    int64_t fail_reads_from; /* -1: never */
    int fail_seeks;
    int calls; /* of all three */
};

static int32_t test_read(void *context, void *destination, int32_t count) {
    struct test_stream *s = (struct test_stream *)context;
    int64_t left = s->size - s->position;
    ++s->calls;
    if (s->fail_reads_from >= 0 && s->position + count > s->fail_reads_from) return -1;
    int64_t copied = s->backed - s->position;
    if (left <= 0) return 0;
    if (count > left) count = (int32_t)left;
    if (copied > count) copied = count;
    if (copied < 0) copied = 0;
    memcpy(destination, s->bytes + s->position, (size_t)copied);
    memset((unsigned char *)destination + copied, 0, (size_t)(count - copied));
    s->position += count;
    return count;
}

static int test_seek(void *context, int64_t offset, int whence) {
    struct test_stream *s = (struct test_stream *)context;
    ++s->calls;
    if (s->fail_seeks) return 1;
    s->position = whence == 2 ? s->size + offset : offset;
    if (s->position > s->size) s->position = s->size;
    return 0;
}

static int64_t test_tell(void *context) {
    struct test_stream *s = (struct test_stream *)context;
    ++s->calls;
    return s->position;
}

static struct test_stream stream_state;
static zoramel_stream caller_stream;
static zoramel_stream no_read;

/* The caller's stream over `size` bytes of the module (or `bytes`), failing as asked. */
static const zoramel_stream *stream_over(const void *bytes, int64_t size, int64_t fail_reads_from,
                                         int fail_seeks) {
    stream_state.bytes = bytes != NULL ? (const unsigned char *)bytes : module_bytes;
    stream_state.size = size;
    stream_state.backed = bytes != NULL ? size : (int64_t)module_size;
    if (stream_state.backed > size) stream_state.backed = size;
    stream_state.position = 0;
    stream_state.fail_reads_from = fail_reads_from;
    stream_state.fail_seeks = fail_seeks;
    stream_state.calls = 0;
    caller_stream.size = sizeof caller_stream;
    caller_stream.read = test_read;
    caller_stream.seek = test_seek;
    caller_stream.tell = test_tell;
    caller_stream.context = &stream_state;
    return &caller_stream;
}

static const zoramel_stream *stream_without_read(void) {
    no_read = *stream_over(NULL, (int64_t)module_size, -1, 0);
    no_read.read = NULL;
    return &no_read;
}

static const zoramel_stream *short_stream(void) {
    no_read = *stream_over(NULL, (int64_t)module_size, -1, 0);
    no_read.size = sizeof no_read - 1;
    return &no_read;
}

/* clang-format off */
CALL(stream_null, zoramel_module_load_callbacks(NULL, "s", &module_out))
CALL(stream_too_small, zoramel_module_load_callbacks(short_stream(), "s", &module_out))
CALL(stream_null_read, zoramel_module_load_callbacks(stream_without_read(), "s", &module_out))
CALL(stream_null_out, zoramel_module_load_callbacks(stream_over(NULL, 100, -1, 0), "s", NULL))
CALL(stream_read_fails, zoramel_module_load_callbacks(stream_over(NULL, (int64_t)module_size, 300,
                                                                  0), "failing", &module_out))
CALL(stream_seek_fails, zoramel_module_load_callbacks(stream_over(NULL, (int64_t)module_size, -1,
                                                                  1), "stuck", &module_out))
CALL(stream_garbage, zoramel_module_load_callbacks(stream_over("not a module", 12, -1, 0), "text",
                                                   &module_out))
CALL(stream_unnamed, zoramel_module_load_callbacks(stream_over("not a module", 12, -1, 0), NULL,
                                                   &module_out))
CALL(stream_huge, zoramel_module_load_callbacks(stream_over(NULL, (int64_t)3 << 30, -1, 0), "huge",
                                                &module_out))
/* clang-format on */
static int format_out;
static int count_out;
static zoramel_cell cell = {sizeof(zoramel_cell), 0, 0, 0, 0, 0};
static zoramel_cell short_cell = {sizeof(zoramel_cell) - 1, 0, 0, 0, 0, 0};
/* clang-format off */
CALL(probe_null_data, zoramel_probe(NULL, 4, &format_out))
CALL(probe_null_format, zoramel_probe(module_bytes, module_size, NULL))
CALL(probe_file_null_path, zoramel_probe_file(NULL, &format_out))
CALL(probe_file_missing, zoramel_probe_file("no/such/module.xm", &format_out))
CALL(order_pattern_beyond, zoramel_module_get_order_pattern(module, 2, &count_out))
CALL(order_pattern_null_module, zoramel_module_get_order_pattern(NULL, 0, &count_out))
CALL(pattern_rows_below, zoramel_module_get_pattern_rows(module, -1, &count_out))
CALL(pattern_rows_beyond, zoramel_module_get_pattern_rows(module, 1, &count_out))
CALL(pattern_rows_null_rows, zoramel_module_get_pattern_rows(module, 0, NULL))
CALL(cell_null_cell, zoramel_module_get_cell(module, 0, 0, 0, NULL))
CALL(cell_short_size, zoramel_module_get_cell(module, 0, 0, 0, &short_cell))
CALL(cell_row_beyond, zoramel_module_get_cell(module, 0, 4, 0, &cell))
CALL(cell_channel_beyond, zoramel_module_get_cell(module, 0, 0, 2, &cell))
CALL(cell_pattern_beyond, zoramel_module_get_cell(module, 1, 0, 0, &cell))
CALL(planar_null_left, zoramel_player_render_planar_s16(player, NULL, frames16, 16, &rendered))
CALL(planar_null_right, zoramel_player_render_planar_float(player, frames32, NULL, 16, &rendered))
CALL(planar_null_player, zoramel_player_render_planar_s16(NULL, frames16, frames16 + 16, 16,
                                                          &rendered))
CALL(mono_null_frames, zoramel_player_render_mono_s16(player, NULL, 16, &rendered))
CALL(mono_null_rendered, zoramel_player_render_mono_float(player, frames32, 16, NULL))
CALL(mono_size_max, zoramel_player_render_mono_float(player, frames32, SIZE_MAX, &rendered))

/* Patch texts and the checks of sets. */
static zoramel_patch_text *patch_text = NULL;  /* a good text, read in main */
static zoramel_patch_text *patch_text_out;
static zoramel_patch_set set_out;
static const char *name_out;
static char text_buffer[4];
static size_t text_length = 12345;
static const uint8_t no_kind_op[] = {0x02};
static const float four_floats[] = {0, 0, 0, 0};
static const float long_tone[14] = {700};
static const uint8_t four_bytes[] = {0, 0, 0, 0};
static zoramel_patch_set no_kind_set = {1, no_kind_op, one_op + 0, four_floats, 4, NULL, 0,
                                        four_bytes, 1};
static const uint8_t slot_one[] = {1};
static zoramel_patch_set long_set = {1, one_op, slot_one, long_tone, 14, NULL, 0, four_bytes, 4};
CALL(text_parse_null_out, zoramel_patch_text_parse("x", 1, "t", NULL))
CALL(text_parse_null_text, zoramel_patch_text_parse(NULL, 3, "t", &patch_text_out))
CALL(text_parse_bad, zoramel_patch_text_parse("flanger 1 rate=2", 16, "bad.zpt", &patch_text_out))
CALL(text_parse_unnamed, zoramel_patch_text_parse("crop", 4, NULL, &patch_text_out))
CALL(text_parse_include, zoramel_patch_text_parse("include \"a.zpt\"", 15, "t.zpt",
                                                  &patch_text_out))
CALL(text_load_null_path, zoramel_patch_text_load_file(NULL, &patch_text_out))
CALL(text_load_missing, zoramel_patch_text_load_file("no/such/set.zpt", &patch_text_out))
CALL(text_get_set_null, zoramel_patch_text_get_set(NULL, &set_out))
CALL(text_get_set_null_set, zoramel_patch_text_get_set(patch_text, NULL))
CALL(text_slot_name_zero, zoramel_patch_text_get_slot_name(patch_text, 0, &name_out))
CALL(text_slot_name_beyond, zoramel_patch_text_get_slot_name(patch_text, 20, &name_out))
CALL(write_text_null_length, zoramel_patch_set_write_text(&long_set, NULL, NULL, 0, NULL))
CALL(write_text_null_set, zoramel_patch_set_write_text(NULL, NULL, NULL, 0, &text_length))
CALL(write_text_small, zoramel_patch_set_write_text(&long_set, NULL, text_buffer,
                                                    sizeof text_buffer, &text_length))
CALL(write_text_no_kind, zoramel_patch_set_write_text(&no_kind_set, NULL, NULL, 0, &text_length))
CALL(check_null_set, zoramel_patch_set_check(bank, NULL))
CALL(check_long_op, zoramel_patch_set_check(NULL, &long_set))
CALL(render_text_null_text, zoramel_bank_render_patch_text(bank, NULL, NULL, NULL))
CALL(render_text_null_bank, zoramel_bank_render_patch_text(NULL, patch_text, NULL, NULL))
static zoramel_instrument_slot entry_out = {sizeof entry_out, 0, 0, 0};
static zoramel_instrument_slot small_entry = {sizeof(size_t), 0, 0, 0};
static int count_out;
CALL(table_count_null, zoramel_patch_text_get_instrument_count(NULL, &count_out))
CALL(table_count_null_count, zoramel_patch_text_get_instrument_count(patch_text, NULL))
CALL(table_entry_beyond, zoramel_patch_text_get_instrument(patch_text, 2, &entry_out))
CALL(table_entry_negative, zoramel_patch_text_get_instrument(patch_text, -1, &entry_out))
CALL(table_entry_small, zoramel_patch_text_get_instrument(patch_text, 0, &small_entry))
CALL(table_entry_null, zoramel_patch_text_get_instrument(patch_text, 0, NULL))
CALL(load_text_null_text, zoramel_module_load_memory_with_patch_text(module_bytes, module_size,
                                                                     "t", bank, NULL, &module_out))
CALL(load_text_null_bank, zoramel_module_load_memory_with_patch_text(module_bytes, module_size,
                                                                     "t", NULL, patch_text,
                                                                     &module_out))
/* clang-format on */
#endif

struct bad_call {
    const char *name;
    zoramel_status (*call)(void);
    zoramel_status status;
    const char *message; /* a part of zoramel_last_error() */
};

/* clang-format off */
static const struct bad_call BAD_CALLS[] = {
    {"load_file_null_path", load_file_null_path, ZORAMEL_ERROR_ARGUMENT, "path is NULL"},
    {"load_file_null_out", load_file_null_out, ZORAMEL_ERROR_ARGUMENT, "module is NULL"},
    {"load_file_missing", load_file_missing, ZORAMEL_ERROR_FILE,
     "no/such/module.xm: cannot open: No such file or directory"},
    {"load_file_directory", load_file_directory, ZORAMEL_ERROR_FILE, ".: cannot open"},
    {"load_memory_null_data", load_memory_null_data, ZORAMEL_ERROR_ARGUMENT, "data is NULL"},
    {"load_memory_empty", load_memory_empty, ZORAMEL_ERROR_FORMAT, "empty: not an XM, S3M or MOD module"},
    {"load_memory_garbage", load_memory_garbage, ZORAMEL_ERROR_FORMAT, "text: not an XM, S3M or MOD module"},
    {"load_memory_unnamed", load_memory_unnamed, ZORAMEL_ERROR_FORMAT,
     "module in memory: not an XM, S3M or MOD module"},
    {"load_memory_truncated", load_memory_truncated, ZORAMEL_ERROR_FORMAT, "cut: "},
    {"load_memory_huge", load_memory_huge, ZORAMEL_ERROR_FORMAT, "huge: larger than the 2 GiB"},
    {"load_memory_null_out", load_memory_null_out, ZORAMEL_ERROR_ARGUMENT, "module is NULL"},
    {"info_null_module", info_null_module, ZORAMEL_ERROR_ARGUMENT, "module is NULL"},
    {"info_unloaded_module", info_unloaded_module, ZORAMEL_ERROR_ARGUMENT, "module is NULL"},
    {"info_null_info", info_null_info, ZORAMEL_ERROR_ARGUMENT, "info is NULL"},
    {"instrument_below", instrument_below, ZORAMEL_ERROR_ARGUMENT, "instrument -1 of 1"},
    {"instrument_beyond", instrument_beyond, ZORAMEL_ERROR_ARGUMENT, "instrument 1 of 1"},
    {"instrument_null_module", instrument_null_module, ZORAMEL_ERROR_ARGUMENT, "module is NULL"},
    {"sample_beyond", sample_beyond, ZORAMEL_ERROR_ARGUMENT, "sample 1 of 1 of instrument 0"},
    {"sample_of_missing_instrument", sample_of_missing_instrument, ZORAMEL_ERROR_ARGUMENT,
     "instrument 5 of 1"},
    {"sample_below", sample_below, ZORAMEL_ERROR_ARGUMENT, "sample -1 of 1"},
    {"sample_null_info", sample_null_info, ZORAMEL_ERROR_ARGUMENT, "info is NULL"},
    {"create_null_module", create_null_module, ZORAMEL_ERROR_ARGUMENT, "module is NULL"},
    {"create_unloaded_module", create_unloaded_module, ZORAMEL_ERROR_ARGUMENT, "module is NULL"},
    {"create_rate_zero", create_rate_zero, ZORAMEL_ERROR_ARGUMENT, "a sample rate of 0 Hz"},
    {"create_rate_negative", create_rate_negative, ZORAMEL_ERROR_ARGUMENT,
     "a sample rate of -44100 Hz"},
    {"create_rate_low", create_rate_low, ZORAMEL_ERROR_ARGUMENT,
     "a sample rate of 7999 Hz (must be 8000..192000)"},
    {"create_rate_high", create_rate_high, ZORAMEL_ERROR_ARGUMENT, "a sample rate of 192001 Hz"},
    {"create_rate_huge", create_rate_huge, ZORAMEL_ERROR_ARGUMENT, "a sample rate of 2147483647"},
    {"create_rules_unknown", create_rules_unknown, ZORAMEL_ERROR_ARGUMENT, "rule set 5"},
    {"create_rules_negative", create_rules_negative, ZORAMEL_ERROR_ARGUMENT, "rule set -1"},
    {"create_null_out", create_null_out, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"render_null_player", render_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"render_null_frames", render_null_frames, ZORAMEL_ERROR_ARGUMENT, "frames is NULL"},
    {"render_null_rendered", render_null_rendered, ZORAMEL_ERROR_ARGUMENT, "rendered is NULL"},
    {"render_size_max", render_size_max, ZORAMEL_ERROR_ARGUMENT, "frames at once (at most"},
    {"render_past_limit", render_past_limit, ZORAMEL_ERROR_ARGUMENT, "268435457 frames at once"},
    {"render_float_null_player", render_float_null_player, ZORAMEL_ERROR_ARGUMENT,
     "zoramel_player_render_float: player is NULL"},
    {"render_float_null_frames", render_float_null_frames, ZORAMEL_ERROR_ARGUMENT,
     "frames is NULL"},
    {"render_float_size_max", render_float_size_max, ZORAMEL_ERROR_ARGUMENT, "frames at once"},
    {"position_null_player", position_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"position_null_position", position_null_position, ZORAMEL_ERROR_ARGUMENT,
     "position is NULL"},
    {"seek_null_player", seek_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"seek_below", seek_below, ZORAMEL_ERROR_ARGUMENT, "order -1 (the song has 2)"},
    {"seek_beyond", seek_beyond, ZORAMEL_ERROR_ARGUMENT, "order 2 (the song has 2)"},
    {"loop_null_player", loop_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"loop_two", loop_two, ZORAMEL_ERROR_ARGUMENT, "loop 2 (must be 0 or 1)"},
    {"loop_negative", loop_negative, ZORAMEL_ERROR_ARGUMENT, "loop -1"},
    {"volume_null_player", volume_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"volume_negative", volume_negative, ZORAMEL_ERROR_ARGUMENT, "volume -0.5"},
    {"volume_nan", volume_nan, ZORAMEL_ERROR_ARGUMENT, "volume nan"},
    {"volume_infinite", volume_infinite, ZORAMEL_ERROR_ARGUMENT, "volume inf"},
    {"volume_too_loud", volume_too_loud, ZORAMEL_ERROR_ARGUMENT, "volume 2000"},
    {"length_null_player", length_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"length_negative_budget", length_negative_budget, ZORAMEL_ERROR_ARGUMENT,
     "a budget of -1 ms"},
    {"length_null_length", length_null_length, ZORAMEL_ERROR_ARGUMENT, "length is NULL"},
    {"bank_null_out", bank_null_out, ZORAMEL_ERROR_ARGUMENT, "bank is NULL"},
    {"builtin_null_bank", builtin_null_bank, ZORAMEL_ERROR_ARGUMENT, "bank is NULL"},
    {"builtin_negative_threads", builtin_negative_threads, ZORAMEL_ERROR_ARGUMENT,
     "-1 threads"},
    {"patch_null_bank", patch_null_bank, ZORAMEL_ERROR_ARGUMENT, "bank is NULL"},
    {"patch_null_set", patch_null_set, ZORAMEL_ERROR_ARGUMENT, "set is NULL"},
    {"patch_null_ops", patch_null_ops, ZORAMEL_ERROR_ARGUMENT, "set->ops is NULL"},
    {"patch_null_floats", patch_null_floats, ZORAMEL_ERROR_ARGUMENT, "set->floats is NULL"},
    {"patch_short_streams", patch_short_streams, ZORAMEL_ERROR_FORMAT,
     "op 0 (code 0x00): the float stream ends before its values"},
    {"slot_null_bank", slot_null_bank, ZORAMEL_ERROR_ARGUMENT, "bank is NULL"},
    {"slot_below", slot_below, ZORAMEL_ERROR_ARGUMENT, "slot -1 (must be 0..19)"},
    {"slot_beyond", slot_beyond, ZORAMEL_ERROR_ARGUMENT, "slot 20 (must be 0..19)"},
    {"slot_null_samples", slot_null_samples, ZORAMEL_ERROR_ARGUMENT, "samples is NULL"},
    {"slot_null_length", slot_null_length, ZORAMEL_ERROR_ARGUMENT, "length is NULL"},
    {"with_bank_null_bank", with_bank_null_bank, ZORAMEL_ERROR_ARGUMENT, "bank is NULL"},
    {"with_bank_null_table", with_bank_null_table, ZORAMEL_ERROR_ARGUMENT,
     "slot_of_instrument is NULL"},
    {"with_bank_scratch_slot", with_bank_scratch_slot, ZORAMEL_ERROR_ARGUMENT,
     "instrument 0 names slot 0 (must be negative or 1..19)"},
    {"with_bank_outside_slot", with_bank_outside_slot, ZORAMEL_ERROR_ARGUMENT,
     "instrument 0 names slot 20"},
    {"with_bank_negative_count", with_bank_negative_count, ZORAMEL_ERROR_ARGUMENT,
     "-1 instruments"},
    {"with_bank_garbage", with_bank_garbage, ZORAMEL_ERROR_FORMAT, "junk: not an XM, S3M or MOD module"},
#if ZORAMEL_VERSION_MINOR >= 1
    {"stream_null", stream_null, ZORAMEL_ERROR_ARGUMENT,
     "zoramel_module_load_callbacks: stream is NULL"},
    {"stream_too_small", stream_too_small, ZORAMEL_ERROR_ARGUMENT, "stream->size is"},
    {"stream_null_read", stream_null_read, ZORAMEL_ERROR_ARGUMENT, "stream->read is NULL"},
    {"stream_null_out", stream_null_out, ZORAMEL_ERROR_ARGUMENT, "module is NULL"},
    {"stream_read_fails", stream_read_fails, ZORAMEL_ERROR_FILE,
     "failing: the stream's read failed"},
    {"stream_seek_fails", stream_seek_fails, ZORAMEL_ERROR_FILE, "stuck: the stream's seek failed"},
    {"stream_garbage", stream_garbage, ZORAMEL_ERROR_FORMAT, "text: not an XM, S3M or MOD module"},
    {"stream_unnamed", stream_unnamed, ZORAMEL_ERROR_FORMAT,
     "module in a stream: not an XM, S3M or MOD module"},
    {"stream_huge", stream_huge, ZORAMEL_ERROR_FORMAT, "huge: the stream is 2 GiB or more"},
    {"probe_null_data", probe_null_data, ZORAMEL_ERROR_ARGUMENT, "zoramel_probe: data is NULL"},
    {"probe_null_format", probe_null_format, ZORAMEL_ERROR_ARGUMENT, "format is NULL"},
    {"probe_file_null_path", probe_file_null_path, ZORAMEL_ERROR_ARGUMENT, "path is NULL"},
    {"probe_file_missing", probe_file_missing, ZORAMEL_ERROR_FILE,
     "no/such/module.xm: cannot open: No such file or directory"},
    {"order_pattern_beyond", order_pattern_beyond, ZORAMEL_ERROR_ARGUMENT,
     "order 2 (the module has 2)"},
    {"order_pattern_null_module", order_pattern_null_module, ZORAMEL_ERROR_ARGUMENT,
     "module is NULL"},
    {"pattern_rows_below", pattern_rows_below, ZORAMEL_ERROR_ARGUMENT,
     "pattern -1 (the module has 1)"},
    {"pattern_rows_beyond", pattern_rows_beyond, ZORAMEL_ERROR_ARGUMENT, "pattern 1"},
    {"pattern_rows_null_rows", pattern_rows_null_rows, ZORAMEL_ERROR_ARGUMENT, "rows is NULL"},
    {"cell_null_cell", cell_null_cell, ZORAMEL_ERROR_ARGUMENT, "cell is NULL"},
    {"cell_short_size", cell_short_size, ZORAMEL_ERROR_ARGUMENT, "cell->size is"},
    {"cell_row_beyond", cell_row_beyond, ZORAMEL_ERROR_ARGUMENT, "row 4 (the pattern has 4)"},
    {"cell_channel_beyond", cell_channel_beyond, ZORAMEL_ERROR_ARGUMENT,
     "channel 2 (the module has 2)"},
    {"cell_pattern_beyond", cell_pattern_beyond, ZORAMEL_ERROR_ARGUMENT, "pattern 1"},
    {"planar_null_left", planar_null_left, ZORAMEL_ERROR_ARGUMENT, "left is NULL"},
    {"planar_null_right", planar_null_right, ZORAMEL_ERROR_ARGUMENT, "right is NULL"},
    {"planar_null_player", planar_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"mono_null_frames", mono_null_frames, ZORAMEL_ERROR_ARGUMENT, "frames is NULL"},
    {"mono_null_rendered", mono_null_rendered, ZORAMEL_ERROR_ARGUMENT, "rendered is NULL"},
    {"mono_size_max", mono_size_max, ZORAMEL_ERROR_ARGUMENT, "frames at once"},
    {"interpolation_null_player", interpolation_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"interpolation_below", interpolation_below, ZORAMEL_ERROR_ARGUMENT, "interpolation -1"},
    {"interpolation_above", interpolation_above, ZORAMEL_ERROR_ARGUMENT, "interpolation 4"},
    {"stereo_null_player", stereo_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"stereo_negative", stereo_negative, ZORAMEL_ERROR_ARGUMENT, "-1 % (must be 0..200)"},
    {"stereo_too_wide", stereo_too_wide, ZORAMEL_ERROR_ARGUMENT, "201 % (must be 0..200)"},
    {"limiter_null_player", limiter_null_player, ZORAMEL_ERROR_ARGUMENT, "player is NULL"},
    {"limiter_two", limiter_two, ZORAMEL_ERROR_ARGUMENT, "limiter 2 (must be 0 or 1)"},
    {"text_parse_null_out", text_parse_null_out, ZORAMEL_ERROR_ARGUMENT, "patches is NULL"},
    {"text_parse_null_text", text_parse_null_text, ZORAMEL_ERROR_ARGUMENT, "text is NULL"},
    {"text_parse_bad", text_parse_bad, ZORAMEL_ERROR_FORMAT,
     "zoramel_patch_text_parse: bad.zpt:1:11: unknown parameter 'rate' of flanger (expected "
     "rate_hz, delay_a_ms, delay_b_ms, feedback, wet)"},
    {"text_parse_unnamed", text_parse_unnamed, ZORAMEL_ERROR_FORMAT,
     "patch text:1:5: expected the target slot after 'crop'"},
    {"text_parse_include", text_parse_include, ZORAMEL_ERROR_FORMAT,
     "t.zpt:1:9: include is not available here"},
    {"text_load_null_path", text_load_null_path, ZORAMEL_ERROR_ARGUMENT, "path is NULL"},
    {"text_load_missing", text_load_missing, ZORAMEL_ERROR_FILE,
     "no/such/set.zpt: cannot read the file"},
    {"text_get_set_null", text_get_set_null, ZORAMEL_ERROR_ARGUMENT, "patches is NULL"},
    {"text_get_set_null_set", text_get_set_null_set, ZORAMEL_ERROR_ARGUMENT, "set is NULL"},
    {"text_slot_name_zero", text_slot_name_zero, ZORAMEL_ERROR_ARGUMENT, "slot 0 (must be 1..19)"},
    {"text_slot_name_beyond", text_slot_name_beyond, ZORAMEL_ERROR_ARGUMENT, "slot 20"},
    {"write_text_null_length", write_text_null_length, ZORAMEL_ERROR_ARGUMENT, "length is NULL"},
    {"write_text_null_set", write_text_null_set, ZORAMEL_ERROR_ARGUMENT, "set is NULL"},
    {"write_text_small", write_text_small, ZORAMEL_ERROR_ARGUMENT, "a capacity of 4 for a text of"},
    {"write_text_no_kind", write_text_no_kind, ZORAMEL_ERROR_FORMAT,
     "op 0 (code 0x02): no op kind has this code"},
    {"check_null_set", check_null_set, ZORAMEL_ERROR_ARGUMENT, "set is NULL"},
    {"check_long_op", check_long_op, ZORAMEL_ERROR_FORMAT,
     "zoramel_patch_set_check: op 0 (code 0x00): a length of 30870000 samples"},
    {"render_text_null_text", render_text_null_text, ZORAMEL_ERROR_ARGUMENT, "patches is NULL"},
    {"render_text_null_bank", render_text_null_bank, ZORAMEL_ERROR_ARGUMENT, "bank is NULL"},
    {"table_count_null", table_count_null, ZORAMEL_ERROR_ARGUMENT, "patches is NULL"},
    {"table_count_null_count", table_count_null_count, ZORAMEL_ERROR_ARGUMENT, "count is NULL"},
    {"table_entry_beyond", table_entry_beyond, ZORAMEL_ERROR_ARGUMENT, "entry 2 of 2"},
    {"table_entry_negative", table_entry_negative, ZORAMEL_ERROR_ARGUMENT, "entry -1 of 2"},
    {"table_entry_small", table_entry_small, ZORAMEL_ERROR_ARGUMENT, "entry->size is"},
    {"table_entry_null", table_entry_null, ZORAMEL_ERROR_ARGUMENT, "entry is NULL"},
    {"load_text_null_text", load_text_null_text, ZORAMEL_ERROR_ARGUMENT, "patches is NULL"},
    {"load_text_null_bank", load_text_null_bank, ZORAMEL_ERROR_ARGUMENT, "bank is NULL"},
#endif
};
/* clang-format on */

static void run_bad_calls(void) {
    size_t k;
    for (k = 0; k < sizeof BAD_CALLS / sizeof BAD_CALLS[0]; ++k) {
        const struct bad_call *c = &BAD_CALLS[k];
        zoramel_position before, after;
        zoramel_status status;
        module_out = (zoramel_module *)&module_out; /* not NULL: a failure must clear it */
        player_out = (zoramel_player *)&player_out;
        rendered = 12345;
        CHECK(zoramel_player_get_position(player, &before) == ZORAMEL_OK);
        status = c->call();
        if (status != c->status || strstr(zoramel_last_error(), c->message) == NULL) {
            fprintf(stderr, "%s: status %d, message \"%s\"; wanted %d and \"%s\"\n", c->name,
                    (int)status, zoramel_last_error(), (int)c->status, c->message);
            ++failures;
        }
        /* A failed call sets a handle it was given to NULL and renders nothing. */
        CHECK(module_out == NULL || module_out == (zoramel_module *)&module_out);
        CHECK(player_out == NULL || player_out == (zoramel_player *)&player_out);
        CHECK(rendered == 12345);
#if ZORAMEL_VERSION_MINOR >= 1
        CHECK(patch_text_out == NULL);
        CHECK(text_length == 12345);
#endif
        CHECK(zoramel_player_get_position(player, &after) == ZORAMEL_OK);
        CHECK(after.frame == before.frame && after.order == before.order);
    }
}

/* ---- The main paths ------------------------------------------------------------------------ */

static size_t render_all(zoramel_player *p, size_t chunk) {
    int16_t buffer[2 * 1000];
    size_t total = 0, got = 0;
    do {
        CHECK(zoramel_player_render_s16(p, buffer, chunk, &got) == ZORAMEL_OK);
        total += got;
    } while (got == chunk);
    return total;
}

static void check_module_info(void) {
    zoramel_module_info info;
    zoramel_instrument_info instrument;
    zoramel_sample_info sample;
    CHECK(zoramel_module_get_info(module, &info) == ZORAMEL_OK);
    CHECK(strcmp(info.title, "api test") == 0);
    CHECK(strcmp(info.tracker, "zoramel tests") == 0);
    CHECK(info.channels == 2 && info.orders == 2 && info.restart_order == 0);
    CHECK(info.order_list[0] == 0 && info.order_list[1] == 0 && info.patterns == 1);
    CHECK(info.instruments == 1 && info.linear_frequencies == 1);
    CHECK(info.speed == 6 && info.bpm == 125);
    CHECK(zoramel_module_get_instrument(module, 0, &instrument) == ZORAMEL_OK);
    CHECK(strcmp(instrument.name, "tone") == 0 && instrument.samples == 1);
    CHECK(zoramel_module_get_sample(module, 0, 0, &sample) == ZORAMEL_OK);
    CHECK(strcmp(sample.name, "square") == 0 && sample.frames == TONE_LENGTH);
    CHECK(sample.bits == 16 && sample.loop == ZORAMEL_LOOP_FORWARD);
    CHECK(sample.loop_start == 0 && sample.loop_length == TONE_LENGTH);
    CHECK(sample.volume == 64 && sample.panning == 128 && sample.finetune == 0);
}

static void check_once_through(void) {
    zoramel_player *p = NULL;
    zoramel_position at;
    zoramel_length song;
    int16_t buffer[2 * 8];
    float floats[2 * 8];
    size_t got = 0;
    int i;
    CHECK(zoramel_player_create(module, 44100, ZORAMEL_RULES_FT2, &p) == ZORAMEL_OK);
    CHECK(zoramel_player_get_position(p, &at) == ZORAMEL_OK);
    CHECK(at.order == 0 && at.row == 0 && at.frame == 0 && at.ended == 0);
    CHECK(zoramel_player_get_length(p, 0, &song) == ZORAMEL_OK);
    CHECK(song.outcome == ZORAMEL_LENGTH_ENDS && song.frames == SONG_FRAMES);
    /* Row 1 starts at frame ROW_FRAMES: the position is that of the last frame rendered. */
    CHECK(zoramel_player_render_s16(p, NULL, 0, &got) == ZORAMEL_OK && got == 0);
    for (i = 0; i < ROW_FRAMES / 8; ++i) zoramel_player_render_s16(p, buffer, 8, &got);
    zoramel_player_render_s16(p, buffer, ROW_FRAMES % 8, &got);
    CHECK(zoramel_player_get_position(p, &at) == ZORAMEL_OK);
    CHECK(at.row == 0 && at.frame == ROW_FRAMES && at.time_ms == ROW_FRAMES * 1000 / 44100);
    CHECK(zoramel_player_render_s16(p, buffer, 1, &got) == ZORAMEL_OK && got == 1);
    CHECK(zoramel_player_get_position(p, &at) == ZORAMEL_OK && at.row == 1);
    /* The rest ends exactly at the song's end, then nothing more comes. */
    CHECK(render_all(p, 1000) == SONG_FRAMES - ROW_FRAMES - 1);
    CHECK(zoramel_player_get_position(p, &at) == ZORAMEL_OK);
    CHECK(at.ended == 1 && at.frame == SONG_FRAMES && at.order == 1 && at.row == 3);
    CHECK(zoramel_player_render_float(p, floats, 8, &got) == ZORAMEL_OK && got == 0);
    /* Looping on after the end plays the next pass. */
    CHECK(zoramel_player_set_loop(p, 1) == ZORAMEL_OK);
    CHECK(zoramel_player_render_s16(p, buffer, 8, &got) == ZORAMEL_OK && got == 8);
    CHECK(zoramel_player_get_position(p, &at) == ZORAMEL_OK);
    CHECK(at.ended == 0 && at.loops == 1 && at.order == 0 && at.row == 0);
    /* A seek to order 1 plays from where that order starts to the end of the order list. */
    CHECK(zoramel_player_set_loop(p, 0) == ZORAMEL_OK);
    CHECK(zoramel_player_seek_order(p, 1) == ZORAMEL_OK);
    CHECK(zoramel_player_get_position(p, &at) == ZORAMEL_OK);
    CHECK(at.order == 1 && at.row == 0 && at.frame == SONG_FRAMES / 2 && at.loops == 0);
    CHECK(render_all(p, 999) == SONG_FRAMES / 2);
    zoramel_player_free(p);
}

static void check_rate_and_formats(void) {
    zoramel_player *p = NULL, *q = NULL;
    zoramel_length song;
    int16_t s16[2 * 500];
    float f32[2 * 500];
    size_t got = 0;
    int i, same = 1, audible = 0;
    /* At 48000 Hz a tick of 125 BPM lasts 960 frames. */
    CHECK(zoramel_player_create(module, 48000, ZORAMEL_RULES_DEMO, &p) == ZORAMEL_OK);
    CHECK(zoramel_player_get_length(p, 0, &song) == ZORAMEL_OK);
    CHECK(song.outcome == ZORAMEL_LENGTH_ENDS && song.frames == 2 * 4 * 6 * 960);
    CHECK(render_all(p, 1000) == 2 * 4 * 6 * 960);
    zoramel_player_free(p);
    /* The floats are the 16-bit values before rounding, over 32768; the volume scales both. */
    CHECK(zoramel_player_create(module, 44100, ZORAMEL_RULES_DEMO, &p) == ZORAMEL_OK);
    CHECK(zoramel_player_create(module, 44100, ZORAMEL_RULES_DEMO, &q) == ZORAMEL_OK);
    CHECK(zoramel_player_set_volume(p, 0.5f) == ZORAMEL_OK);
    CHECK(zoramel_player_set_volume(q, 0.5f) == ZORAMEL_OK);
    CHECK(zoramel_player_render_s16(p, s16, 500, &got) == ZORAMEL_OK && got == 500);
    CHECK(zoramel_player_render_float(q, f32, 500, &got) == ZORAMEL_OK && got == 500);
    for (i = 0; i < 2 * 500; ++i) {
        if ((long)s16[i] != lrintf(f32[i] * 32768.0f)) same = 0;
        if (s16[i] != 0) audible = 1;
    }
    CHECK(same && audible);
    zoramel_player_free(p);
    zoramel_player_free(q);
}

#if ZORAMEL_VERSION_MINOR >= 1
/* The format from a file's first bytes; the order list, the pattern's rows and its cells; a
 * struct that a newer caller made longer keeps what lies beyond the library's part. */
static void check_probe_and_patterns(void) {
    struct longer_cell {
        zoramel_cell cell;
        int later_field;
    } longer;
    int format = -1, pattern = -1, rows = 0;
    CHECK(zoramel_probe(module_bytes, module_size, &format) == ZORAMEL_OK);
    CHECK(format == ZORAMEL_FORMAT_XM);
    CHECK(zoramel_module_get_format(module, &format) == ZORAMEL_OK && format == ZORAMEL_FORMAT_XM);
    CHECK(zoramel_module_get_format(NULL, &format) == ZORAMEL_ERROR_ARGUMENT);
    CHECK(zoramel_probe(module_bytes, 16, &format) == ZORAMEL_OK);
    CHECK(format == ZORAMEL_FORMAT_UNKNOWN);
    CHECK(zoramel_probe("MThd", 4, &format) == ZORAMEL_OK && format == ZORAMEL_FORMAT_UNKNOWN);
    CHECK(zoramel_probe(NULL, 0, &format) == ZORAMEL_OK && format == ZORAMEL_FORMAT_UNKNOWN);
    CHECK(zoramel_probe_file("api/library_api_test.c", &format) == ZORAMEL_OK);
    CHECK(format == ZORAMEL_FORMAT_UNKNOWN);
    CHECK(zoramel_module_get_order_pattern(module, 1, &pattern) == ZORAMEL_OK && pattern == 0);
    CHECK(zoramel_module_get_pattern_rows(module, 0, &rows) == ZORAMEL_OK && rows == 4);
    memset(&longer, 0x5A, sizeof longer);
    longer.cell.size = sizeof longer.cell;
    CHECK(zoramel_module_get_cell(module, 0, 0, 0, &longer.cell) == ZORAMEL_OK);
    CHECK(longer.cell.size == sizeof longer.cell && longer.cell.note == 49);
    CHECK(longer.cell.instrument == 1 && longer.cell.volume == 0 && longer.cell.effect == 0);
    CHECK(longer.cell.parameter == 0);
    longer.cell.size = sizeof longer;
    CHECK(zoramel_module_get_cell(module, 0, 0, 1, &longer.cell) == ZORAMEL_OK);
    CHECK(longer.cell.size == sizeof longer && longer.cell.note == 0);
    CHECK(longer.later_field == 0x5A5A5A5A);
}

/* Planar values are the interleaved ones; mono is their mean, rounded once. */
static void check_layouts(void) {
    enum { N = 700 };
    static int16_t both16[2 * N], left16[N], right16[N], mono16[N];
    static float both32[2 * N], left32[N], right32[N], mono32[N];
    zoramel_player *p[6];
    size_t got[6];
    int i, k, planar_same = 1, mono_same = 1, audible = 0;
    for (k = 0; k < 6; ++k) {
        CHECK(zoramel_player_create(module, 44100, ZORAMEL_RULES_FT2, &p[k]) == ZORAMEL_OK);
        CHECK(zoramel_player_set_volume(p[k], 1.5f) == ZORAMEL_OK);
    }
    CHECK(zoramel_player_render_s16(p[0], both16, N, &got[0]) == ZORAMEL_OK);
    CHECK(zoramel_player_render_planar_s16(p[1], left16, right16, N, &got[1]) == ZORAMEL_OK);
    CHECK(zoramel_player_render_mono_s16(p[2], mono16, N, &got[2]) == ZORAMEL_OK);
    CHECK(zoramel_player_render_float(p[3], both32, N, &got[3]) == ZORAMEL_OK);
    CHECK(zoramel_player_render_planar_float(p[4], left32, right32, N, &got[4]) == ZORAMEL_OK);
    CHECK(zoramel_player_render_mono_float(p[5], mono32, N, &got[5]) == ZORAMEL_OK);
    for (k = 0; k < 6; ++k) CHECK(got[k] == N);
    for (i = 0; i < N; ++i) {
        float mean = (both32[2 * i] + both32[2 * i + 1]) * 0.5f;
        if (left16[i] != both16[2 * i] || right16[i] != both16[2 * i + 1]) planar_same = 0;
        if (left32[i] != both32[2 * i] || right32[i] != both32[2 * i + 1]) planar_same = 0;
        if (mono32[i] != mean || (long)mono16[i] != lrintf(mean * 32768.0f)) mono_same = 0;
        if (mono16[i] != 0) audible = 1;
    }
    CHECK(planar_same && mono_same && audible);
    /* The song ends at its last frame in the other layouts too. */
    {
        size_t planar = N, mono = N, n = 0;
        do {
            CHECK(zoramel_player_render_planar_s16(p[1], left16, right16, 333, &n) == ZORAMEL_OK);
            planar += n;
        } while (n == 333);
        do {
            CHECK(zoramel_player_render_mono_float(p[5], mono32, 333, &n) == ZORAMEL_OK);
            mono += n;
        } while (n == 333);
        CHECK(planar == SONG_FRAMES && mono == SONG_FRAMES);
    }
    for (k = 0; k < 6; ++k) zoramel_player_free(p[k]);
}
#endif

static void check_module_outlives_its_free(void) {
    /* The caller's module goes before its player: the player keeps it. */
    zoramel_module *m = NULL;
    zoramel_player *p = NULL;
    CHECK(zoramel_module_load_memory(module_bytes, module_size, "kept", &m) == ZORAMEL_OK);
    CHECK(zoramel_player_create(m, 22050, ZORAMEL_RULES_FT2, &p) == ZORAMEL_OK);
    zoramel_module_free(m);
    CHECK(render_all(p, 1000) == 2 * 4 * 6 * 441);
    zoramel_player_free(p);
}

#if ZORAMEL_VERSION_MINOR >= 1
static void check_stream_load(void) {
    /* Through the caller's stream, the module that the bytes give: the same info and frames. */
    zoramel_module *m = NULL;
    zoramel_player *p = NULL, *q = NULL;
    zoramel_module_info info;
    int16_t a[2 * 500], b[2 * 500];
    size_t got = 0;
    CHECK(zoramel_module_load_callbacks(stream_over(NULL, (int64_t)module_size, -1, 0), "streamed",
                                        &m) == ZORAMEL_OK);
    CHECK(stream_state.calls > 0);
    if (m == NULL) return;
    CHECK(zoramel_module_get_info(m, &info) == ZORAMEL_OK && strcmp(info.title, "api test") == 0);
    CHECK(zoramel_player_create(m, 44100, ZORAMEL_RULES_FT2, &p) == ZORAMEL_OK);
    CHECK(zoramel_player_create(module, 44100, ZORAMEL_RULES_FT2, &q) == ZORAMEL_OK);
    CHECK(zoramel_player_render_s16(p, a, 500, &got) == ZORAMEL_OK && got == 500);
    CHECK(zoramel_player_render_s16(q, b, 500, &got) == ZORAMEL_OK && got == 500);
    CHECK(memcmp(a, b, sizeof a) == 0);
    zoramel_player_free(p);
    zoramel_player_free(q);
    zoramel_module_free(m);
}
#endif

static void check_bank(void) {
    /* One shaped sine (code 0x81) of 0.01 s at note 57 into slot 3. */
    static const uint8_t ops[] = {0x81};
    static const uint8_t slots[] = {3};
    static const float floats[] = {0.01f, 0.5f, 0.5f, 0.8f};
    static const uint8_t bytes[] = {57};
    zoramel_patch_set set;
    const double *samples = NULL;
    size_t count = 99;
    int instruments_slot[] = {3};
    zoramel_module *m = NULL;
    zoramel_sample_info sample;
    memset(&set, 0, sizeof set);
    set.op_count = 1, set.ops = ops, set.slots = slots;
    set.floats = floats, set.float_count = 4, set.bytes = bytes, set.byte_count = 1;
    CHECK(zoramel_bank_get_slot(bank, 3, &samples, &count) == ZORAMEL_OK);
    CHECK(samples == NULL && count == 0);
    CHECK(zoramel_bank_render_patch_set(bank, &set) == ZORAMEL_OK);
    CHECK(zoramel_bank_get_slot(bank, 3, &samples, &count) == ZORAMEL_OK);
    CHECK(samples != NULL && count == (size_t)((double)0.01f * 44100)); /* trunc: 440 */
    CHECK(zoramel_module_load_memory_with_bank(module_bytes, module_size, "banked", bank,
                                               instruments_slot, 1, &m) == ZORAMEL_OK);
    CHECK(zoramel_module_get_sample(m, 0, 0, &sample) == ZORAMEL_OK && sample.frames == 100);
    zoramel_module_free(m);
}

#if ZORAMEL_VERSION_MINOR >= 1
/* The text's instrument table, and the module loaded by it: its first instrument's sample from
 * slot 3 as zoramel_module_load_memory_with_bank puts it there, so both render the same. */
static void check_instrument_table(const zoramel_bank *from_text) {
    zoramel_instrument_slot entry;
    int count = -1, by_bank[] = {3};
    zoramel_module *by_text = NULL, *banked = NULL;
    zoramel_player *a = NULL, *b = NULL;
    float frames_a[2 * 512], frames_b[2 * 512];
    size_t got_a = 0, got_b = 0, differing = 0;
    CHECK(zoramel_patch_text_get_instrument_count(patch_text, &count) == ZORAMEL_OK && count == 2);
    memset(&entry, 0, sizeof entry);
    entry.size = sizeof entry;
    CHECK(zoramel_patch_text_get_instrument(patch_text, 0, &entry) == ZORAMEL_OK);
    CHECK(entry.size == sizeof entry && entry.instrument == 0 && entry.sample == 0 &&
          entry.slot == 3);
    CHECK(zoramel_patch_text_get_instrument(patch_text, 1, &entry) == ZORAMEL_OK);
    CHECK(entry.instrument == 1 && entry.sample == -1 && entry.slot == 3);

    CHECK(zoramel_module_load_memory_with_patch_text(
              module_bytes, module_size, "by text", from_text, patch_text, &by_text) == ZORAMEL_OK);
    CHECK(zoramel_module_load_memory_with_bank(module_bytes, module_size, "banked", from_text,
                                               by_bank, 1, &banked) == ZORAMEL_OK);
    if (by_text == NULL || banked == NULL) return;
    CHECK(zoramel_player_create(by_text, 44100, ZORAMEL_RULES_FT2, &a) == ZORAMEL_OK);
    CHECK(zoramel_player_create(banked, 44100, ZORAMEL_RULES_FT2, &b) == ZORAMEL_OK);
    if (a != NULL && b != NULL) {
        float peak = 0;
        size_t k;
        do {
            CHECK(zoramel_player_render_float(a, frames_a, 512, &got_a) == ZORAMEL_OK);
            CHECK(zoramel_player_render_float(b, frames_b, 512, &got_b) == ZORAMEL_OK);
            CHECK(got_a == got_b);
            for (k = 0; k < 2 * got_a && k < 2 * got_b; ++k) {
                differing += frames_a[k] != frames_b[k];
                if (frames_a[k] > peak) peak = frames_a[k];
            }
        } while (got_a == 512 && got_b == 512);
        CHECK(differing == 0 && peak > 0);
    }
    zoramel_player_free(a);
    zoramel_player_free(b);
    zoramel_module_free(by_text);
    zoramel_module_free(banked);
}

/* The set of check_bank as text: read, its streams, its slot names, written back, and rendered
 * into a bank of its own, sample for sample as the binary set renders. */
static void check_patch_text(void) {
    static const uint8_t ops[] = {0x81};
    static const uint8_t slots[] = {3};
    static const float floats[] = {0.01f, 0.5f, 0.5f, 0.8f};
    static const uint8_t bytes[] = {57};
    const char *names[ZORAMEL_BANK_SLOTS] = {NULL};
    zoramel_patch_set set;
    zoramel_patch_text *again = NULL;
    zoramel_bank *from_text = NULL, *from_set = NULL;
    const double *a = NULL, *b = NULL;
    size_t a_length = 0, b_length = 0, length = 0;
    char written[512];
    CHECK(zoramel_patch_text_get_set(patch_text, &set) == ZORAMEL_OK);
    CHECK(set.op_count == 1 && set.ops[0] == ops[0] && set.slots[0] == slots[0]);
    CHECK(set.float_count == 4 && memcmp(set.floats, floats, sizeof floats) == 0);
    CHECK(set.byte_count == 1 && set.bytes[0] == bytes[0] && set.int_count == 0);
    CHECK(zoramel_patch_text_get_slot_name(patch_text, 3, &name_out) == ZORAMEL_OK);
    CHECK(name_out != NULL && strcmp(name_out, "bell") == 0);
    CHECK(zoramel_patch_text_get_slot_name(patch_text, 4, &name_out) == ZORAMEL_OK);
    CHECK(name_out == NULL);
    CHECK(zoramel_patch_set_check(NULL, &set) == ZORAMEL_OK);

    names[3] = "bell";
    CHECK(zoramel_patch_set_write_text(&set, names, NULL, 0, &length) == ZORAMEL_OK);
    CHECK(length > 0 && length < sizeof written);
    CHECK(zoramel_patch_set_write_text(&set, names, written, length + 1, &length) == ZORAMEL_OK);
    CHECK(written[length] == '\0' && strlen(written) == length);
    CHECK(strstr(written, "shaped_sine bell duration=0.01 skew=0.5 shape=0.5 level=0.8 note=57") !=
          NULL);
    CHECK(zoramel_patch_text_parse(written, length, "again", &again) == ZORAMEL_OK);
    zoramel_patch_text_free(again);

    CHECK(zoramel_bank_create(&from_text) == ZORAMEL_OK);
    CHECK(zoramel_bank_create(&from_set) == ZORAMEL_OK);
    CHECK(zoramel_bank_render_patch_text(from_text, patch_text, NULL, NULL) == ZORAMEL_OK);
    memset(&set, 0, sizeof set);
    set.op_count = 1, set.ops = ops, set.slots = slots;
    set.floats = floats, set.float_count = 4, set.bytes = bytes, set.byte_count = 1;
    CHECK(zoramel_bank_render_patch_set(from_set, &set) == ZORAMEL_OK);
    CHECK(zoramel_bank_get_slot(from_text, 3, &a, &a_length) == ZORAMEL_OK);
    CHECK(zoramel_bank_get_slot(from_set, 3, &b, &b_length) == ZORAMEL_OK);
    CHECK(a != NULL && b != NULL && a_length == 440 && a_length == b_length &&
          memcmp(a, b, a_length * sizeof *a) == 0);
    check_instrument_table(from_text);
    zoramel_bank_free(from_text);
    zoramel_bank_free(from_set);
    zoramel_patch_text_free(NULL);
}
#endif

int main(void) {
    int major = -1, minor = -1, patch = -1;
    build_module();
    /* The library linked may be newer than the header the program was built with, of the same
     * major version. */
    CHECK(sscanf(zoramel_version(), "%d.%d.%d", &major, &minor, &patch) == 3);
    CHECK(major == ZORAMEL_VERSION_MAJOR);
    CHECK(minor > ZORAMEL_VERSION_MINOR ||
          (minor == ZORAMEL_VERSION_MINOR && patch >= ZORAMEL_VERSION_PATCH));
    CHECK(strcmp(zoramel_last_error(), "") == 0);
    CHECK(zoramel_module_load_memory(module_bytes, module_size, "api test", &module) == ZORAMEL_OK);
    CHECK(zoramel_module_load_memory("bad", 3, "bad", &unloaded) == ZORAMEL_ERROR_FORMAT);
    CHECK(unloaded == NULL);
    CHECK(zoramel_player_create(module, 44100, ZORAMEL_RULES_FT2, &player) == ZORAMEL_OK);
    CHECK(zoramel_bank_create(&bank) == ZORAMEL_OK);
    if (module == NULL || player == NULL || bank == NULL) return 1;
#if ZORAMEL_VERSION_MINOR >= 1
    {
        static const char bell[] =
            "# a bell\nslot bell 3\n"
            "shaped_sine bell duration=0.01 skew=0.5 shape=0.5 "
            "level=0.8 note=57\n"
            "instrument 01 sample 1 bell\ninstrument 02 3\n";
        CHECK(zoramel_patch_text_parse(bell, sizeof bell - 1, "bell.zpt", &patch_text) ==
              ZORAMEL_OK);
        if (patch_text == NULL) return 1;
    }
#endif
    run_bad_calls();
    check_module_info();
    check_once_through();
    check_rate_and_formats();
    check_module_outlives_its_free();
#if ZORAMEL_VERSION_MINOR >= 1
    check_probe_and_patterns();
    check_layouts();
    check_stream_load();
#endif
    check_bank();
#if ZORAMEL_VERSION_MINOR >= 1
    check_patch_text();
    zoramel_patch_text_free(patch_text);
#endif
    zoramel_player_free(player);
    zoramel_module_free(module);
    zoramel_bank_free(bank);
    zoramel_module_free(NULL), zoramel_player_free(NULL), zoramel_bank_free(NULL);
    if (failures == 0)
        printf("library API: %d bad calls refused, main paths as described\n",
               (int)(sizeof BAD_CALLS / sizeof BAD_CALLS[0]));
    return failures == 0 ? 0 : 1;
}
