// SPDX-License-Identifier: MIT
// The XM reader. It reads the module strictly in sequence through the song stream and builds the
// Song: patterns of 5-byte cells, instruments with envelopes, and every sample as 16-bit PCM with
// SAMPLE_PADDING zero entries after its end and a guard entry after its loop, so that the mixer's
// interpolation may always read one entry past the loop or the end.
//
// Modules may come from outside the program, so every count and size in the file is bounded
// before it is used: reads past the end of the stream yield zeros, a sample the stream ends inside
// is cut to the bytes it holds, pattern data is decoded within its stated packed size, envelope
// indices stay inside their arrays, loops are cut at the sample end, envelope values and sample
// volumes are limited to 64, and the total memory a module may take is capped (MAX_SONG_BYTES).
// What cannot be played is refused with one line saying what is wrong and where.
#include "song/xm_loader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "song/module_reader.h"

namespace {

constexpr char XM_IDENTIFICATION[] = "Extended Module: ";
constexpr int XM_IDENTIFICATION_LENGTH = 17;
constexpr int XM_NAME_LENGTH = 20;
constexpr int32_t XM_TRACKER_NAME_OFFSET = 38;
constexpr int32_t XM_HEADER_SIZE_OFFSET = 60;
constexpr int XM_PATTERN_HEADER_BYTES = 9;     // the standard pattern header
constexpr int XM_MISSING_PATTERN_ROWS = 64;    // rows of a pattern the order table names but lacks
constexpr int XM_INSTRUMENT_HEADER_MAX = 263;  // the standard instrument header; more is skipped
constexpr int XM_INSTRUMENT_NAME_OFFSET = 4;
constexpr int XM_INSTRUMENT_NAME_LENGTH = 22;
constexpr int XM_SAMPLE_COUNT_OFFSET = 27;
constexpr int XM_SAMPLE_MAP_OFFSET = 33;
constexpr int XM_VOLUME_ENVELOPE_OFFSET = 129;
constexpr int XM_PANNING_ENVELOPE_OFFSET = 177;
constexpr int XM_INSTRUMENT_BYTES_OFFSET = 225;  // the fourteen single-byte fields
constexpr int XM_FADEOUT_OFFSET = 239;
constexpr int XM_SAMPLE_HEADER_BYTES = 40;
constexpr int XM_SAMPLE_NAME_OFFSET = 18;
constexpr int XM_SAMPLE_NAME_LENGTH = 22;
constexpr uint8_t XM_KEY_OFF_NOTE = 97;
constexpr uint8_t XM_HIGHEST_NOTE = 96;
constexpr uint8_t XM_HIGHEST_INSTRUMENT = 128;
constexpr uint8_t XM_HIGHEST_EFFECT = 35;  // Z
constexpr uint8_t XM_SAMPLE_TYPE_FORWARD = 0x01;
constexpr uint8_t XM_SAMPLE_TYPE_PINGPONG = 0x02;
constexpr uint8_t XM_SAMPLE_TYPE_16BIT = 0x10;
constexpr uint8_t XM_CELL_PACKED = 0x80;
// The largest envelope value and sample volume. The player multiplies them into the voice
// volume as they are: a file's 65535 would play 1000 times louder than full.
constexpr uint16_t XM_MAX_ENVELOPE_VALUE = 64;
constexpr uint8_t XM_MAX_SAMPLE_VOLUME = 64;

std::string instrument_label(int i) { return "instrument " + std::to_string(i + 1); }

std::string sample_label(int i, int j) {
    return instrument_label(i) + " sample " + std::to_string(j + 1);
}

// The module header from offset 17 (the identification has been read): name, sizes, counts and
// the order table. Refuses what the player cannot play.
bool read_module_header(ModuleReader& in, Song& song, uint32_t& pattern_total) {
    uint8_t name[XM_NAME_LENGTH];
    in.read(name, sizeof name);
    std::memcpy(song.name, name, sizeof name);
    song.name[XM_NAME_LENGTH] = '\0';
    in.seek_to(XM_TRACKER_NAME_OFFSET);
    in.read(name, sizeof name);
    std::memcpy(song.tracker, name, sizeof name);
    song.tracker[XM_NAME_LENGTH] = '\0';

    in.seek_to(XM_HEADER_SIZE_OFFSET);
    uint8_t fields[12];
    in.read(fields, sizeof fields);
    const uint32_t header_size = read_u32(fields);
    const uint16_t song_length = read_u16(fields + 4);
    const uint16_t restart = read_u16(fields + 6);
    const uint16_t channels = read_u16(fields + 8);
    pattern_total = read_u16(fields + 10);

    uint8_t rest[8 + XM_MAX_ORDERS];
    in.read(rest, sizeof rest);
    const uint16_t instruments = read_u16(rest);
    const uint16_t bpm = read_u16(rest + 6);

    // A file that ends before the header's fixed fields holds no module to judge by them.
    constexpr int64_t FIXED_HEADER_END = XM_HEADER_SIZE_OFFSET + 20;
    if (in.stream_size < FIXED_HEADER_END) {
        return in.fail("the module ends after " + std::to_string(in.stream_size) +
                       " bytes, inside its header (at least " + std::to_string(FIXED_HEADER_END) +
                       " bytes)");
    }
    if (channels > MAX_CHANNELS) {
        return in.fail("the module has " + std::to_string(channels) + " channels (at most " +
                       std::to_string(MAX_CHANNELS) + ")");
    }
    if (song_length > XM_MAX_ORDERS) {
        return in.fail("song length " + std::to_string(song_length) + " (at most " +
                       std::to_string(XM_MAX_ORDERS) + ")");
    }
    // The order table lies inside the header: 20 bytes of fields precede it.
    const int64_t orders_in_header = int64_t{header_size} - 20;
    if (song_length > orders_in_header) {
        return in.fail("song length " + std::to_string(song_length) +
                       " but the header holds only " +
                       std::to_string(std::max<int64_t>(orders_in_header, 0)) + " order entries");
    }
    // More patterns than the order table can name would only cost memory: 65535 of them from a
    // header alone take hundreds of MiB of empty cells.
    if (pattern_total > XM_MAX_PATTERNS) {
        return in.fail("the module has " + std::to_string(pattern_total) + " patterns (at most " +
                       std::to_string(XM_MAX_PATTERNS) + ")");
    }
    if (instruments > XM_MAX_INSTRUMENTS) {
        return in.fail("the module has " + std::to_string(instruments) + " instruments (at most " +
                       std::to_string(XM_MAX_INSTRUMENTS) + ")");
    }
    if (bpm == 0 || bpm > INT16_MAX) {
        return in.fail("default BPM " + std::to_string(bpm) + " (must be 1 to 32767)");
    }

    song.song_length = static_cast<int16_t>(song_length);
    // A restart position outside the played orders would send the sequencer past the order
    // table; like other players, restart from the beginning instead.
    song.restart_position = static_cast<int16_t>(restart < song_length ? restart : 0);
    song.channel_count = static_cast<int16_t>(channels);
    song.instrument_count = static_cast<int16_t>(instruments);
    song.flags = read_u16(rest + 2);
    // Ticks per row: a file value beyond int16 would read as a negative speed.
    song.default_speed = static_cast<int16_t>(std::min<uint16_t>(read_u16(rest + 4), INT16_MAX));
    song.default_bpm = static_cast<int16_t>(bpm);
    std::memcpy(song.orders, rest + 8, XM_MAX_ORDERS);

    in.seek_to(int64_t{XM_HEADER_SIZE_OFFSET} + header_size);
    return true;
}

// Decodes packed cells from `data` (exactly `size` bytes) into `cells`. Bytes the cells would need
// beyond the data read as zero, so a short pattern leaves its last cells empty.
void decode_cells(const uint8_t* data, size_t size, std::vector<NoteCell>& cells) {
    size_t pos = 0;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    for (NoteCell& cell : cells) {
        const uint8_t b = next();
        cell = NoteCell{};
        if (b & XM_CELL_PACKED) {
            if (b & 0x01) cell.note = next();
            if (b & 0x02) cell.instrument = next();
            if (b & 0x04) cell.volume = next();
            if (b & 0x08) cell.effect = next();
            if (b & 0x10) cell.parameter = next();
        } else {
            cell.note = b;
            cell.instrument = next();
            cell.volume = next();
            cell.effect = next();
            cell.parameter = next();
        }
        // Key off is stored as KEY_OFF; a note beyond the keyboard is dropped, since it would
        // index past the instrument's 96-entry sample map.
        if (cell.note == XM_KEY_OFF_NOTE) cell.note = KEY_OFF;
        else if (cell.note > XM_HIGHEST_NOTE) cell.note = 0;
        if (cell.instrument > XM_HIGHEST_INSTRUMENT) cell.instrument = 0;
        // FastTracker 2 has no effect beyond Z: such a byte is no effect, not one of the
        // numbers that stand for other formats' effects.
        if (cell.effect > XM_HIGHEST_EFFECT) cell.effect = cell.parameter = 0;
    }
}

bool make_empty_pattern(ModuleReader& in, Song& song, Pattern& pattern, int index) {
    const int64_t cells = int64_t{XM_MISSING_PATTERN_ROWS} * song.channel_count;
    if (!in.reserve(cells * static_cast<int64_t>(sizeof(NoteCell)),
                    "pattern " + std::to_string(index))) {
        return false;
    }
    pattern.row_count = XM_MISSING_PATTERN_ROWS;
    pattern.cells.assign(static_cast<size_t>(cells), NoteCell{});
    return true;
}

bool read_patterns(ModuleReader& in, Song& song, uint32_t pattern_total) {
    int used = 0;
    for (int k = 0; k < song.song_length; ++k) used = std::max(used, song.orders[k] + 1);
    song.used_pattern_count = used;
    song.pattern_count = std::max<int32_t>(static_cast<int32_t>(pattern_total), used);
    song.patterns.resize(static_cast<size_t>(song.pattern_count));

    std::vector<uint8_t> packed;
    for (uint32_t i = 0; i < pattern_total; ++i) {
        uint8_t header[XM_PATTERN_HEADER_BYTES];
        in.read(header, sizeof header);
        // FastTracker 2 honours a pattern header longer than the standard 9 bytes by skipping the
        // rest; a stated length that the stream cannot hold is taken as 9.
        const uint32_t header_length = read_u32(header);
        if (header_length > XM_PATTERN_HEADER_BYTES &&
            header_length - XM_PATTERN_HEADER_BYTES <= in.remaining()) {
            in.skip(header_length - XM_PATTERN_HEADER_BYTES);
        }
        const uint16_t rows = read_u16(header + 5);
        const uint16_t packed_size = read_u16(header + 7);
        Pattern& pattern = song.patterns[i];
        packed.resize(packed_size);
        in.read(packed.data(), packed_size);
        if (rows == 0) {
            // No row to play: the sequencer would read row 0 of an empty pattern. Such a pattern
            // plays as an empty one, like a pattern the file lacks.
            if (!make_empty_pattern(in, song, pattern, static_cast<int>(i))) return false;
            continue;
        }
        const int64_t cells = int64_t{rows} * song.channel_count;
        if (!in.reserve(cells * static_cast<int64_t>(sizeof(NoteCell)),
                        "pattern " + std::to_string(i))) {
            return false;
        }
        pattern.row_count = rows;
        pattern.cells.assign(static_cast<size_t>(cells), NoteCell{});
        if (packed_size != 0) decode_cells(packed.data(), packed.size(), pattern.cells);
    }
    for (int32_t i = static_cast<int32_t>(pattern_total); i < used; ++i) {
        if (!make_empty_pattern(in, song, song.patterns[i], i)) return false;
    }
    return true;
}

// The twelve points; values above 64 are 64 (the points beyond the count too: a loop start
// beyond it reads them).
void read_envelope(const uint8_t* p, EnvelopePoint* points) {
    for (int k = 0; k < XM_ENVELOPE_FILE_POINTS; ++k) {
        points[k].x = read_u16(p + 4 * k);
        points[k].y = std::min(read_u16(p + 4 * k + 2), XM_MAX_ENVELOPE_VALUE);
    }
}

// Keeps the point count and the loop start, the index at which the envelope reads a point, inside
// the points the file holds. The sustain point and the loop end are only compared with the point
// reached and stay as read: limited to the last point, they would add a hold or a loop there that
// the file does not have.
void limit_envelope(uint8_t& count, uint8_t& loop_start) {
    constexpr uint8_t last = XM_ENVELOPE_FILE_POINTS - 1;
    if (count > XM_ENVELOPE_FILE_POINTS) count = XM_ENVELOPE_FILE_POINTS;
    if (loop_start > last) loop_start = last;
}

// The header fields after the sample count, from the instrument's header bytes.
void read_instrument_fields(const uint8_t* h, Instrument& instrument) {
    std::memcpy(instrument.sample_map, h + XM_SAMPLE_MAP_OFFSET, sizeof instrument.sample_map);
    read_envelope(h + XM_VOLUME_ENVELOPE_OFFSET, instrument.volume_envelope);
    read_envelope(h + XM_PANNING_ENVELOPE_OFFSET, instrument.panning_envelope);
    const uint8_t* b = h + XM_INSTRUMENT_BYTES_OFFSET;
    instrument.volume_point_count = b[0];
    instrument.panning_point_count = b[1];
    instrument.volume_sustain_point = b[2];
    instrument.volume_loop_start = b[3];
    instrument.volume_loop_end = b[4];
    instrument.panning_sustain_point = b[5];
    instrument.panning_loop_start = b[6];
    instrument.panning_loop_end = b[7];
    instrument.volume_envelope_type = b[8];
    instrument.panning_envelope_type = b[9];
    instrument.vibrato_type = b[10];
    instrument.vibrato_sweep = b[11];
    instrument.vibrato_depth = b[12];
    instrument.vibrato_rate = b[13];
    instrument.fadeout = static_cast<uint16_t>(read_u16(h + XM_FADEOUT_OFFSET) << 1);
    limit_envelope(instrument.volume_point_count, instrument.volume_loop_start);
    limit_envelope(instrument.panning_point_count, instrument.panning_loop_start);
}

// One 40-byte sample header. `region` receives the size of the sample's data in the stream.
void read_sample_header(ModuleReader& in, Sample& sample, uint32_t& region) {
    uint8_t h[XM_SAMPLE_HEADER_BYTES];
    in.read(h, sizeof h);
    region = read_u32(h);
    sample.length = region;
    sample.loop_start = read_u32(h + 4);
    sample.loop_length = read_u32(h + 8);
    sample.volume = std::min(h[12], XM_MAX_SAMPLE_VOLUME);
    sample.finetune = static_cast<int8_t>(h[13]);
    const uint8_t type = h[14];
    sample.panning = h[15];
    sample.relative_note = static_cast<int8_t>(h[16]);
    std::memcpy(sample.name, h + XM_SAMPLE_NAME_OFFSET, XM_SAMPLE_NAME_LENGTH);
    sample.name[XM_SAMPLE_NAME_LENGTH] = '\0';

    sample.loop_mode = LOOP_NONE;
    sample.bits = 8;
    if (type & XM_SAMPLE_TYPE_FORWARD) sample.loop_mode = LOOP_FORWARD;
    if (type & XM_SAMPLE_TYPE_PINGPONG) sample.loop_mode = LOOP_PINGPONG;
    if (type & XM_SAMPLE_TYPE_16BIT) sample.bits = 16;
    sample.file_bits = sample.bits;
    if (sample.loop_mode == LOOP_NONE) {
        sample.loop_start = 0;
        sample.loop_length = sample.length;
    }
    if (sample.bits == 16) {
        sample.length >>= 1;
        sample.loop_start >>= 1;
        sample.loop_length >>= 1;
    }
    limit_loop(sample);
}

// A sample whose data the stream ends inside keeps only the bytes the stream still holds, so that
// a short file cannot make the loader allocate (and zero, and decode) memory it does not carry.
void cut_to_stream(ModuleReader& in, Sample& sample, uint32_t& region) {
    const int64_t available = std::max<int64_t>(in.remaining(), 0);
    if (region <= available) return;
    region = static_cast<uint32_t>(available);
    sample.length = sample.bits == 16 ? region >> 1 : region;
    if (sample.loop_mode == LOOP_NONE) sample.loop_length = sample.length;
    limit_loop(sample);
}

// Sample data: from the fill callback (the stream's copy is skipped) or from the stream, always
// ending as 16-bit PCM in sample.data with the padding and the loop's guard entry. The stored bytes
// go straight into the sample's own buffer (2 * length + 16 bytes, the size the callback is
// promised) and are widened and decoded there, so no second copy of a sample is ever held.
void read_sample_data(ModuleReader& in, Sample& sample, uint32_t region, int i, int j) {
    if (sample.length == 0) {
        sample.bits = 16;  // nothing to convert: every loaded sample counts as 16-bit
        in.skip(region);
        return;
    }
    const int64_t byte_count = int64_t{sample.bits} * sample.length / 8;
    sample.data.assign(static_cast<size_t>(sample.length) + SAMPLE_PADDING, 0);
    int16_t* entries = sample.data.data();
    uint8_t* bytes = reinterpret_cast<uint8_t*>(entries);
    if (in.fill.callback) {
        in.fill.callback(in.fill.context, bytes, static_cast<int32_t>(byte_count), sample.bits, i,
                         j);
        in.skip(region);
    } else {
        in.read(bytes, byte_count);
        in.skip(int64_t{region} - byte_count);  // the odd byte of a 16-bit sample, if any
    }

    if (sample.bits == 8) {
        // The signed byte becomes the high byte of the 16-bit value. From the last entry back:
        // entry k's two bytes lie at byte 2k and after, where only bytes of entries already
        // widened were stored.
        for (uint32_t k = sample.length; k-- > 0;) {
            entries[k] = static_cast<int16_t>(static_cast<uint16_t>(bytes[k]) << 8);
        }
        sample.bits = 16;
    } else {
        // Little-endian values in place (the same bytes on a little-endian machine).
        for (uint32_t k = 0; k < sample.length; ++k) {
            entries[k] = static_cast<int16_t>(read_u16(bytes + 2 * static_cast<size_t>(k)));
        }
    }
    if (!in.fill.callback) {
        // Stored values are differences from the previous value; the sum wraps modulo 2^16.
        uint16_t sum = 0;
        for (uint32_t k = 0; k < sample.length; ++k) {
            sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(entries[k]));
            entries[k] = static_cast<int16_t>(sum);
        }
    }
    set_loop_guard(sample);
}

bool read_instrument(ModuleReader& in, Song& song, int i) {
    Instrument& instrument = song.instruments[static_cast<size_t>(i)];

    // The header is read up to its stated size S (at most the standard 263 bytes); fields that
    // lie beyond S read as zero. The sample headers start at the instrument's start + S.
    const int64_t start = in.tell();
    uint8_t h[XM_INSTRUMENT_HEADER_MAX] = {};
    in.read(h, 4);
    const uint32_t header_size = read_u32(h);
    const int64_t stored = std::min<int64_t>(header_size, XM_INSTRUMENT_HEADER_MAX);
    in.read(h + 4, stored - 4);
    std::memcpy(instrument.name, h + XM_INSTRUMENT_NAME_OFFSET, XM_INSTRUMENT_NAME_LENGTH);
    instrument.name[XM_INSTRUMENT_NAME_LENGTH] = '\0';

    const uint16_t sample_count = read_u16(h + XM_SAMPLE_COUNT_OFFSET);
    if (sample_count > MAX_SAMPLES_PER_INSTRUMENT) {
        return in.fail(instrument_label(i) + " has " + std::to_string(sample_count) +
                       " samples (at most " + std::to_string(MAX_SAMPLES_PER_INSTRUMENT) + ")");
    }
    if (sample_count > 0) read_instrument_fields(h, instrument);
    in.seek_to(start + header_size);
    if (sample_count == 0) return true;

    instrument.sample_count = sample_count;
    uint32_t regions[MAX_SAMPLES_PER_INSTRUMENT] = {};
    for (int j = 0; j < sample_count; ++j) {
        instrument.samples[j] = std::make_unique<Sample>();
        read_sample_header(in, *instrument.samples[j], regions[j]);
    }
    for (int j = 0; j < sample_count; ++j) {
        Sample& sample = *instrument.samples[j];
        cut_to_stream(in, sample, regions[j]);
        const int64_t bytes =
            sample.length == 0 ? 0 : (int64_t{sample.length} + SAMPLE_PADDING) * 2;
        if (!in.reserve(bytes,
                        sample_label(i, j) + " (" + std::to_string(regions[j]) + " bytes)")) {
            return false;
        }
        read_sample_data(in, sample, regions[j], i, j);
    }
    return true;
}

}  // namespace

bool has_xm_identification(const uint8_t* bytes, size_t size) {
    return size >= XM_IDENTIFICATION_LENGTH &&
           std::memcmp(bytes, XM_IDENTIFICATION, XM_IDENTIFICATION_LENGTH) == 0;
}

bool load_xm(Song& song, const SongStream& stream, SampleFill fill, std::string* error) {
    ModuleReader in{stream, fill, error};
    in.measure();
    stream.seek(stream.context, 0, SEEK_FROM_START);
    uint8_t id[XM_IDENTIFICATION_LENGTH];
    in.read(id, sizeof id);
    if (!has_xm_identification(id, sizeof id)) {
        return in.fail("not an XM module (it does not begin with \"Extended Module: \")");
    }
    song.format = ModuleFormat::xm;
    song.initial_global_volume = 64;

    uint32_t pattern_total = 0;
    if (!read_module_header(in, song, pattern_total)) return false;
    if (!read_patterns(in, song, pattern_total)) return false;
    song.instruments.resize(static_cast<size_t>(song.instrument_count));
    for (int i = 0; i < song.instrument_count; ++i) {
        if (!read_instrument(in, song, i)) return false;
    }
    return true;
}
