// SPDX-License-Identifier: MIT
// The rule sets the player plays by. The demo's own rules are the ones its embedded song is
// written for; FastTracker 2's are the ones other composers' XM modules were written for,
// ProTracker's the ones of MOD modules and Scream Tracker 3's those of S3M modules. Wherever the
// demo's and FastTracker 2's rules differ, a named flag in PlayRules says which one the player
// follows: false is the demo's rule, true FastTracker 2's. The flags of a second list name where
// ProTracker or Scream Tracker 3 differ from FastTracker 2 (false: FastTracker 2's way), and the
// effect memory says how each effect remembers its parameter. The player reads the record from
// its PlayerState.
#pragma once

#include <cstring>
#include <string_view>

#include "player/effect_memory.h"
#include "song/song.h"

// Every rule in one list: RULE(name, ft2, what, demo's rule, FastTracker 2's rule). The flags,
// their defaults (the demo's rule), FT2_RULES and RULE_FLAGS all come from it; a rule set of
// another tracker adds a column. `ft2` is the flag's value in FT2_RULES.
// clang-format off
#define PLAY_RULE_LIST(RULE)                                                                      \
    RULE(key_off_zeroes_volume, true,                                                             \
         "Key-off without volume envelope", "silent till an instrument number", "volume 0")       \
    RULE(single_point_envelope, true,                                                             \
         "An envelope of one point", "off (as with no points)", "on, holding that point's value") \
    RULE(key_off_at_tick, true,                                                                   \
         "Kxx", "releases on the first tick", "at tick xx, K00 on the first (the note ignored)")  \
    RULE(delay_holds_cell, true,                                                                  \
         "EDx", "the cell acts at once, the note waits", "ED1..EDF hold it all, ED0 is no delay") \
    RULE(pattern_delay_repeats_row, true,                                                         \
         "EEx", "the row's ticks count on", "each repetition of the row counts them from 0")      \
    RULE(offset_past_end_silences, true,                                                          \
         "9xx past the sample end", "rewinds the playing voice", "the note starts silent")        \
    RULE(offset_needs_note, true,                                                                 \
         "9xx", "its offset waits for the next note start", "only the row's own note uses it")    \
    RULE(instrument_waits_for_note, true,                                                         \
         "An instrument number", "switches the instrument at once", "at the next note")           \
    RULE(loop_row_carries, true,                                                                  \
         "After an E6x loop", "the next pattern starts at row 0", "at the loop's start row")      \
    RULE(tremor_holds_mute, true,                                                                 \
         "Txy", "every tick, muting its own ticks", "later ticks, its mute stays after it ends")   \
    RULE(retrig_counts_own_ticks, true,                                                           \
         "Rxy", "counts the row's ticks", "its own count, run on the first tick too")             \
    RULE(retrigger_restarts_envelopes, true,                                                      \
         "E9x", "E90 nothing, E9x keeps envelopes", "E90 restarts the note, E9x its envelopes")   \
    RULE(finetune_for_row_note, true,                                                             \
         "E5x", "sample finetune x for later notes", "(x - 8) * 16 for the row's own note")       \
    RULE(finetune_in_eighths, true,                                                               \
         "Sample finetune", "1/128 semitone", "FastTracker 2's steps of 1/16 (8 units)")          \
    RULE(note_range_limited, true,                                                                \
         "Notes below C-0 or above B-9 after the relative note", "wrap modulo 256", "not played") \
    RULE(pan_sustain_sticks, true,                                                                \
         "Panning envelope sustain", "left at the key-off", "once held there, kept for good")     \
    RULE(envelope_position_both, true,                                                            \
         "Lxx", "moves the volume envelope", "also the panning envelope, at FT2's position")      \
    RULE(fine_volume_memories_apart, true,                                                        \
         "EAx and EBx", "one memory for both", "a memory each")                                   \
    RULE(volume_column_slides_later, true,                                                        \
         "Volume-column slides 6x, 7x, Dx, Ex", "the first tick too", "the later ticks only")     \
    RULE(note_cut_on_first_tick, true,                                                            \
         "EC0", "nothing", "silences the note on the first tick")                                 \
    RULE(set_volume_limited, true,                                                                \
         "Cxx above C40", "a volume above 64", "64")                                              \
    RULE(exact_frequencies, true,                                                                 \
         "Frequencies", "whole Hz, 100 at least, no top period", "exact, periods 1..31999")       \
    RULE(global_volume_at_once, true,                                                             \
         "Gxx, Hxy", "other voices take it at their next volume change", "every voice at once")   \
    RULE(global_slide_memory_per_channel, true,                                                   \
         "Hxy memory", "one for the song", "one per channel")                                     \
    RULE(vibrato_tremolo_unrounded, true,                                                         \
         "4xy, 7xy", "own sine, steps of 4, first tick too", "32-entry table, first tick held")   \
    RULE(autovibrato_steps_first, true,                                                           \
         "Autovibrato", "value then step, sweep by ticks", "step then value, sweep while held")   \
    RULE(arpeggio_counts_down, true,                                                              \
         "0xy", "ticks 1, 2, 3 play +x, +y, 0", "counts from the row's end (speed 6: +y, +x, 0)") \
    RULE(fine_gains, true,                                                                        \
         "Gains", "integer voice volume 0..127 panned linearly", "full resolution, square root")  \
    RULE(amiga_period_table, true,                                                                \
         "Amiga periods", "13.375 * 2^(n/12), finetune in straight steps", "FT2's period table")  \
    RULE(tone_porta_keeps_direction, true,                                                        \
         "3xx without a note", "heads for its target", "goes on in the direction it last had")    \
    RULE(zero_period_stops_voice, true,                                                           \
         "Period 0", "the voice keeps its step", "the voice stands still")                        \
    RULE(porta_up_to_period_1, true,                                                              \
         "1xx", "stops at period 56", "stops at period 1")                                        \
    RULE(volume_pan_slides_stop_at_edges, true,                                                   \
         "Volume-column Dx, Ex", "no limit (the voice takes 0..255)", "stop at 0 and 255")        \
    RULE(volume_pan_slide_left_0_hard_left, true,                                                 \
         "Volume-column D0", "nothing", "pans hard left")                                         \
    RULE(envelope_position_slope_unsigned, true,                                                  \
         "Lxx on a falling segment", "falls with it", "FT2's unsigned slope: rises, then 0 or 64")
// clang-format on

// The rules where ProTracker or Scream Tracker 3 differ from FastTracker 2, off for the demo and
// FastTracker 2: TRACKER_RULE(name, pt, st3, what, FastTracker 2's rule, the other tracker's).
// clang-format off
#define TRACKER_RULE_LIST(RULE)                                                                   \
    RULE(offset_wraps_in_loop, false, true,                                                       \
         "9xx past a looped sample's end", "the note starts silent",                              \
         "st3: the offset goes round the loop")                                                   \
    RULE(loop_start_moves_on, false, true,                                                        \
         "SBx (E6x)", "the loop start stays",                                                     \
         "st3: the row after a finished loop starts the next")                                    \
    RULE(fast_slides_on_request, false, true,                                                     \
         "Volume slides where the song asks for fast ones", "later ticks only",                   \
         "st3: Dxy slides on the first tick too")                                                 \
    RULE(amiga_limits_on_request, true, true,                                                     \
         "Portamentos where the song asks for Amiga limits", "periods 1..31999",                  \
         "pt, st3: within ProTracker's 113..856")                                                 \
    RULE(amiga_limits_hold_notes, false, true,                                                    \
         "Notes where the song asks for Amiga limits", "play at their own periods",               \
         "st3: within the limits too, as the portamentos")                                        \
    RULE(offset_kept_until_instrument, false, true,                                               \
         "Oxx's offset", "for the row's note only",                                               \
         "st3: kept for notes without an instrument number until the next one")                   \
    RULE(pal_amiga_clock, true, false,                                                            \
         "Amiga periods' frequency", "1712 * 8363 / period",                                      \
         "pt: the PAL Amiga's clock, 4 * 3546895 / period")                                       \
    RULE(protracker_period_table, true, false,                                                    \
         "A note's Amiga period at finetune 0", "FastTracker 2's table (one octave scaled)",       \
         "pt: ProTracker's own three octaves, rounded each on its own (E-3 is 170, not 169.5)")   \
    RULE(sample_end_fades, true, false,                                                           \
         "A sample that ends away from zero", "steps to silence",                                 \
         "pt: what its last frame added fades out (1/256 a frame), as OpenMPT's mixer")          \
    RULE(note_starts_unramped, true, false,                                                       \
         "A note's start", "its gain ramps up from 0 over 2.9 ms",                                \
         "pt: at its gain from the first frame, as the Amiga plays it")                           \
    RULE(instrument_swaps_sample, true, false,                                                    \
         "An instrument number without a note", "its volume only; the sample waits for a note",   \
         "pt: its volume and finetune now; the playing sample ends, then the new one's loop")     \
    RULE(retrigger_on_first_tick, true, false,                                                    \
         "E9x", "E90 restarts the note; x > 0 retriggers on ticks x, 2x, ... after the first",    \
         "pt: E90 nothing; x > 0 on the first tick too where the cell has no note")               \
    RULE(offset_moves_start, true, false,                                                         \
         "9xx", "the row's note starts at the offset",                                            \
         "pt: moves the channel's sample start, twice beside a note, till an instrument number") \
    RULE(tempo_on_next_tick, true, false,                                                         \
         "Fxx from F20 (the tempo)", "from the tick it is on",                                    \
         "pt: from the tick after (the CIA timer takes it at its next interrupt)")                \
    RULE(delay_break_skips_row, true, false,                                                      \
         "Bxx or Dxy beside EEx (x > 0)", "go to the target row",                                 \
         "pt: the row after the target (the target row is skipped)")                              \
    RULE(period_64_highest_pitch, false, true,                                                    \
         "Periods below 64", "play as they are",                                                  \
         "st3: play at 64, while the channel's own period goes on below")                         \
    RULE(slides_stop_at_period_0, false, true,                                                    \
         "Fxx and Exx towards and at period 0", "Fxx stops at period 1",                          \
         "st3: Fxx stops at 0, which ends the note; no slide moves a period of 0")                \
    RULE(porta_instrument_volume_and_tuning, false, true,                                         \
         "An instrument number on a tone-portamento row", "the playing sample's volume again",    \
         "st3: the named sample's volume and tuning, if it has data; the old sample plays on")    \
    RULE(notes_above_b9_play, false, true,                                                        \
         "Notes above B-9 after the sample's tuning", "not played",                               \
         "st3: played, at the periods beyond (a C2SPD far above 8363 Hz)")                        \
    RULE(combined_slides_as_dxy, false, true,                                                     \
         "The volume slide of Kxy and Lxy (6xy, 5xy)", "up by x first, else down by y",           \
         "st3: as Dxy, down by y first; xF and Fy do nothing")                                    \
    RULE(retrigger_keeps_period, false, true,                                                     \
         "Qxy (Rxy)", "restarts the note at its own period",                                      \
         "st3: restarts the sample at the period the slides have left")
// clang-format on

// One flag per rule: false is the demo's rule, true FastTracker 2's; then the trackers' flags,
// and how effects remember their parameters (player/effect_memory.h).
struct PlayRules {
#define PLAY_RULE_FIELD(name, ft2, what, demo_rule, ft2_rule) bool name = false;
    PLAY_RULE_LIST(PLAY_RULE_FIELD)
#undef PLAY_RULE_FIELD
#define TRACKER_RULE_FIELD(name, pt, st3, what, ft2_rule, tracker_rule) bool name = false;
    TRACKER_RULE_LIST(TRACKER_RULE_FIELD)
#undef TRACKER_RULE_FIELD
    // How a parameter of 0 reads: each effect's own memory, no memory at all (ProTracker's
    // slides), or one memory that most effects share (Scream Tracker 3).
    EffectMemory effect_memory = EffectMemory::own;
};

// The demo player's own rules: every flag off.
inline constexpr PlayRules DEMO_RULES{};

// FastTracker 2's: each flag as the list's ft2 column gives it.
inline constexpr PlayRules FT2_RULES = [] {
    PlayRules rules{};
#define PLAY_RULE_FT2(name, ft2, what, demo_rule, ft2_rule) rules.name = ft2;
    PLAY_RULE_LIST(PLAY_RULE_FT2)
#undef PLAY_RULE_FT2
    return rules;
}();

// ProTracker's and Scream Tracker 3's: FastTracker 2's where the trackers agree, the second list's
// columns, their effect memories, and both play the arpeggio from the row's first tick (+x, +y,
// 0) with finetunes as the module has them (MOD's are whole eighths already, C2SPD's exact).
inline constexpr PlayRules PT_RULES = [] {
    PlayRules rules = FT2_RULES;
#define TRACKER_RULE_PT(name, pt, st3, what, ft2_rule, tracker_rule) rules.name = pt;
    TRACKER_RULE_LIST(TRACKER_RULE_PT)
#undef TRACKER_RULE_PT
    rules.arpeggio_counts_down = false;
    rules.finetune_in_eighths = false;
    rules.effect_memory = EffectMemory::none;
    return rules;
}();

inline constexpr PlayRules ST3_RULES = [] {
    PlayRules rules = FT2_RULES;
#define TRACKER_RULE_ST3(name, pt, st3, what, ft2_rule, tracker_rule) rules.name = st3;
    TRACKER_RULE_LIST(TRACKER_RULE_ST3)
#undef TRACKER_RULE_ST3
    rules.arpeggio_counts_down = false;
    rules.finetune_in_eighths = false;
    rules.effect_memory = EffectMemory::shared;
    return rules;
}();

// Every flag by name, in the order of the record (for listing and for tests), with what it
// switches between.
struct RuleFlag {
    const char* name;
    bool PlayRules::*flag;
    const char* what;       // the effect or behaviour concerned
    const char* demo_rule;  // what the player does with the flag off
    const char* ft2_rule;   // and with it on
};
inline constexpr RuleFlag RULE_FLAGS[] = {
#define PLAY_RULE_ENTRY(name, ft2, what, demo_rule, ft2_rule) \
    {#name, &PlayRules::name, what, demo_rule, ft2_rule},
    PLAY_RULE_LIST(PLAY_RULE_ENTRY)
#undef PLAY_RULE_ENTRY
};

// The trackers' flags by name: `demo_rule` is FastTracker 2's (and the demo's) rule, `ft2_rule`
// the other tracker's.
inline constexpr RuleFlag TRACKER_RULE_FLAGS[] = {
#define TRACKER_RULE_ENTRY(name, pt, st3, what, ft2_rule, tracker_rule) \
    {#name, &PlayRules::name, what, ft2_rule, tracker_rule},
    TRACKER_RULE_LIST(TRACKER_RULE_ENTRY)
#undef TRACKER_RULE_ENTRY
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
