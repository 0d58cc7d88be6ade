// The two rule sets the player plays by. The demo's own rules are the ones its embedded song is
// written for; FastTracker 2's are the ones other composers' modules were written for. Wherever
// the two differ, a named flag in PlayRules says which one the player follows: false is the
// demo's rule, true FastTracker 2's. The player reads the record from its PlayerState.
#pragma once

#include <string_view>

struct PlayRules {
    // Key-off without volume envelope. demo: silent until an instrument number; ft2: volume 0.
    bool key_off_zeroes_volume = false;
    // An envelope of one point. demo: off (as with no points); ft2: on, holding that point's value.
    bool single_point_envelope = false;
    // Kxx. demo: releases on the first tick; ft2: at tick xx, K00 on the first (the note ignored).
    bool key_off_at_tick = false;
    // EDx. demo: the cell acts at once, the note waits; ft2: ED1..EDF hold the whole cell, ED0 none.
    bool delay_holds_cell = false;
    // EEx. demo: the row's ticks count on; ft2: each repetition of the row counts them from 0.
    bool pattern_delay_repeats_row = false;
    // 9xx at or beyond the sample end. demo: rewinds the playing voice; ft2: the note starts silent.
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
    // Notes below C-0 or above B-9 after the relative note. demo: wrap modulo 256; ft2: not played.
    bool note_range_limited = false;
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
    // 0xy. demo: ticks 1, 2, 3 play +x, +y, 0; ft2: counts from the row's end (speed 6: +y, +x, 0).
    bool arpeggio_counts_down = false;
    // Gains. demo: integer voice volume 0..127 panned linearly; ft2: full resolution, square root.
    bool fine_gains = false;
};

// Today's behaviour of the demo player.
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
    .note_range_limited = true,
    .envelope_position_both = true,
    .fine_volume_memories_apart = true,
    .volume_column_slides_later = true,
    .note_cut_on_first_tick = true,
    .set_volume_limited = true,
    .arpeggio_counts_down = true,
    .fine_gains = true,
};

enum class RuleSet { demo, ft2 };

inline const PlayRules& rules_of(RuleSet set) { return set == RuleSet::ft2 ? FT2_RULES : DEMO_RULES; }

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
