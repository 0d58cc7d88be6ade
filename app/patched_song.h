// SPDX-License-Identifier: MIT
// A song played with the instruments of a patch file: the file's set rendered into an empty bank,
// and the loader's sample hook that fills each instrument's samples from the slot the file's
// instrument table names for it, as the demo fills its own song (synth/slot_fill.h). The module's
// own sample data is never read: a sample keeps its header's length, loop and tuning, a longer
// slot is cut at that length, a shorter one leaves silence after its end, and a sample without a
// slot in the table is silent. Also the template: a module of the bank's sounds alone.
#pragma once

#include <memory>
#include <string>

#include "song/module_reader.h"
#include "song/song.h"
#include "synth/patch_text.h"
#include "synth/render.h"
#include "synth/sample_bank.h"
#include "synth/slot_fill.h"

// A bank slot (44100 Hz) as a sample: its values 16-bit as the loader's hook writes them (a
// module loaded with the bank gets the same), one-shot at full volume in the centre, named `name`
// (cut at 22 characters), and tuned so that C-4 plays it at its own rate, as the song text's
// samples are tuned: relative note 29 with finetune -28, linear period 7680 - 77 * 64 + 14 = 2766,
// 8363 * 2^((4608 - 2766) / 768) = 44092 Hz (0.3 cent flat: the nearest the periods' 1/64
// semitone steps come). Empty (no data) for an empty slot.
inline constexpr int8_t BANK_RELATIVE_NOTE = 29;
inline constexpr int8_t BANK_FINETUNE = -28;
std::unique_ptr<Sample> bank_slot_sample(const SampleBank& bank, int slot, const std::string& name);

// The bank of a patch file and the hook's context over it. Not copyable: `slots` points into it.
struct PatchedBank {
    PatchText text;
    std::unique_ptr<SampleBank> bank;
    SlotFill slots{nullptr, nullptr, 0};

    PatchedBank() = default;
    PatchedBank(const PatchedBank&) = delete;
    PatchedBank& operator=(const PatchedBank&) = delete;

    // The loader's hook for a song loaded with this bank.
    SampleFill fill() { return SampleFill{fill_sample_from_slots, &slots}; }
};

// Reads the patch file at `path` and renders its set into an empty bank. Null after a message
// (the file's error; with `needs_table`, a file without instrument lines), or null after an
// interrupt (console_interrupt_signal set).
std::unique_ptr<PatchedBank> load_patched_bank(const std::string& path, bool needs_table);

// Renders the set of a text already read (read_patch_text) into an empty bank, with its table as
// the hook's; null after an interrupt stopped the render. `ops_done` (when given) is told after
// each op, as render_patch_set tells it, and stops the render by returning false; without it the
// render stops at an interrupt.
std::unique_ptr<PatchedBank> render_patched_bank(PatchText text, OpsDone ops_done = nullptr,
                                                 void* context = nullptr);

// Tells (on standard error) each entry of the table that names an instrument or a sample the song
// lacks, which therefore plays nothing: `song_name` is how the song is named in the message.
void report_unused_entries(const PatchedBank& patched, const Song& song,
                           const std::string& song_name);

// The template: a module with the bank's sounds as instruments and one empty pattern, to compose
// with in a tracker. With an instrument table its instruments stand at the table's numbers (an
// instrument of several samples has them at the table's sample numbers, every note mapped to its
// first); without one, every slot that holds a sound is an instrument, in slot order from 01.
// Each is named by its slot, its samples 16-bit as the hook writes them, and tuned so that C-4
// plays the slot at its own rate (44100 Hz). `title` is the module's name (cut at 20 characters).
std::unique_ptr<Song> template_song(const PatchedBank& patched, const std::string& title);

// The instrument table lines that play a template's instruments (each by its first sample's
// name, the slot's), one a line: "instrument 01 kick\n...".
std::string template_table_text(const Song& song);
