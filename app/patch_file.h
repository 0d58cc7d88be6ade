// SPDX-License-Identifier: MIT
// A patch text from a file rendered into a bank, and its slots found by name: what
// --export-samples, --slot and --audition share.
#pragma once

#include <functional>
#include <string>

#include "synth/engine_state.h"
#include "synth/patch_text.h"
#include "synth/sample_bank.h"

// Reads the patch text at `path` and renders its set into `bank` (set up empty). False with the
// reason in *error: the reader's "FILE:LINE:COLUMN: what was expected", a file that cannot be read,
// or "" for a render that an interrupt stopped. *names (when given) receives the slots' names.
// `reading` (when given) is told each file just before it is read or tried, the patch file first.
using FileReading = std::function<void(const std::string& path)>;
// `threads` above 1 (0: one per CPU) renders independent ops side by side (render_steps: the
// same samples); an interrupt then stops the render once it is done rather than after an op.
bool render_patch_file(const std::string& path, SampleBank& bank, EngineState& engine,
                       SlotNames* names, std::string* error, const FileReading& reading = {},
                       int threads = 1);

// Renders the set of `patches` into `bank` (set up empty), stopping at an interrupt: one op at a
// time, or with `threads` above 1 (0: one per CPU) independent ops side by side (render_steps: the
// same samples), stopping then once the render is done. False when an interrupt stopped it.
bool render_patch_text(const PatchText& patches, SampleBank& bank, EngineState& engine,
                       int threads = 1);

// The slot that `word` names: a number 1..19 or a name the text gives. -1 with "OPTION WORD: no
// such slot in FILE (a number 1..19 or one of kick, bass)" in *error.
int find_slot(const std::string& word, const SlotNames& names, const std::string& option,
              const std::string& file, std::string* error);
