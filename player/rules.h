// The two rule sets the player plays by. The demo's own rules are the ones its embedded song is
// written for; FastTracker 2's are the ones other composers' modules were written for. Wherever
// the two differ, a named flag in PlayRules says which one the player follows: false is the
// demo's rule, true FastTracker 2's. The player reads the record from its PlayerState.
#pragma once

#include <cstring>
#include <string_view>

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

// One flag per rule: false is the demo's rule, true FastTracker 2's.
struct PlayRules {
#define PLAY_RULE_FIELD(name, ft2, what, demo_rule, ft2_rule) bool name = false;
    PLAY_RULE_LIST(PLAY_RULE_FIELD)
#undef PLAY_RULE_FIELD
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

enum class RuleSet { demo, ft2 };

inline const PlayRules& rules_of(RuleSet set) {
    return set == RuleSet::ft2 ? FT2_RULES : DEMO_RULES;
}

// The rules a song plays by under a rule set. OpenMPT plays the modules it wrote without
// FastTracker 2's coarse finetune steps, so their composers heard exact finetunes: with ft2 such
// a module keeps them.
inline PlayRules rules_for(RuleSet set, const Song& song) {
    PlayRules rules = rules_of(set);
    if (std::strncmp(song.tracker, "OpenMPT", 7) == 0) rules.finetune_in_eighths = false;
    return rules;
}

// "demo" or "ft2", as the command line names them.
inline const char* rule_set_name(RuleSet set) { return set == RuleSet::ft2 ? "ft2" : "demo"; }

// Parses a rule set's name; false for any other text.
inline bool parse_rule_set(std::string_view name, RuleSet& set) {
    if (name == "demo") {
        set = RuleSet::demo;
    } else if (name == "ft2") {
        set = RuleSet::ft2;
    } else {
        return false;
    }
    return true;
}
