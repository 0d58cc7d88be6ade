// SPDX-License-Identifier: MIT
// The patch text: a readable, diffable form of one patch set, read into exactly the streams the
// engine takes (synth/patch_set.h) and written back from them.
//
// The format, line by line (a '#' at the start of a line or after a blank starts a comment):
//
//   include "drums.zpt"           the lines of another file, here; its path relative to this one
//   slot kick 1                   names bank slot 1 (1..19) "kick"; a name starts with a letter
//   slot phrase 7 input           ... and says that the slot holds a sound before the set runs
//                                 (an earlier set's): only such a slot may be read before an op
//                                 of this set writes it
//   noise_tone kick duration=0.5 frequency=180 sine_multiplier=1 ...
//                                 one op: its kind (op_kinds.h keywords), its target slot, then
//                                 its parameters by their names in synth/op_params.h, in any
//                                 order; a parameter left out is 0
//     lowpass_knob=0.85           a line that starts with a parameter continues the op above
//   mix lead weight0=1 source0=tone weight1=0.5 source1=14
//                                 array members by name and index from 0
//   band_shaper lead transfer_curve=[0,0 0.5,0.6 1,0.95]
//                                 a breakpoint table: points x,y (1..255 of them)
//   sequence phrase ticks_per_row=12 tempo=108
//     00 | C-4 tone ..  | C-3 2 45
//     03 | --- .    1   | --- . ..
//                                 a note sequence's rows, as the song text lays out pattern
//                                 rows: the row number (decimal, rising; rows not written are
//                                 empty), then one cell per channel: a note (C-4 is 48 and plays
//                                 the slot at its own speed; --- none), a slot by name or number
//                                 (. none) and a volume 1..100 (.. no change). channels= and
//                                 rows= may be given; otherwise the cells of the first row and
//                                 the last row's number tell them
//   trailing ints 0               stream values after every op's, which no op reads
//   instrument 06 kick            the instrument table: song instrument 06 (numbered from 01 in
//   instrument 09 sample 2 crash  hex, 01..80, as pattern cells and the song text show them)
//                                 plays slot kick (a name or a number 1..19), every sample of
//                                 it; or only its sample 2 (numbered from 1, 1..16) plays the
//                                 slot. An entry for one sample holds over the instrument's
//                                 own; each instrument and sample is named once, and the slot
//                                 must be one an op of the set writes (or an input slot)
//
// Floats are the streams' single-precision values: a decimal number is rounded to the nearest,
// and the writer prints the shortest text that reads back to the same value. Bytes are 0..255,
// ints 32-bit.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "synth/op_params.h"
#include "synth/patch_set.h"
#include "synth/sample_bank.h"
#include "synth/slot_fill.h"

// Names of bank slots by number; "" for a slot without one.
using SlotNames = std::array<std::string, BANK_SLOTS>;

// Gives the text of the file at `path` (as an include line names it, joined to the directory of
// the file that includes it) in *text; false when it cannot be read.
using PatchTextSource = std::function<bool(const std::string& path, std::string* text)>;

// The instrument table's bounds as the text numbers them: instruments 01..80 (hex), samples
// 1..16 of each.
inline constexpr int PATCH_TEXT_INSTRUMENTS = 128;
inline constexpr int PATCH_TEXT_SAMPLES = 16;

// What a patch text reads as.
struct PatchText {
    PatchSetData set;
    SlotNames names;  // the slots the text names
    // Its instrument lines in the order they stand, 0-based (the loader's hook's indices); sample
    // -1 for a whole instrument. The hook's table: SlotFill::samples.
    std::vector<InstrumentSlot> instruments;
};

// Reads `text` (named `source_name` in messages, and the base of its include paths) into *out.
// The set it gives has passed check_patch_set from an empty bank. On failure returns false with
// "SOURCE:LINE:COLUMN: what was expected" in *error and *out unchanged. `include` reads included
// files; without one an include line is an error. At most 16 includes deep.
bool read_patch_text(std::string_view text, const std::string& source_name,
                     const PatchTextSource& include, PatchText* out, std::string* error);

// read_patch_text of the file at `path`, its includes read from files.
bool read_patch_file(const std::string& path, PatchText* out, std::string* error);

// The whole file at `path` into *text, as read_patch_file reads a patch file and its includes
// (a reader that wraps it sees every file a text takes); false when it cannot be read.
bool read_patch_source(const std::string& path, std::string* text);

// The text of `set`, its slots named by `names` (a slot without a name as slotN); reading it gives
// the same streams. False with the reason in *error when the set holds something the text cannot
// show: a code that is no kind, a byte the engine skips that is not 0, a note event outside the
// row's forms (a note above B-9, a slot above 19, a volume above 100).
bool write_patch_text(const PatchSet& set, const SlotNames& names, std::string* text,
                      std::string* error);

// The text of a whole patch text: the set and its names as above, then its instrument table.
bool write_patch_text(const PatchText& patches, std::string* text, std::string* error);

// Parses one row of sequence events without its row number: `channels` cells separated by '|',
// each a note, a slot number ('.' for none) and a volume (".." for none) as above. False for a
// malformed row.
bool parse_sequence_row(std::string_view row, int channels, std::vector<SequenceEvent>& events);
