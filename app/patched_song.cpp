// SPDX-License-Identifier: MIT
#include "app/patched_song.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/patch_file.h"
#include "app/terminal_text.h"
#include "synth/engine_state.h"
#include "synth/sample_bank.h"

namespace {

constexpr int TEMPLATE_CHANNELS = 8;
constexpr int TEMPLATE_ROWS = 64;
constexpr int TEMPLATE_SPEED = 6;
constexpr int TEMPLATE_BPM = 125;
constexpr uint8_t FULL_VOLUME = 64;
constexpr uint8_t CENTRE_PAN = 128;

std::string hex_number(int instrument_index) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", instrument_index + 1);
    return text;
}

template <size_t N>
void copy_name(char (&to)[N], const std::string& name) {
    std::memset(to, 0, N);
    std::memcpy(to, name.data(), std::min(name.size(), N - 1));
}

std::string counted(int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string slot_name(const SlotNames& names, int slot) {
    return names[slot].empty() ? "slot" + std::to_string(slot) : names[slot];
}

}  // namespace

std::unique_ptr<Sample> bank_slot_sample(const SampleBank& bank, int slot,
                                         const std::string& name) {
    auto out = std::make_unique<Sample>();
    const std::vector<double>& values = bank.slots[slot];
    out->length = static_cast<uint32_t>(values.size());
    out->loop_length = out->length;
    out->loop_mode = LOOP_NONE;
    out->volume = FULL_VOLUME;
    out->panning = CENTRE_PAN;
    out->bits = 16;
    out->file_bits = 16;
    out->relative_note = BANK_RELATIVE_NOTE;
    out->finetune = BANK_FINETUNE;
    copy_name(out->name, name);
    if (out->length == 0) return out;
    out->data.assign(out->length + SAMPLE_PADDING, 0);
    // The hook writes little-endian 16-bit values; widened here as the loader does.
    std::vector<uint8_t> bytes(2 * static_cast<size_t>(out->length));
    SlotFill one{&bank, nullptr, 0};
    const InstrumentSlot entry{0, 0, slot};
    one.samples = {&entry, 1};
    fill_sample_from_slots(&one, bytes.data(), static_cast<int32_t>(bytes.size()), 16, 0, 0);
    for (uint32_t k = 0; k < out->length; ++k) {
        out->data[k] = static_cast<int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    }
    return out;
}

std::unique_ptr<PatchedBank> render_patched_bank(PatchText text, OpsDone ops_done, void* context) {
    auto patched = std::make_unique<PatchedBank>();
    patched->text = std::move(text);
    patched->bank = std::make_unique<SampleBank>();
    auto engine = std::make_unique<EngineState>();
    bank_setup(*patched->bank);
    const bool rendered =
        ops_done != nullptr
            ? render_patch_set(patched->text.set.view(), *patched->bank, *engine, ops_done, context)
            : render_patch_text(patched->text, *patched->bank, *engine);
    if (!rendered) return nullptr;
    patched->slots = SlotFill{patched->bank.get(), nullptr, 0, patched->text.instruments};
    return patched;
}

std::unique_ptr<PatchedBank> load_patched_bank(const std::string& path, bool needs_table) {
    PatchText text;
    std::string error;
    if (!read_patch_file(path, &text, &error)) {
        print_error(error);
        return nullptr;
    }
    if (needs_table && text.instruments.empty()) {
        print_error(path +
                    ": has no instrument table, so no instrument of the song would play "
                    "(add lines such as 'instrument 01 kick')");
        return nullptr;
    }
    return render_patched_bank(std::move(text));
}

void report_unused_entries(const PatchedBank& patched, const Song& song,
                           const std::string& song_name) {
    for (const InstrumentSlot& entry : patched.text.instruments) {
        std::string what;
        if (entry.instrument >= song.instrument_count) {
            what = "instrument " + hex_number(entry.instrument) + ": " + song_name + " has " +
                   counted(song.instrument_count, "instrument");
        } else if (entry.sample >= 0) {
            const Instrument& instrument = song.instruments[static_cast<size_t>(entry.instrument)];
            if (entry.sample < instrument.sample_count) continue;
            const std::string number = hex_number(entry.instrument);
            what = "instrument " + number + " sample " + std::to_string(entry.sample + 1) +
                   ": instrument " + number + " of " + song_name + " has " +
                   counted(instrument.sample_count, "sample");
        } else {
            continue;
        }
        print_error(what + "; its entry in the instrument table plays nothing");
    }
}

std::unique_ptr<Song> template_song(const PatchedBank& patched, const std::string& title) {
    auto song = std::make_unique<Song>();
    // (instrument, sample, slot) of each template sample.
    std::vector<InstrumentSlot> samples;
    const std::vector<InstrumentSlot>& table = patched.text.instruments;
    if (table.empty()) {
        int next = 0;
        for (int slot = 1; slot < BANK_SLOTS; ++slot) {
            if (patched.bank->slots[slot].empty()) continue;
            samples.push_back({next++, 0, slot});
        }
    } else {
        for (const InstrumentSlot& entry : table) {
            int last = std::max(entry.sample, 0);
            for (const InstrumentSlot& other : table)
                if (other.instrument == entry.instrument) last = std::max(last, other.sample);
            for (int k = 0; k <= last; ++k) {
                const bool listed =
                    std::any_of(samples.begin(), samples.end(), [&](const InstrumentSlot& s) {
                        return s.instrument == entry.instrument && s.sample == k;
                    });
                const int slot = slot_for_sample(patched.slots, entry.instrument, k);
                if (!listed && slot > 0) samples.push_back({entry.instrument, k, slot});
            }
        }
    }
    int instruments = 0;
    for (const InstrumentSlot& s : samples) instruments = std::max(instruments, s.instrument + 1);
    song->instruments.resize(static_cast<size_t>(instruments));
    song->instrument_count = static_cast<int16_t>(instruments);
    for (const InstrumentSlot& s : samples) {
        Instrument& instrument = song->instruments[static_cast<size_t>(s.instrument)];
        // An instrument is named by the slot of its first sample.
        if (instrument.sample_count == 0 || s.sample == 0)
            copy_name(instrument.name, slot_name(patched.text.names, s.slot));
        for (int k = instrument.sample_count; k < s.sample; ++k)
            instrument.samples[k] = std::make_unique<Sample>();
        instrument.sample_count = std::max(instrument.sample_count, s.sample + 1);
        instrument.samples[s.sample] =
            bank_slot_sample(*patched.bank, s.slot, slot_name(patched.text.names, s.slot));
    }
    song->channel_count = TEMPLATE_CHANNELS;
    song->patterns.resize(1);
    song->patterns[0].row_count = TEMPLATE_ROWS;
    song->patterns[0].cells.assign(static_cast<size_t>(TEMPLATE_ROWS * TEMPLATE_CHANNELS),
                                   NoteCell{});
    song->pattern_count = 1;
    song->used_pattern_count = 1;
    song->song_length = 1;
    song->flags = SONG_FLAG_LINEAR;
    song->default_speed = TEMPLATE_SPEED;
    song->default_bpm = TEMPLATE_BPM;
    song->initial_global_volume = FULL_VOLUME;
    std::fill(std::begin(song->channel_pan), std::end(song->channel_pan), CENTRE_PAN);
    copy_name(song->name, title);
    return song;
}

std::string template_table_text(const Song& song) {
    std::string text;
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& instrument = song.instruments[static_cast<size_t>(i)];
        for (int k = 0; k < instrument.sample_count; ++k) {
            if (!instrument.samples[k] || instrument.samples[k]->name[0] == '\0') continue;
            text += "instrument " + hex_number(i) +
                    (k > 0 ? " sample " + std::to_string(k + 1) : std::string()) + " " +
                    instrument.samples[k]->name + "\n";
        }
    }
    return text;
}
