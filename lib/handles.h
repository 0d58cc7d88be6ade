// SPDX-License-Identifier: MIT
// The records behind the library's handles (lib/zoramel.h), for its own sources, for the
// program (which plays a module on the device through the direct path, audio/playback.h) and
// for the tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/song_renderer.h"
#include "lib/zoramel.h"
#include "song/song.h"
#include "synth/engine_state.h"
#include "synth/patch_set.h"
#include "synth/patch_text.h"
#include "synth/sample_bank.h"

struct zoramel_module {
    const Song* song = nullptr;
    std::unique_ptr<const Song> owned;  // the song, unless it is borrowed
    // The caller's reference and one for each player; the last release deletes the module.
    mutable std::atomic<int32_t> references{1};
};

struct zoramel_player {
    const zoramel_module* module = nullptr;  // holds one reference
    // The song's play state and its frames (the frames of the device ring's block fill): loop and
    // volume are the renderer's passes (0 or 1) and gain.
    SongRenderer renderer;
};

struct zoramel_bank {
    SampleBank bank;
    EngineState engine;
};

struct zoramel_patch_text {
    PatchText text;
};

// The caller's set as the engine's PatchSet, or ZORAMEL_ERROR_ARGUMENT (the message naming
// `call`) for a NULL set, or NULL streams that claim values.
zoramel_status patch_set_of(const char* call, const zoramel_patch_set* set, PatchSet* out);

// A module handle around a song that was loaded or built elsewhere (the demo's, the tests'), for
// players of the library: owning it, or borrowing one that outlives the module and its players.
// Null when memory runs out.
zoramel_module* module_from_song(std::unique_ptr<const Song> song) noexcept;
zoramel_module* module_borrowing(const Song& song) noexcept;

inline const Song& module_song(const zoramel_module& module) { return *module.song; }

// Takes a reference to the module (a player does), and gives one up: the last deletes it.
void hold_module(const zoramel_module& module);
void release_module(const zoramel_module* module);

// Owners that free the handles.
struct ModuleRelease {
    void operator()(zoramel_module* module) const { zoramel_module_free(module); }
};
struct PlayerRelease {
    void operator()(zoramel_player* player) const { zoramel_player_free(player); }
};
struct BankRelease {
    void operator()(zoramel_bank* bank) const { zoramel_bank_free(bank); }
};
using ModulePtr = std::unique_ptr<zoramel_module, ModuleRelease>;
using PlayerPtr = std::unique_ptr<zoramel_player, PlayerRelease>;
using BankPtr = std::unique_ptr<zoramel_bank, BankRelease>;
