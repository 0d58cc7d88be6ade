// SPDX-License-Identifier: MIT
// Conversion of MOD and S3M modules into XM terms (see song/xm_conversion.h).
#include "song/xm_conversion.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr int XM_INSTRUMENTS = 128;
constexpr uint8_t XM_SPEED_LIMIT = 0x20;  // Fxx below it sets the speed, from it the tempo
constexpr uint8_t EFFECT_NONE = 0x00;
constexpr uint8_t XM_PORTA_UP = 0x01;
constexpr uint8_t XM_PORTA_DOWN = 0x02;
constexpr uint8_t XM_TONE_PORTA = 0x03;
constexpr uint8_t XM_VIBRATO = 0x04;
constexpr uint8_t XM_TONE_PORTA_SLIDE = 0x05;
constexpr uint8_t XM_VIBRATO_SLIDE = 0x06;
constexpr uint8_t XM_VOLUME_SLIDE = 0x0A;
constexpr uint8_t XM_EXTENDED = 0x0E;
constexpr uint8_t XM_SPEED_TEMPO = 0x0F;
constexpr uint8_t XM_GLOBAL_VOLUME = 0x10;
constexpr uint8_t XM_EXTRA_FINE_PORTA = 0x21;
constexpr uint8_t XM_FULL_GLOBAL_VOLUME = 64;
// ProTracker's PAL clock plays a period 128 * 12 * log2(4 * 3546895 / (1712 * 8363)) = -20.2
// finetune units (1/128 semitone) below FastTracker 2's: a MOD's samples are retuned by it.
constexpr int PAL_CLOCK_FINETUNE = -20;

std::unique_ptr<Sample> copy_sample(const Sample& sample, int32_t pan) {
    auto copy = std::make_unique<Sample>(sample);
    copy->panning = pan;
    return copy;
}

// A sample's tuning moved by `units` of 1/128 semitone, across the relative note where needed.
void retune(Sample& sample, int units) {
    int fine = sample.relative_note * 128 + sample.finetune + units;
    const int note = (fine >= 0 ? fine + 64 : fine - 63) / 128;  // nearest, finetune -64..63
    sample.relative_note = static_cast<int8_t>(std::clamp(note, -96, 95));
    sample.finetune = static_cast<int8_t>(std::clamp(fine - note * 128, -128, 127));
}

Instrument copy_instrument(const Instrument& instrument, int32_t pan) {
    Instrument copy;
    copy.sample_count = instrument.sample_count;
    for (int j = 0; j < instrument.sample_count; ++j) {
        if (instrument.samples[j]) {
            const int32_t own = instrument.samples[j]->panning;
            copy.samples[j] = copy_sample(*instrument.samples[j], own == NO_SAMPLE_PAN ? pan : own);
        }
    }
    std::copy(std::begin(instrument.sample_map), std::end(instrument.sample_map), copy.sample_map);
    std::copy(std::begin(instrument.volume_envelope), std::end(instrument.volume_envelope),
              copy.volume_envelope);
    std::copy(std::begin(instrument.panning_envelope), std::end(instrument.panning_envelope),
              copy.panning_envelope);
    copy.volume_point_count = instrument.volume_point_count;
    copy.panning_point_count = instrument.panning_point_count;
    copy.volume_sustain_point = instrument.volume_sustain_point;
    copy.volume_loop_start = instrument.volume_loop_start;
    copy.volume_loop_end = instrument.volume_loop_end;
    copy.panning_sustain_point = instrument.panning_sustain_point;
    copy.panning_loop_start = instrument.panning_loop_start;
    copy.panning_loop_end = instrument.panning_loop_end;
    copy.volume_envelope_type = instrument.volume_envelope_type;
    copy.panning_envelope_type = instrument.panning_envelope_type;
    copy.vibrato_type = instrument.vibrato_type;
    copy.vibrato_sweep = instrument.vibrato_sweep;
    copy.vibrato_depth = instrument.vibrato_depth;
    copy.vibrato_rate = instrument.vibrato_rate;
    copy.fadeout = instrument.fadeout;
    std::copy(std::begin(instrument.name), std::end(instrument.name), copy.name);
    return copy;
}

// Whether the effect reads a parameter of 0 from a memory under FastTracker 2 that the module's
// tracker does not give it: ProTracker's slides have none.
bool slide_without_memory(const NoteCell& cell) {
    switch (cell.effect) {
    case XM_PORTA_UP:
    case XM_PORTA_DOWN:
    case XM_VOLUME_SLIDE:
    case XM_TONE_PORTA_SLIDE:
    case XM_VIBRATO_SLIDE: return true;
    case XM_EXTENDED: {
        const int sub = cell.parameter >> 4;
        return sub == 0x1 || sub == 0x2 || sub == 0xA || sub == 0xB;
    }
    default: return false;
    }
}

// Scream Tracker 3's effects that share one memory, in the cell numbering.
bool shares_memory(uint8_t effect) {
    switch (effect) {
    case CELL_EFFECT_VOLUME_SLIDE_FINE:
    case CELL_EFFECT_PORTA_DOWN_FINE:
    case CELL_EFFECT_PORTA_UP_FINE:
    case XM_TONE_PORTA_SLIDE:
    case XM_VIBRATO_SLIDE:
    case 0x1B:  // retrigger
    case 0x1D:  // tremor
    case 0x07:  // tremolo
    case CELL_EFFECT_ARPEGGIO_RECALL: return true;
    default: return false;
    }
}

// A parameter of 0 that a ProTracker slide reads as nothing: the plain effect it stands for.
void drop_memory(NoteCell& cell) {
    if (cell.effect == XM_TONE_PORTA_SLIDE) {
        cell.effect = XM_TONE_PORTA;
    } else if (cell.effect == XM_VIBRATO_SLIDE) {
        cell.effect = XM_VIBRATO;
    } else {
        cell.effect = EFFECT_NONE;
    }
    cell.parameter = 0;
}

// The cell's effect in XM's letters.
void to_xm_effect(NoteCell& cell) {
    const uint8_t p = cell.parameter;
    const uint8_t x = p >> 4;
    const uint8_t y = p & 0x0F;
    switch (cell.effect) {
    case CELL_EFFECT_ARPEGGIO_RECALL: cell.effect = EFFECT_NONE; break;  // 0xy, xy resolved
    case CELL_EFFECT_SET_SPEED:
        if (p == 0) {
            cell.effect = EFFECT_NONE;
        } else {
            cell.effect = XM_SPEED_TEMPO;
            cell.parameter = std::min<uint8_t>(p, XM_SPEED_LIMIT - 1);
        }
        break;
    case CELL_EFFECT_SET_TEMPO:
        if (p < XM_SPEED_LIMIT) cell.effect = cell.parameter = EFFECT_NONE;
        else cell.effect = XM_SPEED_TEMPO;
        break;
    case CELL_EFFECT_VOLUME_SLIDE_FINE:
        if (y == 0x0F && x != 0) {
            cell.effect = XM_EXTENDED;
            cell.parameter = static_cast<uint8_t>(0xA0 | x);
        } else if (x == 0x0F && y != 0) {
            cell.effect = XM_EXTENDED;
            cell.parameter = static_cast<uint8_t>(0xB0 | y);
        } else {
            cell.effect = XM_VOLUME_SLIDE;
            if (x != 0 && y != 0) cell.parameter = y;  // both: down
        }
        break;
    case CELL_EFFECT_PORTA_DOWN_FINE:
    case CELL_EFFECT_PORTA_UP_FINE: {
        const bool down = cell.effect == CELL_EFFECT_PORTA_DOWN_FINE;
        if (p >= 0xF0) {
            cell.effect = XM_EXTENDED;
            cell.parameter = static_cast<uint8_t>((down ? 0x20 : 0x10) | y);
        } else if (p >= 0xE0) {
            cell.effect = XM_EXTRA_FINE_PORTA;
            cell.parameter = static_cast<uint8_t>((down ? 0x20 : 0x10) | y);
        } else {
            cell.effect = down ? XM_PORTA_DOWN : XM_PORTA_UP;
        }
        break;
    }
    default: break;
    }
}

// Resolves the parameters of 0 that the module's tracker reads otherwise than FastTracker 2,
// walking the patterns in the order list's sequence (jumps aside), then gives every effect its
// XM letter.
void resolve_effects(Song& song, ModuleFormat format) {
    const int channels = song.channel_count;
    std::vector<uint8_t> shared(static_cast<size_t>(channels), 0);
    std::vector<bool> done(song.patterns.size(), false);
    auto walk = [&](Pattern& pattern) {
        for (int row = 0; row < pattern.row_count; ++row) {
            for (int c = 0; c < channels; ++c) {
                NoteCell& cell = pattern.cells[static_cast<size_t>(row) * channels + c];
                // (The E commands' own parameter is the low nibble.)
                const int own = cell.effect == XM_EXTENDED ? cell.parameter & 0x0F : cell.parameter;
                if (format == ModuleFormat::mod && own == 0 && slide_without_memory(cell)) {
                    drop_memory(cell);
                }
                // Scream Tracker 3 writes every nonzero parameter into the memory, whatever the
                // effect; those that share it read it.
                if (format == ModuleFormat::s3m && cell.parameter != 0) {
                    shared[c] = cell.parameter;
                } else if (format == ModuleFormat::s3m && shares_memory(cell.effect)) {
                    cell.parameter = shared[c];
                }
                to_xm_effect(cell);
            }
        }
    };
    for (int k = 0; k < song.song_length; ++k) {
        const size_t number = song.orders[k];
        if (number < song.patterns.size() && !done[number]) {
            done[number] = true;
            walk(song.patterns[number]);
        }
    }
    for (size_t p = 0; p < song.patterns.size(); ++p) {
        if (!done[p]) walk(song.patterns[p]);
    }
}

// A channel count made even (FastTracker 2 edits even counts only): an empty channel after the
// last.
void make_channels_even(Song& song) {
    if (song.channel_count % 2 == 0 || song.channel_count >= MAX_CHANNELS) return;
    const int from = song.channel_count;
    const int to = from + 1;
    for (Pattern& pattern : song.patterns) {
        std::vector<NoteCell> cells(static_cast<size_t>(pattern.row_count) * to, NoteCell{});
        for (int row = 0; row < pattern.row_count; ++row) {
            std::copy_n(pattern.cells.begin() + static_cast<ptrdiff_t>(row) * from, from,
                        cells.begin() + static_cast<ptrdiff_t>(row) * to);
        }
        pattern.cells = std::move(cells);
    }
    song.channel_count = static_cast<int16_t>(to);
}

// Where the song starts not at full global volume: a Gxx in the first free effect slot of the
// first row played.
void set_starting_global_volume(Song& song, std::string* note) {
    if (song.initial_global_volume == XM_FULL_GLOBAL_VOLUME || song.song_length == 0) return;
    const size_t number = song.orders[0];
    if (number >= song.patterns.size()) return;
    Pattern& pattern = song.patterns[number];
    for (int c = 0; c < song.channel_count && !pattern.cells.empty(); ++c) {
        NoteCell& cell = pattern.cells[static_cast<size_t>(c)];
        if (cell.effect == EFFECT_NONE && cell.parameter == 0) {
            cell.effect = XM_GLOBAL_VOLUME;
            cell.parameter = song.initial_global_volume;
            song.initial_global_volume = XM_FULL_GLOBAL_VOLUME;
            return;
        }
    }
    if (note) *note += "the global volume at the start (no free effect on the first row); ";
}

}  // namespace

std::unique_ptr<Song> convert_for_xm(const Song& song, std::string* note) {
    auto out = std::make_unique<Song>();
    Song& xm = *out;
    xm.patterns = song.patterns;
    xm.song_length = song.song_length;
    xm.restart_position = song.restart_position;
    xm.channel_count = song.channel_count;
    xm.used_pattern_count = song.used_pattern_count;
    xm.pattern_count = song.pattern_count;
    xm.flags = song.flags;
    xm.default_speed = song.default_speed;
    xm.default_bpm = song.default_bpm;
    std::copy(std::begin(song.orders), std::end(song.orders), xm.orders);
    xm.initial_global_volume = song.initial_global_volume;
    std::copy(std::begin(song.name), std::end(song.name), xm.name);
    std::copy(std::begin(song.tracker), std::end(song.tracker), xm.tracker);
    xm.format = ModuleFormat::xm;
    if (note) note->clear();
    if (song.format == ModuleFormat::xm) {
        for (const Instrument& instrument : song.instruments) {
            xm.instruments.push_back(copy_instrument(instrument, 128));
        }
        xm.instrument_count = song.instrument_count;
        return out;
    }

    // One copy of each instrument per channel pan it is played at.
    std::map<std::pair<int, int>, int> copies;  // (instrument, pan) -> new number (1-based)
    std::vector<int> first_copy(song.instruments.size(), 0);
    bool out_of_numbers = false;
    const int channels = song.channel_count;
    for (Pattern& pattern : xm.patterns) {
        for (size_t k = 0; k < pattern.cells.size(); ++k) {
            NoteCell& cell = pattern.cells[k];
            if (cell.instrument == 0 || cell.instrument > song.instruments.size()) continue;
            const int index = cell.instrument - 1;
            const int pan =
                channels > 0 ? song.channel_pan[k % static_cast<size_t>(channels)] : 128;
            auto found = copies.find({index, pan});
            if (found == copies.end()) {
                if (xm.instruments.size() >= XM_INSTRUMENTS) {
                    out_of_numbers = true;
                    cell.instrument = static_cast<uint8_t>(first_copy[index]);
                    continue;
                }
                xm.instruments.push_back(copy_instrument(song.instruments[index], pan));
                if (song.format == ModuleFormat::mod) {
                    Instrument& made = xm.instruments.back();
                    for (int j = 0; j < made.sample_count; ++j) {
                        if (made.samples[j]) retune(*made.samples[j], PAL_CLOCK_FINETUNE);
                    }
                }
                const int number = static_cast<int>(xm.instruments.size());
                if (first_copy[index] == 0) first_copy[index] = number;
                found = copies.emplace(std::make_pair(index, pan), number).first;
            }
            cell.instrument = static_cast<uint8_t>(found->second);
        }
    }
    xm.instrument_count = static_cast<int16_t>(xm.instruments.size());
    if (out_of_numbers && note) *note += "some channel pans (more than 128 instrument copies); ";
    resolve_effects(xm, song.format);
    make_channels_even(xm);
    set_starting_global_volume(xm, note);
    return out;
}
