// SPDX-License-Identifier: MIT
// A module of another format (MOD, S3M) made into one that plays the same as an XM under
// FastTracker 2's rules, for the XM writer: what XM cannot say directly is said in its terms.
#pragma once

#include <memory>
#include <string>

#include "song/song.h"

// The converted copy (an XM module is returned as a plain copy):
// - channel pans: XM has none, so every instrument is copied once per channel pan it plays at,
//   each copy's sample carrying that pan (instruments beyond XM's 128 fall back to the first
//   copy, and *note says so);
// - the effects XM lacks (CellEffect): speed and tempo as Fxx, the slides with fine forms as
//   EAx/EBx, E1x/E2x, X1x/X2x or the plain slides;
// - effect memories: a parameter of 0 that the module's tracker reads otherwise than FastTracker
//   2 (ProTracker: no memory; Scream Tracker 3: one shared memory) becomes the parameter it
//   stands for, found by walking the order list, or no effect;
// - the global volume at the start as a Gxx on the first row, an odd channel count made even.
// *note (when given) receives what could not be kept, or stays empty.
std::unique_ptr<Song> convert_for_xm(const Song& song, std::string* note = nullptr);
