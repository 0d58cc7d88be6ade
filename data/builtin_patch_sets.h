// SPDX-License-Identifier: MIT
// The six patch sets built into the program. Each is serialised once, on first use, from the
// readable parameters in builtin_patch_sets.cpp.
#pragma once

#include "synth/patch_set.h"

// Drums, tones and the first phrase: slots 1, 2, 4, 6, 8, 9, 11 and a phrase in slot 7.
const PatchSetData& patch_set_kit();
// The bass/lead tone in slot 14.
const PatchSetData& patch_set_tone();
// The effects chain that processes the phrase in slot 7 in place.
const PatchSetData& patch_set_loop_fx();
// Phrases 1 to 3, each a note sequence into slot 7.
const PatchSetData& patch_set_phrase_1();
const PatchSetData& patch_set_phrase_2();
const PatchSetData& patch_set_phrase_3();
