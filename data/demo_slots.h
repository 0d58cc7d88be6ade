// SPDX-License-Identifier: MIT
// The bank slots that the demo's patch sets render into and park their phrases in (data/demo.h
// holds the rest of the demo's wiring). Only <cstdint>, so that bench/run can build an older
// engine with this tree's patch sets.
#pragma once

#include <cstdint>

// The bank slots of the demo's sounds.
namespace demo_slot {

inline constexpr uint8_t KICK = 1;
inline constexpr uint8_t TICK = 2;  // a noise tick the phrases play
inline constexpr uint8_t SNARE = 4;
inline constexpr uint8_t TONE = 6;  // the shaped tone the phrases play at pitch
// The work slot of the phrase pipeline: every phrase set leaves its sequence here and the loop
// effects process it in place.
inline constexpr uint8_t PHRASE = 7;
inline constexpr uint8_t CYMBALS = 8;
inline constexpr uint8_t LEAD = 9;
inline constexpr uint8_t TOM = 11;
inline constexpr uint8_t BASS = 14;
// Where the phrases are parked once processed.
inline constexpr uint8_t KIT_PHRASE = 15;
inline constexpr uint8_t PHRASE_1 = 16;
inline constexpr uint8_t PHRASE_2 = 17;
inline constexpr uint8_t PHRASE_3 = 18;

}  // namespace demo_slot
