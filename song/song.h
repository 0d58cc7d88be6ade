// SPDX-License-Identifier: MIT
// The loaded module: patterns of note cells, instruments with envelopes, and 16-bit samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint8_t KEY_OFF = 255;
inline constexpr int MAX_CHANNELS = 32;  // the most a song may have: the player has 32 channels
inline constexpr int ORDER_TABLE_SIZE = 256;
inline constexpr int MAX_SAMPLES_PER_INSTRUMENT = 16;
inline constexpr int ENVELOPE_POINTS = 20;  // room per envelope; the file fills the first 12
inline constexpr int SAMPLE_PADDING = 8;    // zero entries after every sample's end

enum LoopMode : uint8_t { LOOP_NONE = 1, LOOP_FORWARD = 2, LOOP_PINGPONG = 4 };

// The file format a module was read from: it names the module in the information and chooses the
// rule set it plays by unless the caller chooses one. The player never reads it.
enum class ModuleFormat : uint8_t { xm, mod, s3m };

// Effect numbers of a cell's effect column: the XM letters 0-9 and A-Z (0x00..0x23) mean what
// they mean in XM, for every format; the numbers after them stand for effects of other formats
// that XM has no letter for (the XM reader drops an effect byte beyond Z).
enum CellEffect : uint8_t {
    CELL_EFFECT_SET_SPEED = 0x24,  // ticks per row xx; 0 does nothing (a tempo never)
    CELL_EFFECT_SET_TEMPO = 0x25,  // BPM xx from 0x20 (below: nothing)
    // Volume slide with fine forms in its parameter, read after the effect memory: x0 up by x and
    // 0y down by y on later ticks, xF up by x and Fy down by y on the first tick only.
    CELL_EFFECT_VOLUME_SLIDE_FINE = 0x26,
    // Portamento down / up with fine forms: Fx by x * 4 and Ex by x once on the first tick,
    // otherwise xx * 4 on each later tick (the parameter after the effect memory).
    CELL_EFFECT_PORTA_DOWN_FINE = 0x27,
    CELL_EFFECT_PORTA_UP_FINE = 0x28,
    // An arpeggio with a parameter of 00 that plays the effect memory's instead (Scream Tracker
    // 3's J00, its shared memory; under rules without one: nothing, as XM's 000).
    CELL_EFFECT_ARPEGGIO_RECALL = 0x29,
};

// The pan of a sample that brings none (MOD, S3M): a note start leaves the channel's pan.
inline constexpr int32_t NO_SAMPLE_PAN = -1;

// One cell of a pattern row, as read from the file.
struct NoteCell {
    uint8_t note;        // 0 none, 1..96 a note, KEY_OFF (file value 97); others kept as read
    uint8_t instrument;  // 0 none, 1..128; file values above 128 become 0
    uint8_t volume;      // volume-column byte (VolumeCommand)
    uint8_t effect;      // CellEffect numbering: XM's 0..35, other formats' after them
    uint8_t parameter;   // effect parameter
};

// The volume column's byte: 0 is empty; VOLUME_SET_FIRST..VOLUME_SET_LAST set the volume to
// byte - VOLUME_SET_FIRST (0..64); from 0x60 on the high nibble names a command and the low nibble
// is its parameter x. The bytes between do nothing.
inline constexpr uint8_t VOLUME_SET_FIRST = 0x10;
inline constexpr uint8_t VOLUME_SET_LAST = 0x50;
enum VolumeCommand : uint8_t {
    VOLUME_SLIDE_DOWN = 0x6,       // 6x: volume slide down by x
    VOLUME_SLIDE_UP = 0x7,         // 7x: volume slide up by x
    VOLUME_FINE_DOWN = 0x8,        // 8x: fine volume slide down by x
    VOLUME_FINE_UP = 0x9,          // 9x: fine volume slide up by x
    VOLUME_VIBRATO_SPEED = 0xA,    // Ax: the vibrato's speed
    VOLUME_VIBRATO = 0xB,          // Bx: vibrato of depth x
    VOLUME_SET_PAN = 0xC,          // Cx: pan x * 16
    VOLUME_PAN_SLIDE_LEFT = 0xD,   // Dx: pan slide left by x
    VOLUME_PAN_SLIDE_RIGHT = 0xE,  // Ex: pan slide right by x
    VOLUME_TONE_PORTA = 0xF,       // Fx: tone portamento at speed x * 16
};
inline constexpr int VOLUME_FIRST_COMMAND = VOLUME_SLIDE_DOWN;
inline constexpr bool is_set_volume_byte(uint8_t byte) {
    return byte >= VOLUME_SET_FIRST && byte <= VOLUME_SET_LAST;
}
// The command of a byte from 0x60 on (below it, a number under VOLUME_FIRST_COMMAND).
inline constexpr int volume_command(uint8_t byte) { return byte >> 4; }
inline constexpr int volume_parameter(uint8_t byte) { return byte & 0x0F; }

struct Pattern {
    int32_t row_count = 0;
    std::vector<NoteCell> cells;  // row_count * channel_count, row-major
};

// 16-bit signed PCM with SAMPLE_PADDING zero entries after `length` and, for looped samples, a
// guard entry at loop_start + loop_length (see the loader).
// clang-format off
struct Sample {
    std::vector<int16_t> data;  // length + SAMPLE_PADDING entries; empty when length is 0
    uint32_t length = 0;        // in samples
    uint32_t loop_start = 0;    // in samples
    uint32_t loop_length = 0;   // in samples; equals length for a sample without loop
    uint8_t volume = 0;         // 0..64 (the loader limits a larger one to 64)
    int8_t finetune = 0;
    int32_t panning = 0;        // 0..255, or NO_SAMPLE_PAN
    uint8_t bits = 0;           // stored width: 16 for every loaded sample
    uint8_t file_bits = 0;      // the width the module file gave it: 8 or 16
    uint8_t loop_mode = 0;      // LoopMode; 0 (empty_sample) also means no loop
    int8_t relative_note = 0;
    char name[23] = {};         // for the writer; 22 characters and a terminator
};

struct EnvelopePoint {
    uint16_t x;  // tick
    uint16_t y;  // value: 0..64 (panning: 32 is the centre)
};

struct Instrument {
    int32_t sample_count = 0;  // 0..16
    // The first sample_count entries; the others are null (the player plays empty_sample there).
    std::unique_ptr<Sample> samples[MAX_SAMPLES_PER_INSTRUMENT];
    uint8_t sample_map[96] = {};                   // sample number per note 1..96
    EnvelopePoint volume_envelope[ENVELOPE_POINTS] = {};
    EnvelopePoint panning_envelope[ENVELOPE_POINTS] = {};
    uint8_t volume_point_count = 0;
    uint8_t panning_point_count = 0;
    uint8_t volume_sustain_point = 0;
    uint8_t volume_loop_start = 0;
    uint8_t volume_loop_end = 0;
    uint8_t panning_sustain_point = 0;
    uint8_t panning_loop_start = 0;
    uint8_t panning_loop_end = 0;
    uint8_t volume_envelope_type = 0;   // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t panning_envelope_type = 0;
    uint8_t vibrato_type = 0;
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_rate = 0;
    uint16_t fadeout = 0;  // the file's value doubled
    char name[23] = {};    // for the writer
};

// The sample hook of the loader: writes byte_count bytes of plain (not delta-coded) PCM in the
// stored width into a zero-filled destination. `context` is passed through from load_song.
using SampleFillCallback = void (*)(void* context, uint8_t* destination, int32_t byte_count,
                                    int bits, int instrument_index, int sample_index);

// The module as loaded. Playing never changes it: the player keeps its position and state in a
// PlayerState of its own.
struct Song {
    std::vector<Pattern> patterns;        // pattern_count records
    std::vector<Instrument> instruments;  // instrument_count records
    int16_t song_length = 0;        // order entries played
    int16_t restart_position = 0;   // order index after the last entry
    int16_t channel_count = 0;      // channels per row
    int32_t used_pattern_count = 0; // 1 + highest pattern in the played orders
    int32_t pattern_count = 0;      // max(file's pattern count, used_pattern_count)
    int16_t instrument_count = 0;
    uint16_t flags = 0;             // bit 0: linear frequency table
    int16_t default_speed = 0;      // ticks per row at start
    int16_t default_bpm = 0;
    uint8_t orders[ORDER_TABLE_SIZE] = {};
    uint8_t initial_global_volume = 0;  // 0..64: 64 for XM and MOD, the header's for S3M
    char name[21] = {};  // module name, for display and the writer
    char tracker[21] = {};  // the tracker that wrote the module, as its header names it
    ModuleFormat format = ModuleFormat::xm;
    // The pan each channel starts with, 0..255 (128 centre). In XM every note's sample brings
    // its own pan; in MOD and S3M the channel keeps this one until an effect moves it.
    uint8_t channel_pan[MAX_CHANNELS] = {};
    // Periods stay within the Amiga's three octaves (ProTracker's 113..856, in the player's
    // units four times those), as ProTracker does always and Scream Tracker 3 on its flag.
    bool amiga_period_limits = false;
    // Volume slides act on the first tick of a row too (Scream Tracker 3.0's fast slides).
    bool fast_volume_slides = false;
    // Ticks come at the Amiga's vertical blank, 50 a second, and every Fxx sets the speed (the
    // 15-sample Soundtracker modules, which have no tempo command); the loader stores such an
    // Fxx as CELL_EFFECT_SET_SPEED.
    bool vblank_timing = false;
};
// clang-format on

inline constexpr uint16_t SONG_FLAG_LINEAR = 0x0001;

// A single shared all-zero sample that stands in for missing ones.
extern const Sample empty_sample;
