// SPDX-License-Identifier: MIT
// The MOD reader: ProTracker's 31-sample form with its tag at 1080 (M.K. and the tags of other
// trackers for 1 to 32 channels) and the older, tagless 15-sample form. Every field is bounded as
// in the XM reader: a file that ends early reads as zeros from there (its patterns end empty, a
// sample it ends inside is cut to the bytes it holds), a loop past a sample's end is cut there,
// volumes are limited to 64, and what cannot be played (more than 32 channels) is refused with
// one line saying what is wrong.
#include "song/mod_loader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int MOD_NAME_LENGTH = 20;
constexpr int MOD_SAMPLE_HEADER_BYTES = 30;
constexpr int MOD_SAMPLE_NAME_LENGTH = 22;
constexpr int MOD_CELL_BYTES = 4;
constexpr int MOD_MAX_VOLUME = 64;
constexpr uint8_t MOD_EFFECT_SPEED = 0x0F;  // Fxx: speed below 32, else tempo (or vblank: speed)
// A loop of one word or none is ProTracker's "no loop".
constexpr uint32_t MOD_SHORTEST_LOOP = 2;  // bytes
// ProTracker's finetune counts in eighths of a semitone; the model's in 128ths.
constexpr int MOD_FINETUNE_SCALE = 16;
// The channels' pans, LRRL: half of the Amiga's hard left and right (64 and 192 of 0..255), so
// that the four channels stay apart without the hard split that tires on headphones; a stereo
// separation setting on the output can widen or narrow it further.
constexpr uint8_t MOD_PAN_LEFT = 64;
constexpr uint8_t MOD_PAN_RIGHT = 192;

// ProTracker's periods at finetune 0 for its three octaves, C-1 (856) to B-3 (113).
constexpr uint16_t PROTRACKER_PERIODS[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // C-1..B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // C-2..B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // C-3..B-3
};
// The model's note (1-based) of ProTracker's C-1: its period 856 is the model's Amiga period
// 3424 (four times finer), C-3 in XM's count.
constexpr int MOD_FIRST_NOTE = 37;

struct ModLayout {
    int sample_count = 31;
    int channels = 4;
    int64_t header_bytes = 1084;  // where the patterns start
    int64_t song_length_offset = 950;
    bool split_patterns = false;  // FLT8: each pattern stored as two of four channels
    bool vblank = false;          // Soundtracker's 15-sample form: every Fxx sets the speed
};

// Soundtracker's header byte after the song length (where ProTracker keeps its restart byte)
// is the song's tempo: 120 (or 0) is the Amiga's 50 Hz vertical blank, 125 BPM; another value
// x sets the CIA timer to (240 - x) * 122 ticks of its 709379 Hz clock, which as BPM is
// 709379 / ((240 - x) * 122) * 125 / 50 (in whole steps, as the trackers' tables have it).
constexpr int SOUNDTRACKER_VBLANK_TEMPO = 120;
constexpr int SOUNDTRACKER_TEMPO_LIMIT = 240;
constexpr int CIA_CLOCK_HZ = 709379;
constexpr int CIA_TEMPO_UNIT = 122;
constexpr int VBLANK_BPM = 125;
constexpr int VBLANK_HZ = 50;

int soundtracker_bpm(uint8_t tempo) {
    if (tempo == 0 || tempo == SOUNDTRACKER_VBLANK_TEMPO || tempo >= SOUNDTRACKER_TEMPO_LIMIT) {
        return VBLANK_BPM;
    }
    const int ticks_per_second =
        CIA_CLOCK_HZ / ((SOUNDTRACKER_TEMPO_LIMIT - tempo) * CIA_TEMPO_UNIT);
    return ticks_per_second * VBLANK_BPM / VBLANK_HZ;  // 60 BPM at the least (x = 1)
}

// The note of a stored period: the nearest of ProTracker's three octaves, extended by an octave
// on either side (the periods of trackers that reach them); 0 for none.
uint8_t period_to_note(uint16_t period) {
    if (period == 0) return 0;
    int best = 0;
    uint32_t best_distance = UINT32_MAX;
    for (int octave = -1; octave <= 1; ++octave) {
        for (int k = 0; k < 36; ++k) {
            if (octave != 0 && (k < 24) == (octave > 0)) continue;  // the outer octaves only
            uint32_t p = PROTRACKER_PERIODS[k];
            int index = k;
            if (octave < 0) {
                p *= 2;
                index -= 12;
            } else if (octave > 0) {
                p /= 2;
                index += 12;
            }
            const uint32_t distance = p > period ? p - period : period - p;
            if (distance < best_distance) {
                best_distance = distance;
                best = index;
            }
        }
    }
    return static_cast<uint8_t>(MOD_FIRST_NOTE + best);
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

void read_sample_header(const uint8_t* h, Sample& sample, uint32_t& region) {
    std::memcpy(sample.name, h, MOD_SAMPLE_NAME_LENGTH);
    sample.name[MOD_SAMPLE_NAME_LENGTH] = '\0';
    region = uint32_t{read_u16_big_endian(h + 22)} * 2;
    const int nibble = h[24] & 0x0F;
    sample.finetune = static_cast<int8_t>((nibble < 8 ? nibble : nibble - 16) * MOD_FINETUNE_SCALE);
    sample.volume = std::min<uint8_t>(h[25], MOD_MAX_VOLUME);
    uint32_t loop_start = uint32_t{read_u16_big_endian(h + 26)} * 2;
    const uint32_t loop_length = uint32_t{read_u16_big_endian(h + 28)} * 2;
    // Some early trackers stored the loop start in bytes: a loop that only fits that way is read
    // so.
    if (loop_start + loop_length > region && loop_start / 2 + loop_length <= region) {
        loop_start /= 2;
    }
    sample.length = region;
    sample.panning = NO_SAMPLE_PAN;
    sample.bits = 8;
    sample.file_bits = 8;
    sample.relative_note = 0;
    if (loop_length > MOD_SHORTEST_LOOP) {
        sample.loop_mode = LOOP_FORWARD;
        sample.loop_start = loop_start;
        sample.loop_length = loop_length;
    } else {
        sample.loop_mode = LOOP_NONE;
        sample.loop_start = 0;
        sample.loop_length = region;
    }
    limit_loop(sample);
}

NoteCell read_cell(const uint8_t* b, bool vblank) {
    NoteCell cell{};
    cell.note = period_to_note(static_cast<uint16_t>(((b[0] & 0x0F) << 8) | b[1]));
    cell.instrument = static_cast<uint8_t>((b[0] & 0xF0) | (b[2] >> 4));
    cell.effect = b[2] & 0x0F;
    cell.parameter = b[3];
    if (vblank && cell.effect == MOD_EFFECT_SPEED) cell.effect = CELL_EFFECT_SET_SPEED;
    return cell;
}

bool read_patterns(ModuleReader& in, Song& song, const ModLayout& layout, int stored_patterns) {
    const int channels = song.channel_count;
    const int stored_channels = layout.split_patterns ? channels / 2 : channels;
    song.pattern_count = layout.split_patterns ? (stored_patterns + 1) / 2 : stored_patterns;
    song.patterns.resize(static_cast<size_t>(song.pattern_count));
    std::vector<uint8_t> bytes(static_cast<size_t>(MOD_ROWS) * stored_channels * MOD_CELL_BYTES);
    for (int p = 0; p < song.pattern_count; ++p) {
        Pattern& pattern = song.patterns[p];
        const int64_t cells = int64_t{MOD_ROWS} * channels;
        if (!in.reserve(cells * static_cast<int64_t>(sizeof(NoteCell)),
                        "pattern " + std::to_string(p))) {
            return false;
        }
        pattern.row_count = MOD_ROWS;
        pattern.cells.assign(static_cast<size_t>(cells), NoteCell{});
        const int parts = layout.split_patterns ? 2 : 1;
        for (int part = 0; part < parts; ++part) {
            in.read(bytes.data(), static_cast<int64_t>(bytes.size()));
            for (int row = 0; row < MOD_ROWS; ++row) {
                for (int c = 0; c < stored_channels; ++c) {
                    const uint8_t* b =
                        bytes.data() + (static_cast<size_t>(row) * stored_channels + c) * 4;
                    pattern
                        .cells[static_cast<size_t>(row) * channels + part * stored_channels + c] =
                        read_cell(b, layout.vblank);
                }
            }
        }
    }
    song.used_pattern_count = song.pattern_count;
    return true;
}

}  // namespace

int mod_tag_channels(const uint8_t tag[4]) {
    auto is = [&](const char* text) { return std::memcmp(tag, text, 4) == 0; };
    if (is("M.K.") || is("M!K!") || is("M&K!") || is("FLT4") || is("4CHN") || is("N.T.")) return 4;
    if (is("OCTA") || is("OKTA") || is("CD81") || is("FLT8")) return 8;
    if (is_digit(tag[0]) && std::memcmp(tag + 1, "CHN", 3) == 0) return tag[0] - '0';
    if (is_digit(tag[0]) && is_digit(tag[1]) && (tag[2] == 'C') && (tag[3] == 'H' || tag[3] == 'N'))
        return (tag[0] - '0') * 10 + (tag[1] - '0');
    if (std::memcmp(tag, "TDZ", 3) == 0 && is_digit(tag[3])) return tag[3] - '0';
    return 0;
}

bool looks_like_15_sample_mod(const uint8_t* header, int64_t size) {
    constexpr int SAMPLES = 15;
    const int64_t patterns_start = MOD_NAME_LENGTH + SAMPLES * MOD_SAMPLE_HEADER_BYTES + 130;
    if (size < patterns_start) return false;
    auto printable = [](const uint8_t* text, int length) {
        for (int k = 0; k < length && text[k] != 0; ++k) {
            if (text[k] < 0x20 || text[k] > 0x7E) return false;
        }
        return true;
    };
    if (!printable(header, MOD_NAME_LENGTH)) return false;
    for (int i = 0; i < SAMPLES; ++i) {
        const uint8_t* h = header + MOD_NAME_LENGTH + i * MOD_SAMPLE_HEADER_BYTES;
        if (!printable(h, MOD_SAMPLE_NAME_LENGTH) || h[25] > MOD_MAX_VOLUME || (h[24] & 0xF0))
            return false;
    }
    const uint8_t* tail = header + MOD_NAME_LENGTH + SAMPLES * MOD_SAMPLE_HEADER_BYTES;
    if (tail[0] == 0 || tail[0] > MOD_MAX_ORDERS) return false;
    for (int k = 0; k < MOD_MAX_ORDERS; ++k) {
        if (tail[2 + k] >= MOD_MAX_ORDERS) return false;
    }
    return true;
}

bool load_mod(Song& song, const SongStream& stream, SampleFill fill, std::string* error) {
    ModuleReader in{stream, fill, error};
    in.measure();
    in.seek_to(0);
    uint8_t header[1084];
    in.read(header, sizeof header);

    ModLayout layout;
    const int tagged = mod_tag_channels(header + MOD_TAG_OFFSET);
    if (tagged == 0) {
        const uint8_t* tag = header + MOD_TAG_OFFSET;
        const bool count_tag = is_digit(tag[0]) && is_digit(tag[1]) && tag[2] == 'C';
        if (count_tag) {
            return in.fail("the module has " + std::to_string((tag[0] - '0') * 10 + tag[1] - '0') +
                           " channels (at most " + std::to_string(MAX_CHANNELS) + ")");
        }
        if (!looks_like_15_sample_mod(header, in.stream_size)) {
            return in.fail("not a MOD module (no channel tag at 1080, and not a 15-sample one)");
        }
        layout.sample_count = 15;
        layout.vblank = true;
        layout.header_bytes = MOD_NAME_LENGTH + 15 * MOD_SAMPLE_HEADER_BYTES + 130;
        layout.song_length_offset = MOD_NAME_LENGTH + 15 * MOD_SAMPLE_HEADER_BYTES;
    } else {
        layout.channels = tagged;
        layout.split_patterns = std::memcmp(header + MOD_TAG_OFFSET, "FLT8", 4) == 0;
    }
    if (layout.channels < 1 || layout.channels > MAX_CHANNELS) {
        return in.fail("the module has " + std::to_string(layout.channels) + " channels (at most " +
                       std::to_string(MAX_CHANNELS) + ")");
    }

    song.format = ModuleFormat::mod;
    std::memcpy(song.name, header, MOD_NAME_LENGTH);
    song.name[MOD_NAME_LENGTH] = '\0';
    std::strcpy(song.tracker, layout.sample_count == 15 ? "Soundtracker" : "ProTracker");
    song.channel_count = static_cast<int16_t>(layout.channels);
    song.instrument_count = static_cast<int16_t>(layout.sample_count);
    song.flags = 0;  // Amiga periods
    song.default_speed = 6;
    song.default_bpm = VBLANK_BPM;
    song.initial_global_volume = 64;
    song.amiga_period_limits = true;
    for (int c = 0; c < song.channel_count; ++c) {
        const int lane = c % 4;
        song.channel_pan[c] = lane == 0 || lane == 3 ? MOD_PAN_LEFT : MOD_PAN_RIGHT;
    }

    // The song length is 1..128 (0 plays the first order); ProTracker ignores the restart byte
    // and starts again at the first order.
    const uint8_t* tail = header + layout.song_length_offset;
    song.vblank_timing = layout.vblank;
    if (layout.vblank) song.default_bpm = static_cast<int16_t>(soundtracker_bpm(tail[1]));
    song.song_length = static_cast<int16_t>(std::clamp<int>(tail[0], 1, MOD_MAX_ORDERS));
    song.restart_position = 0;
    int stored_patterns = 0;
    for (int k = 0; k < MOD_MAX_ORDERS; ++k) {
        // FLT8 numbers its 8-channel patterns in steps of two stored halves.
        const uint8_t order = layout.split_patterns ? tail[2 + k] / 2 : tail[2 + k];
        song.orders[k] = order;
        stored_patterns = std::max(stored_patterns, tail[2 + k] + 1);
    }
    if (layout.split_patterns) stored_patterns = (stored_patterns + 1) / 2 * 2;

    in.seek_to(layout.header_bytes);
    if (!read_patterns(in, song, layout, stored_patterns)) return false;

    song.instruments.resize(static_cast<size_t>(song.instrument_count));
    uint32_t regions[31] = {};
    for (int i = 0; i < layout.sample_count; ++i) {
        Instrument& instrument = song.instruments[static_cast<size_t>(i)];
        instrument.sample_count = 1;
        instrument.samples[0] = std::make_unique<Sample>();
        const uint8_t* h = header + MOD_NAME_LENGTH + i * MOD_SAMPLE_HEADER_BYTES;
        read_sample_header(h, *instrument.samples[0], regions[i]);
        std::memcpy(instrument.name, instrument.samples[0]->name, sizeof instrument.name);
    }
    for (int i = 0; i < layout.sample_count; ++i) {
        Sample& sample = *song.instruments[static_cast<size_t>(i)].samples[0];
        // A sample the file ends inside keeps the bytes it holds.
        const int64_t available = std::max<int64_t>(in.remaining(), 0);
        if (regions[i] > available) {
            regions[i] = static_cast<uint32_t>(available);
            sample.length = regions[i];
            if (sample.loop_mode == LOOP_NONE) sample.loop_length = sample.length;
            limit_loop(sample);
        }
        const int64_t bytes =
            sample.length == 0 ? 0 : (int64_t{sample.length} + SAMPLE_PADDING) * 2;
        if (!in.reserve(bytes, "sample " + std::to_string(i + 1))) return false;
        read_plain_sample(in, sample, regions[i], SampleCoding{}, i);
    }
    return true;
}
