// The rule sets the player plays by. The demo's own rules are the ones its embedded song is
// written for; FastTracker 2's are the ones other composers' XM modules were written for,
// ProTracker's the ones of MOD modules and Scream Tracker 3's those of S3M modules. Wherever the
// demo's and FastTracker 2's rules differ, a named flag in PlayRules says which one the player
// follows: false is the demo's rule, true FastTracker 2's. The flags after them name where
// ProTracker or Scream Tracker 3 differ from FastTracker 2 (false: FastTracker 2's way), and the
// effect memory says how each effect remembers its parameter. The player reads the record from
// its PlayerState.
#pragma once

#include <cstring>
#include <string_view>

#include "player/effect_memory.h"
#include "song/song.h"

struct PlayRules {
    // Key-off without volume envelope. demo: silent till an instrument number; ft2: volume 0.
    bool key_off_zeroes_volume = false;
    // An envelope of one point. demo: off (as with no points); ft2: on, holding that point's value.
    bool single_point_envelope = false;
    // Kxx. demo: releases on the first tick; ft2: at tick xx, K00 on the first (the note ignored).
    bool key_off_at_tick = false;
    // EDx. demo: the cell acts at once, the note waits; ft2: ED1..EDF hold it all, ED0 is no delay.
    bool delay_holds_cell = false;
    // EEx. demo: the row's ticks count on; ft2: each repetition of the row counts them from 0.
    bool pattern_delay_repeats_row = false;
    // 9xx past the sample end. demo: rewinds the playing voice; ft2: the note starts silent.
    bool offset_past_end_silences = false;
    // 9xx. demo: its offset waits for the next note start; ft2: only the row's own note uses it.
    bool offset_needs_note = false;
    // An instrument number. demo: switches the instrument at once; ft2: at the next note.
    bool instrument_waits_for_note = false;
    // After an E6x loop. demo: the next pattern starts at row 0; ft2: at the loop's start row.
    bool loop_row_carries = false;
    // Txy. demo: every tick, muting its own ticks; ft2: later ticks, its mute stays after it ends.
    bool tremor_holds_mute = false;
    // Rxy. demo: counts the row's ticks; ft2: its own count, run on the first tick too.
    bool retrig_counts_own_ticks = false;
    // E9x. demo: E90 nothing, E9x keeps envelopes; ft2: E90 restarts the note, E9x its envelopes.
    bool retrigger_restarts_envelopes = false;
    // E5x. demo: sample finetune x for later notes; ft2: (x - 8) * 16 for the row's own note.
    bool finetune_for_row_note = false;
    // Sample finetune. demo: 1/128 semitone; ft2: FastTracker 2's steps of 1/16 (8 units).
    bool finetune_in_eighths = false;
    // Notes below C-0 or above B-9 after the relative note. demo: wrap modulo 256; ft2: not played.
    bool note_range_limited = false;
    // Panning envelope sustain. demo: left at the key-off; ft2: once held there, kept for good.
    bool pan_sustain_sticks = false;
    // Lxx. demo: moves the volume envelope; ft2: also the panning envelope, at FT2's position.
    bool envelope_position_both = false;
    // EAx and EBx. demo: one memory for both; ft2: a memory each.
    bool fine_volume_memories_apart = false;
    // Volume-column slides 6x, 7x, Dx, Ex. demo: the first tick too; ft2: the later ticks only.
    bool volume_column_slides_later = false;
    // EC0. demo: nothing; ft2: silences the note on the first tick.
    bool note_cut_on_first_tick = false;
    // Cxx above C40. demo: a volume above 64; ft2: 64.
    bool set_volume_limited = false;
    // Frequencies. demo: whole Hz, 100 at least, no top period; ft2: exact, periods 1..31999.
    bool exact_frequencies = false;
    // Gxx, Hxy. demo: other voices take it at their next volume change; ft2: every voice at once.
    bool global_volume_at_once = false;
    // Hxy memory. demo: one for the song; ft2: one per channel.
    bool global_slide_memory_per_channel = false;
    // 4xy, 7xy. demo: own sine, steps of 4, first tick too; ft2: FT2's table, first tick held.
    bool ft2_waveforms = false;
    // Autovibrato. demo: value then step, sweep by ticks; ft2: step then value, sweep while held.
    bool ft2_autovibrato = false;
    // 0xy. demo: ticks 1, 2, 3 play +x, +y, 0; ft2: counts from the row's end (speed 6: +y, +x, 0).
    bool arpeggio_counts_down = false;
    // Gains. demo: integer voice volume 0..127 panned linearly; ft2: full resolution, square root.
    bool fine_gains = false;

    // How a parameter of 0 reads (player/effect_memory.h): each effect's own memory, no memory
    // at all (ProTracker's slides), or one memory that most effects share (Scream Tracker 3).
    EffectMemory effect_memory = EffectMemory::own;
    // 9xx at or past the end of a looped sample. ft2: the note starts silent; st3: the offset
    // wraps round inside the loop.
    bool offset_wraps_in_loop = false;
    // SBx (E6x). ft2: the loop start stays; st3: the row after a finished loop is its new start.
    bool loop_start_moves_on = false;
    // Volume slides on the first tick where the song asks for fast slides (Scream Tracker 3.0).
    bool fast_slides_on_request = false;
    // Portamentos. ft2: down to period 1 and up to 31999; with the song's Amiga limits (MOD
    // always, S3M on its flag) within ProTracker's 113..856 (in the player's units four times
    // those).
    bool amiga_limits_on_request = false;
};

// The demo player's own rules: every flag off.
inline constexpr PlayRules DEMO_RULES{};

// FastTracker 2's: every flag set.
inline constexpr PlayRules FT2_RULES{
    .key_off_zeroes_volume = true,
    .single_point_envelope = true,
    .key_off_at_tick = true,
    .delay_holds_cell = true,
    .pattern_delay_repeats_row = true,
    .offset_past_end_silences = true,
    .offset_needs_note = true,
    .instrument_waits_for_note = true,
    .loop_row_carries = true,
    .tremor_holds_mute = true,
    .retrig_counts_own_ticks = true,
    .retrigger_restarts_envelopes = true,
    .finetune_for_row_note = true,
    .finetune_in_eighths = true,
    .note_range_limited = true,
    .pan_sustain_sticks = true,
    .envelope_position_both = true,
    .fine_volume_memories_apart = true,
    .volume_column_slides_later = true,
    .note_cut_on_first_tick = true,
    .set_volume_limited = true,
    .exact_frequencies = true,
    .global_volume_at_once = true,
    .global_slide_memory_per_channel = true,
    .ft2_waveforms = true,
    .ft2_autovibrato = true,
    .arpeggio_counts_down = true,
    .fine_gains = true,
};

// ProTracker's: FastTracker 2's where the two trackers agree, and ProTracker's own ways where
// they differ.
inline constexpr PlayRules PT_RULES = [] {
    PlayRules rules = FT2_RULES;
    rules.arpeggio_counts_down = false;
    rules.finetune_in_eighths = false;  // MOD finetunes are whole eighths already
    rules.effect_memory = EffectMemory::none;
    rules.amiga_limits_on_request = true;
    return rules;
}();

// Scream Tracker 3's.
inline constexpr PlayRules ST3_RULES = [] {
    PlayRules rules = FT2_RULES;
    rules.arpeggio_counts_down = false;
    rules.finetune_in_eighths = false;  // C2SPD tunings are exact
    rules.effect_memory = EffectMemory::shared;
    rules.offset_wraps_in_loop = true;
    rules.loop_start_moves_on = true;
    rules.fast_slides_on_request = true;
    rules.amiga_limits_on_request = true;
    return rules;
}();

// Every flag by name, in the order of the record (for listing and for tests).
struct RuleFlag {
    const char* name;
    bool PlayRules::*flag;
};
inline constexpr RuleFlag RULE_FLAGS[] = {
    {"key_off_zeroes_volume", &PlayRules::key_off_zeroes_volume},
    {"single_point_envelope", &PlayRules::single_point_envelope},
    {"key_off_at_tick", &PlayRules::key_off_at_tick},
    {"delay_holds_cell", &PlayRules::delay_holds_cell},
    {"pattern_delay_repeats_row", &PlayRules::pattern_delay_repeats_row},
    {"offset_past_end_silences", &PlayRules::offset_past_end_silences},
    {"offset_needs_note", &PlayRules::offset_needs_note},
    {"instrument_waits_for_note", &PlayRules::instrument_waits_for_note},
    {"loop_row_carries", &PlayRules::loop_row_carries},
    {"tremor_holds_mute", &PlayRules::tremor_holds_mute},
    {"retrig_counts_own_ticks", &PlayRules::retrig_counts_own_ticks},
    {"retrigger_restarts_envelopes", &PlayRules::retrigger_restarts_envelopes},
    {"finetune_for_row_note", &PlayRules::finetune_for_row_note},
    {"finetune_in_eighths", &PlayRules::finetune_in_eighths},
    {"note_range_limited", &PlayRules::note_range_limited},
    {"pan_sustain_sticks", &PlayRules::pan_sustain_sticks},
    {"envelope_position_both", &PlayRules::envelope_position_both},
    {"fine_volume_memories_apart", &PlayRules::fine_volume_memories_apart},
    {"volume_column_slides_later", &PlayRules::volume_column_slides_later},
    {"note_cut_on_first_tick", &PlayRules::note_cut_on_first_tick},
    {"set_volume_limited", &PlayRules::set_volume_limited},
    {"exact_frequencies", &PlayRules::exact_frequencies},
    {"global_volume_at_once", &PlayRules::global_volume_at_once},
    {"global_slide_memory_per_channel", &PlayRules::global_slide_memory_per_channel},
    {"ft2_waveforms", &PlayRules::ft2_waveforms},
    {"ft2_autovibrato", &PlayRules::ft2_autovibrato},
    {"arpeggio_counts_down", &PlayRules::arpeggio_counts_down},
    {"fine_gains", &PlayRules::fine_gains},
};

// The flags where ProTracker or Scream Tracker 3 differ from FastTracker 2 (off for both the demo
// and FastTracker 2), by name.
inline constexpr RuleFlag TRACKER_RULE_FLAGS[] = {
    {"offset_wraps_in_loop", &PlayRules::offset_wraps_in_loop},
    {"loop_start_moves_on", &PlayRules::loop_start_moves_on},
    {"fast_slides_on_request", &PlayRules::fast_slides_on_request},
    {"amiga_limits_on_request", &PlayRules::amiga_limits_on_request},
};

// The rule sets by name. `own` stands for the rules of the tracker the module's format comes
// from: ft2 for XM, pt for MOD, st3 for S3M.
enum class RuleSet { demo, ft2, pt, st3, own };

inline RuleSet tracker_rule_set(ModuleFormat format) {
    switch (format) {
    case ModuleFormat::mod: return RuleSet::pt;
    case ModuleFormat::s3m: return RuleSet::st3;
    case ModuleFormat::xm: break;
    }
    return RuleSet::ft2;
}

// The record of a rule set (`own` as ft2's: with no module to ask).
inline const PlayRules& rules_of(RuleSet set) {
    switch (set) {
    case RuleSet::demo: return DEMO_RULES;
    case RuleSet::pt: return PT_RULES;
    case RuleSet::st3: return ST3_RULES;
    case RuleSet::ft2:
    case RuleSet::own: break;
    }
    return FT2_RULES;
}

// The rules a song plays by under a rule set (`own`: its format's tracker's). OpenMPT plays the
// modules it wrote without FastTracker 2's coarse finetune steps, so their composers heard exact
// finetunes: with ft2 such a module keeps them.
inline PlayRules rules_for(RuleSet set, const Song& song) {
    if (set == RuleSet::own) set = tracker_rule_set(song.format);
    PlayRules rules = rules_of(set);
    if (std::strncmp(song.tracker, "OpenMPT", 7) == 0) rules.finetune_in_eighths = false;
    return rules;
}

// The names the command line gives them.
inline const char* rule_set_name(RuleSet set) {
    switch (set) {
    case RuleSet::demo: return "demo";
    case RuleSet::pt: return "pt";
    case RuleSet::st3: return "st3";
    case RuleSet::own: return "own";
    case RuleSet::ft2: break;
    }
    return "ft2";
}

// Parses a rule set's name; false for any other text.
inline bool parse_rule_set(std::string_view name, RuleSet& set) {
    for (const RuleSet known :
         {RuleSet::demo, RuleSet::ft2, RuleSet::pt, RuleSet::st3, RuleSet::own}) {
        if (name == rule_set_name(known)) {
            set = known;
            return true;
        }
    }
    return false;
}
