// SPDX-License-Identifier: MIT
// Row processing: everything that happens on the first tick of a row. For each channel the cell's
// instrument and note are taken over, the sample is chosen through the instrument's sample map,
// the note's period computed, the volume column and the first-tick part of the effect applied,
// the envelopes stepped, and the result handed to the channel's voice.
#include <algorithm>

#include "player/player.h"

const Instrument empty_instrument{};

namespace {

constexpr int SAMPLE_OFFSET_UNIT = 256;  // 9xx counts in units of 256 samples

bool is_tone_porta_row(const NoteCell& cell) {
    return cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE ||
           volume_command(cell.volume) == VOLUME_TONE_PORTA;
}

// ---- first-tick effects, one small function each ----

void tone_portamento_start(MusicChannel& channel, uint8_t parameter, const PlayRules& rules) {
    if (parameter != 0) channel.porta_speed = parameter;
    take_porta_target(channel, rules);
    channel.update_flags &= ~(UPDATE_FREQUENCY | UPDATE_TRIGGER);
}

// The vibrato's offset on the first tick: the current position's; with
// rules.vibrato_tremolo_unrounded the offset of the row before's last tick, when that row had the
// vibrato too and no note starts now (else none).
void vibrato_first_tick(MusicChannel& channel, const PlayRules& rules, bool goes_on) {
    if (!rules.vibrato_tremolo_unrounded) {
        apply_vibrato(channel);
        return;
    }
    channel.vibrato_offset = goes_on ? channel.vibrato_offset : 0;
    channel.period_delta = channel.vibrato_offset;
    channel.update_flags |= UPDATE_FREQUENCY;
}

void vibrato_start(MusicChannel& channel, uint8_t parameter, const PlayRules& rules, bool goes_on) {
    if (parameter >> 4) channel.vibrato_speed = parameter >> 4;
    if (parameter & 0x0F) channel.vibrato_depth = parameter & 0x0F;
    vibrato_first_tick(channel, rules, goes_on);
}

void tone_portamento_volume_slide_start(MusicChannel& channel, uint8_t parameter,
                                        const PlayRules& rules) {
    take_porta_target(channel, rules);
    recall(channel, rules, ParameterMemory::slide, channel.volume_slide_memory, parameter);
    channel.update_flags &= ~(UPDATE_FREQUENCY | UPDATE_TRIGGER);
}

void vibrato_volume_slide_start(MusicChannel& channel, uint8_t parameter, const PlayRules& rules,
                                bool goes_on) {
    recall(channel, rules, ParameterMemory::slide, channel.volume_slide_memory, parameter);
    vibrato_first_tick(channel, rules, goes_on);
}

void tremolo_start(MusicChannel& channel, uint8_t parameter) {
    if (parameter >> 4) channel.tremolo_speed = parameter >> 4;
    if (parameter & 0x0F) channel.tremolo_depth = parameter & 0x0F;
}

void set_pan(MusicChannel& channel, int pan) {
    channel.pan = pan;
    channel.update_flags |= UPDATE_PAN;
}

// 9xx: an offset inside the sample waits in the channel for the next note start; one at or beyond
// the sample's end starts no note and rewinds the playing voice instead (unless such a note starts
// silent, rules.offset_past_end_silences). With rules.offset_needs_note only a row whose own note
// starts takes the parameter and the offset.
void sample_offset(MusicChannel& channel, const Sample& sample, uint8_t parameter,
                   const PlayRules& rules, bool note_starts) {
    if (rules.offset_needs_note && !note_starts) return;
    if (parameter != 0) channel.offset_memory = parameter;
    const uint32_t offset = static_cast<uint32_t>(channel.offset_memory) * SAMPLE_OFFSET_UNIT;
    const uint32_t end = sample.loop_start + sample.loop_length;
    if (offset >= end && !rules.offset_past_end_silences) {
        channel.update_flags &= ~UPDATE_TRIGGER;
        channel.update_flags |= UPDATE_REWIND;
    } else {
        channel.start_offset = static_cast<int32_t>(offset);
    }
}

void set_volume(MusicChannel& channel, uint8_t parameter) {
    channel.volume = parameter;  // not limited to 64
    channel.tremor_muted = 0;
    channel.update_flags |= UPDATE_VOLUME;
}

void set_global_volume(PlayerState& player, MusicChannel& channel, uint8_t parameter) {
    player.global_volume = std::min<int>(parameter, MAX_VOLUME);
    channel.update_flags |= UPDATE_VOLUME;
}

void pan_slide_start(MusicChannel& channel, uint8_t parameter) {
    if (parameter == 0) return;
    channel.pan_slide_memory = parameter;
    channel.update_flags |= UPDATE_PAN;
}

void multi_retrig_start(MusicChannel& channel, uint8_t parameter) {
    if (parameter == 0) return;
    channel.retrig_volume_code = parameter >> 4;
    channel.retrig_interval = parameter & 0x0F;
}

// FastTracker 2's volume-column value as Rxy sees it on the first tick: the byte with set-volume,
// fine slides, vibrato speed and set-pan reduced to their parameter. Rxy retriggers on the first
// tick only when it is 0.
uint8_t volume_column_value(uint8_t volume_byte) {
    if (is_set_volume_byte(volume_byte)) return volume_byte - VOLUME_SET_FIRST;
    switch (volume_command(volume_byte)) {
    case VOLUME_FINE_DOWN:
    case VOLUME_FINE_UP:
    case VOLUME_VIBRATO_SPEED:
    case VOLUME_SET_PAN: return static_cast<uint8_t>(volume_parameter(volume_byte));
    default: return volume_byte;
    }
}

// Rxy with FastTracker 2's counter: each nibble keeps its own memory, and the count runs on the
// first tick too unless the volume column holds a value.
void multi_retrig_start_counting(const Song& song, PlayerState& player, MusicChannel& channel,
                                 const NoteCell& cell) {
    const uint8_t parameter = cell.parameter;
    if (parameter >> 4) channel.retrig_volume_code = parameter >> 4;
    if (parameter & 0x0F) channel.retrig_interval = parameter & 0x0F;
    if (volume_column_value(cell.volume) == 0) multi_retrig_counted(song, player, channel, cell);
}

void tremor_start(MusicChannel& channel, uint8_t parameter) {
    if (parameter != 0) {
        channel.tremor_on = (parameter >> 4) + 1;
        channel.tremor_off = (parameter & 0x0F) + 1;
    }
    apply_tremor(channel);
}

void extra_fine_portamento(MusicChannel& channel, uint8_t parameter, const PlayRules& rules) {
    const uint8_t x = parameter & 0x0F;
    switch (parameter >> 4) {
    case 1:
        channel.period = lower_period(channel.period, remember(channel.xfine_up_memory, x), rules);
        break;
    case 2:
        channel.period = slide_period(channel.period, remember(channel.xfine_down_memory, x));
        break;
    default: break;
    }
}

// E5x gives the channel's sample a new finetune for every channel that plays it (the loaded
// module stays as it is: the finetune is kept in the play state); empty_sample keeps its own.
void set_finetune(PlayerState& player, const Instrument& instrument, const MusicChannel& channel,
                  uint8_t x) {
    const int slot = channel_sample_slot(instrument, channel);
    if (slot == NO_SAMPLE_SLOT) return;
    player.finetune_override[channel.instrument][slot] = static_cast<int8_t>(x);
}

// The parameter of an effect that Scream Tracker 3 lets share its memory (tremolo, tremor,
// retrigger): with the shared memory a parameter of 0 takes the last nonzero one.
uint8_t shared_parameter(MusicChannel& channel, const PlayRules& rules, uint8_t parameter) {
    if (rules.effect_memory != EffectMemory::shared) return parameter;
    return remember(channel.shared_memory, parameter);
}

// Scream Tracker 3's portamentos with their fine forms, on the first tick: Fx moves the period by
// x * 4 and Ex by x, once (`direction` 1 down, -1 up); a plain parameter acts on the later ticks.
void fine_forms_porta_start(const Song& song, MusicChannel& channel, const PlayRules& rules,
                            uint8_t& memory, uint8_t parameter, int direction) {
    const uint8_t p = recall(channel, rules, ParameterMemory::slide, memory, parameter);
    int amount = 0;
    if (p >= FINE_FORM) {
        amount = (p & 0x0F) * PERIOD_SLIDE_UNIT;
    } else if (p >= EXTRA_FINE_FORM) {
        amount = p & 0x0F;
    } else {
        return;
    }
    channel.period = slide_fine_forms_period(channel.period, direction * amount, rules);
    limit_slid_period(channel, song, rules);
}

// Scream Tracker 3's volume slide with its fine forms, on the first tick: xF up by x and Fy down
// by y once; a plain slide acts here too where the song asks for fast slides.
void fine_forms_volume_slide_start(const Song& song, MusicChannel& channel, const PlayRules& rules,
                                   uint8_t parameter) {
    const uint8_t p =
        recall(channel, rules, ParameterMemory::slide, channel.volume_slide_memory, parameter);
    const int x = p >> 4;
    const int y = p & 0x0F;
    if (y == 0x0F && x != 0) {
        slide_volume_up(channel, x);
    } else if (x == 0x0F && y != 0) {
        slide_volume_down(channel, y);
    } else if (rules.fast_slides_on_request && song.fast_volume_slides) {
        fine_forms_volume_slide_tick(channel);
    }
}

// EAx / EBx: one memory for both, or each its own (rules.fine_volume_memories_apart).
uint8_t& fine_volume_down_memory(MusicChannel& channel, const PlayRules& rules) {
    return rules.fine_volume_memories_apart ? channel.fine_volume_down_memory
                                            : channel.fine_volume_slide_memory;
}

struct Remembered {
    int32_t period;
    int32_t volume;
    int32_t pan;
};

// EDx on the first tick: the note waits, and the channel keeps what it had before the cell.
void note_delay_start(MusicChannel& channel, const Remembered& before) {
    channel.update_flags &= ~(UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PAN | UPDATE_TRIGGER);
    channel.volume = before.volume;
    channel.period = before.period;
    channel.pan = before.pan;
}

void extended_effect_first_tick(const Song& song, PlayerState& player, MusicChannel& channel,
                                const NoteCell& cell, const Instrument& instrument,
                                const Remembered& before, RowFlow& flow) {
    const PlayRules& rules = player.rules;
    const uint8_t x = cell.parameter & 0x0F;
    switch (cell.parameter >> 4) {
    case EXTENDED_FINE_PORTA_UP: {
        const int amount =
            recall(channel, rules, ParameterMemory::slide, channel.fine_porta_up_memory, x) *
            PERIOD_SLIDE_UNIT;
        channel.period = lower_period(channel.period, amount, rules);
        limit_slid_period(channel, song, rules);
        break;
    }
    case EXTENDED_FINE_PORTA_DOWN: {
        const int amount =
            recall(channel, rules, ParameterMemory::slide, channel.fine_porta_down_memory, x) *
            PERIOD_SLIDE_UNIT;
        channel.period = slide_period(channel.period, amount);
        limit_slid_period(channel, song, rules);
        break;
    }
    case EXTENDED_VIBRATO_WAVEFORM: channel.wave_control = (channel.wave_control & 0xF0) | x; break;
    case EXTENDED_SET_FINETUNE:
        // With rules.finetune_for_row_note the row's note has already taken it.
        if (!rules.finetune_for_row_note) set_finetune(player, instrument, channel, x);
        break;
    case EXTENDED_TREMOLO_WAVEFORM:
        channel.wave_control = static_cast<uint8_t>((channel.wave_control & 0x0F) | (x << 4));
        break;
    case EXTENDED_SET_PAN: set_pan(channel, x * PAN_STEP); break;
    case EXTENDED_FINE_VOLUME_UP:
        slide_volume_up(channel, recall(channel, rules, ParameterMemory::slide,
                                        channel.fine_volume_slide_memory, x));
        break;
    case EXTENDED_FINE_VOLUME_DOWN:
        slide_volume_down(channel, recall(channel, rules, ParameterMemory::slide,
                                          fine_volume_down_memory(channel, rules), x));
        break;
    case EXTENDED_NOTE_CUT:
        if (x == 0 && rules.note_cut_on_first_tick) cut_note(channel);
        break;
    case EXTENDED_NOTE_DELAY:
        // Held rows never come here; ED0 then plays its row as it stands.
        if (!rules.delay_holds_cell) note_delay_start(channel, before);
        break;
    case EXTENDED_PATTERN_LOOP:
    case EXTENDED_PATTERN_DELAY: apply_flow_effect(song, player, channel, cell, flow); break;
    case EXTENDED_RETRIGGER:
        // ProTracker counts E9x's ticks from the row's first: without a note of its own, the
        // note starts again on this tick too.
        if (rules.retrigger_on_first_tick && x != 0 && !is_note(cell.note)) {
            restart_note(song, player, channel);
        }
        break;
    default: break;  // E0x, E3x, ECx, EFx: nothing on the first tick
    }
}

bool is_vibrato(uint8_t effect) {
    return effect == EFFECT_VIBRATO || effect == EFFECT_VIBRATO_VOLUME_SLIDE;
}

void effect_first_tick(const Song& song, PlayerState& player, MusicChannel& channel,
                       const NoteCell& cell, const Instrument& instrument, const Sample& sample,
                       const Remembered& before, RowFlow& flow, bool note_starts,
                       uint8_t effect_before) {
    const PlayRules& rules = player.rules;
    const uint8_t xx = cell.parameter;
    // A note that starts plays its own period on this tick.
    const bool vibrato_goes_on = is_vibrato(effect_before) && !note_starts;
    switch (cell.effect) {
    case EFFECT_PORTA_UP:
        recall(channel, rules, ParameterMemory::slide, channel.porta_up_memory, xx);
        break;
    case EFFECT_PORTA_DOWN:
        recall(channel, rules, ParameterMemory::slide, channel.porta_down_memory, xx);
        break;
    case CELL_EFFECT_PORTA_DOWN_FINE:
        fine_forms_porta_start(song, channel, rules, channel.porta_down_memory, xx, 1);
        break;
    case CELL_EFFECT_PORTA_UP_FINE:
        fine_forms_porta_start(song, channel, rules, channel.porta_up_memory, xx, -1);
        break;
    case CELL_EFFECT_VOLUME_SLIDE_FINE:
        fine_forms_volume_slide_start(song, channel, rules, xx);
        break;
    case EFFECT_TONE_PORTA: tone_portamento_start(channel, xx, rules); break;
    case EFFECT_VIBRATO: vibrato_start(channel, xx, rules, vibrato_goes_on); break;
    case EFFECT_TONE_PORTA_VOLUME_SLIDE:
        tone_portamento_volume_slide_start(channel, xx, rules);
        break;
    case EFFECT_VIBRATO_VOLUME_SLIDE:
        vibrato_volume_slide_start(channel, xx, rules, vibrato_goes_on);
        break;
    case EFFECT_TREMOLO: tremolo_start(channel, shared_parameter(channel, rules, xx)); break;
    case EFFECT_SET_PAN: set_pan(channel, xx); break;
    case EFFECT_SAMPLE_OFFSET:
        // ProTracker's offset acts on the channel's sample start (move_sample_start).
        if (!rules.offset_moves_start) sample_offset(channel, sample, xx, rules, note_starts);
        break;
    case EFFECT_VOLUME_SLIDE:
        recall(channel, rules, ParameterMemory::slide, channel.volume_slide_memory, xx);
        break;
    case EFFECT_SET_VOLUME:
        set_volume(channel, rules.set_volume_limited ? std::min<uint8_t>(xx, MAX_VOLUME) : xx);
        break;
    case EFFECT_EXTENDED:
        extended_effect_first_tick(song, player, channel, cell, instrument, before, flow);
        break;
    case EFFECT_POSITION_JUMP:
    case EFFECT_PATTERN_BREAK:
    case EFFECT_SPEED_TEMPO:
    case CELL_EFFECT_SET_SPEED:
    case CELL_EFFECT_SET_TEMPO: apply_flow_effect(song, player, channel, cell, flow); break;
    case EFFECT_GLOBAL_VOLUME: set_global_volume(player, channel, xx); break;
    case EFFECT_GLOBAL_VOLUME_SLIDE: {
        uint8_t& memory = rules.global_slide_memory_per_channel ? channel.global_slide_memory
                                                                : player.global_volume_slide;
        remember(memory, xx);
        break;
    }
    case EFFECT_ENVELOPE_POSITION:
        if (rules.envelope_position_both) {
            set_envelope_positions(channel, instrument, xx, rules);
        } else {
            set_envelope_position(channel, instrument, xx);
        }
        break;
    case EFFECT_PAN_SLIDE: pan_slide_start(channel, xx); break;
    case EFFECT_MULTI_RETRIG:
        if (rules.retrig_counts_own_ticks) {
            NoteCell remembered = cell;
            remembered.parameter = shared_parameter(channel, rules, xx);
            multi_retrig_start_counting(song, player, channel, remembered);
        } else {
            multi_retrig_start(channel, xx);
        }
        break;
    case EFFECT_TREMOR:
        if (!rules.tremor_holds_mute) {
            tremor_start(channel, xx);
        } else {
            // Later ticks only; the shared memory gives a parameter of 0 its value now.
            remember(channel.tremor_parameter, shared_parameter(channel, rules, xx));
        }
        break;
    case EFFECT_EXTRA_FINE_PORTA: extra_fine_portamento(channel, xx, rules); break;
    default: break;  // arpeggio acts later; K acts through keyed_off; others do nothing
    }
}

// What a cell's note does on the row. Under the demo's rules a note starts unless it is a
// portamento target. FastTracker 2's rules add: a note beside K00 is ignored (and the key-off
// happens now), and E90 starts the note, or the channel's last note, whatever the row.
struct RowNote {
    bool tone_porta;  // the cell's note is the portamento target
    bool starts;      // a note starts on this tick (the cell's, or the last one again)
    bool key_off;     // the note is released on this tick
};

RowNote read_row_note(const NoteCell& cell, const PlayRules& rules) {
    const bool retrigger = rules.retrigger_restarts_envelopes && !rules.retrigger_on_first_tick &&
                           cell.effect == EFFECT_EXTENDED &&
                           cell.parameter == (EXTENDED_RETRIGGER << 4);
    RowNote row{};
    row.tone_porta = is_tone_porta_row(cell) && !retrigger;
    const bool key_off_effect =
        cell.effect == EFFECT_KEY_OFF &&
        (!rules.key_off_at_tick || (cell.parameter == 0 && !row.tone_porta));
    row.key_off = cell.note == KEY_OFF || key_off_effect;
    const bool note_ignored = rules.key_off_at_tick && key_off_effect;
    row.starts = !row.tone_porta && !note_ignored &&
                 (is_note(cell.note) || (retrigger && cell.note != KEY_OFF));
    return row;
}

// FastTracker 2's finetune of a starting note: E5x on its row gives (x - 8) * 16, else the
// sample's.
int starting_finetune(const NoteCell& cell, const Sample& sample) {
    if (cell.effect == EFFECT_EXTENDED && (cell.parameter >> 4) == EXTENDED_SET_FINETUNE) {
        return ((cell.parameter & 0x0F) - 8) * 16;
    }
    return sample.finetune;
}

// ED1..EDF under rules.delay_holds_cell: the row waits for tick x (start_delayed_cell); on this
// tick only the instrument number is taken and the envelopes, fadeout and autovibrato run on.
bool held_for_delay(const NoteCell& cell) {
    return cell.effect == EFFECT_EXTENDED && (cell.parameter >> 4) == EXTENDED_NOTE_DELAY &&
           (cell.parameter & 0x0F) != 0;
}

void hold_row_for_delay(const Song& song, PlayerState& player, MusicChannel& channel,
                        const NoteCell& cell) {
    if (cell.instrument != 0) channel.next_instrument = cell.instrument - 1;
    const Instrument& instrument = channel_instrument(song, channel);
    if (channel.last_effect == EFFECT_TREMOLO) channel.volume += channel.volume_delta;
    channel.volume_delta = 0;
    channel.period_delta = 0;
    channel.update_flags = 0;
    channel.last_effect = cell.effect;
    step_envelopes(channel, instrument, player.rules);
    if (channel.keyed_off) apply_fadeout(channel, instrument);
    finish_channel_tick(song, player, channel);
}

// The cell's instrument number and note become the channel's. Under the demo's rules the
// instrument switches at once (not on a portamento row); with rules.instrument_waits_for_note it
// waits for the next note that starts.
void take_instrument_and_note(MusicChannel& channel, const NoteCell& cell, const RowNote& row,
                              const PlayRules& rules) {
    if (cell.instrument != 0) {
        channel.next_instrument = cell.instrument - 1;
        const bool at_once = !rules.instrument_waits_for_note && !row.tone_porta;
        if (at_once || rules.instrument_swaps_sample) channel.instrument = cell.instrument - 1;
    }
    if (!row.starts) return;
    if (is_note(cell.note)) channel.note = cell.note - 1;
    if (rules.instrument_waits_for_note) channel.instrument = channel.next_instrument;
}

// The instrument number, the volume column and the key-off of the row. Under the demo's rules the
// instrument resets first and a key-off without volume envelope then silences the note; with
// rules.key_off_zeroes_volume the key-off comes first (its zero volume is what an instrument
// number or the volume column restores), and an instrument number beside it resets only the
// volume and pan.
// `volume_sample` is the sample whose volume an instrument number restores: the channel's, another
// (porta_sample) or none.
void apply_row_volume(MusicChannel& channel, const NoteCell& cell, const RowNote& row,
                      const Instrument& instrument, const Sample& sample,
                      const Sample* volume_sample, const PlayRules& rules) {
    if (rules.key_off_zeroes_volume) {
        if (row.key_off) release_note(channel, instrument, rules);
        if (cell.instrument != 0) {
            if (volume_sample) reset_volume_and_pan(channel, *volume_sample);
            if (!row.key_off) restart_envelopes(channel);
        }
        if (cell.volume != 0) apply_volume_column(channel, cell.volume, rules);
        return;
    }
    if (cell.instrument != 0) reset_instrument_state(channel, sample);
    if (cell.volume != 0) apply_volume_column(channel, cell.volume, rules);
    if (row.key_off) channel.keyed_off = 1;
    // A released note without volume envelope falls silent at once.
    if (!volume_envelope_on(instrument, rules) && channel.keyed_off) channel.vol_env_value = 0;
}

// Scream Tracker 3 (rules.porta_instrument_volume_and_tuning): the sample an instrument number on a
// tone-portamento row names, whose volume the channel takes and whose tuning the target note
// takes, while the playing sample plays on; none for an instrument without sample data (nothing
// changes then).
const Sample* porta_sample(const Song& song, const MusicChannel& channel, const NoteCell& cell) {
    MusicChannel named = channel;
    named.instrument = static_cast<uint8_t>(cell.instrument - 1);
    if (is_note(cell.note)) named.note = static_cast<uint8_t>(cell.note - 1);
    const Sample& sample = channel_sample(channel_instrument(song, named), named);
    return sample.length > 0 ? &sample : nullptr;
}

// Scream Tracker 3 (rules.offset_kept_until_instrument): the offset an Oxx started a note at
// stays with the channel until the next instrument number, and a note without one starts there.
void keep_offset(MusicChannel& channel, const NoteCell& cell, bool note_starts) {
    if (cell.instrument != 0) channel.kept_offset = 0;
    if (!note_starts) return;
    if (cell.effect == EFFECT_SAMPLE_OFFSET) {
        channel.kept_offset = channel.start_offset;
    } else if (cell.instrument == 0) {
        channel.start_offset = channel.kept_offset;
    }
}

// ProTracker 2's 9xx (rules.offset_moves_start) works on the channel's sample start, which an
// instrument number puts back at the sample's beginning: each 9xx moves it on by the offset (the
// parameter, or the last nonzero one, times 256), unless that reaches the room left, which leaves
// one word (the note then plays the loop, or nothing). Notes start there, with or without a 9xx
// of their own; on a row with a note ProTracker applies the offset twice, before the note starts
// and after, so the next note starts further on still.
void move_sample_start(MusicChannel& channel) {
    const int32_t offset = channel.offset_memory * SAMPLE_OFFSET_UNIT;
    // ProTracker compares words as signed 16-bit numbers: from 64 KiB on every offset is past
    // the end.
    constexpr int32_t SIGNED_WORD_LIMIT = 0x7FFF * 2;
    if (channel.start_room > SIGNED_WORD_LIMIT || offset >= channel.start_room) {
        channel.start_room = PROTRACKER_WORD;
        return;
    }
    channel.start_room -= offset;
    channel.kept_offset += offset;
}

void protracker_offset(MusicChannel& channel, const NoteCell& cell, const Sample& sample,
                       bool note_starts) {
    if (cell.instrument != 0) {
        channel.kept_offset = 0;
        channel.start_room = static_cast<int32_t>(sample.loop_start + sample.loop_length);
    }
    const bool offset = cell.effect == EFFECT_SAMPLE_OFFSET;
    if (offset && cell.parameter != 0) channel.offset_memory = cell.parameter;
    if (offset) move_sample_start(channel);
    if (!note_starts) return;
    channel.start_offset = protracker_note_start(channel, sample);
    if (offset) move_sample_start(channel);
}

void process_channel_row(const Song& song, PlayerState& player, MusicChannel& channel,
                         const NoteCell& cell, RowFlow& flow) {
    const PlayRules& rules = player.rules;
    // Scream Tracker 3 writes every nonzero parameter into the memory its effects share, whatever
    // the effect (the vibrato, the tone portamento and the offset too, which keep one of their
    // own besides).
    if (rules.effect_memory == EffectMemory::shared && cell.parameter != 0) {
        channel.shared_memory = cell.parameter;
    }
    if (rules.delay_holds_cell && held_for_delay(cell)) {
        hold_row_for_delay(song, player, channel, cell);
        return;
    }
    const RowNote row = read_row_note(cell, rules);
    take_instrument_and_note(channel, cell, row, rules);

    const Instrument& instrument = channel_instrument(song, channel);
    const Sample& sample = channel_sample(instrument, channel);
    if (rules.instrument_swaps_sample && cell.instrument != 0 && !row.starts) {
        swap_sample_at_end(player, channel, sample);
    }
    if (!row.tone_porta && &instrument != &empty_instrument) channel.sample = &sample;

    const Remembered before{channel.period, channel.volume, channel.pan};
    const uint8_t effect_before = channel.last_effect;
    // The tremolo's offset on the last tick of the row before stays in the volume; with
    // rules.vibrato_tremolo_unrounded a row that goes on with it holds it over its first tick.
    const bool tremolo_goes_on = effect_before == EFFECT_TREMOLO && cell.effect == EFFECT_TREMOLO;
    // (An instrument number's volume replaces it.)
    const int32_t held_tremolo =
        rules.vibrato_tremolo_unrounded && tremolo_goes_on && cell.instrument == 0
            ? channel.volume_delta
            : 0;
    if (channel.last_effect == EFFECT_TREMOLO && cell.effect != EFFECT_TREMOLO) {
        channel.volume += channel.volume_delta;
    }
    channel.volume_delta = held_tremolo;
    channel.update_flags = 0;
    channel.last_effect = cell.effect;

    if (rules.finetune_for_row_note && row.starts) {
        channel.finetune = starting_finetune(cell, sample);
    }
    const bool porta_named =
        rules.porta_instrument_volume_and_tuning && row.tone_porta && cell.instrument != 0;
    const Sample* named = porta_named ? porta_sample(song, channel, cell) : nullptr;
    const Sample* volume_sample = porta_named ? named : &sample;
    if (named) channel.finetune = named->finetune;
    if (row.starts || (row.tone_porta && is_note(cell.note))) {
        const uint8_t note =
            is_note(cell.note) ? cell.note : static_cast<uint8_t>(channel.note + 1);
        take_note(song, rules, channel, note, named ? *named : sample,
                  channel_finetune(player, instrument, channel), row.tone_porta);
    }
    channel.period_delta = 0;
    channel.update_flags |= UPDATE_FREQUENCY | UPDATE_VOLUME;

    apply_row_volume(channel, cell, row, instrument, sample, volume_sample, rules);
    step_envelopes(channel, instrument, rules);
    if (channel.keyed_off) apply_fadeout(channel, instrument);

    effect_first_tick(song, player, channel, cell, instrument, sample, before, flow, row.starts,
                      effect_before);
    if (rules.offset_kept_until_instrument) keep_offset(channel, cell, row.starts);
    if (rules.offset_moves_start) protracker_offset(channel, cell, sample, row.starts);
    finish_channel_tick(song, player, channel);
}

}  // namespace

int played_order_count(const Song& song) {
    return std::clamp<int>(song.song_length, 0, ORDER_TABLE_SIZE);
}

int active_channel_count(const Song& song) {
    return std::clamp<int>(song.channel_count, 0, MAX_CHANNELS);
}

const Pattern* pattern_at_order(const Song& song, int order) {
    if (order < 0 || order >= ORDER_TABLE_SIZE) return nullptr;
    const size_t number = song.orders[order];
    return number < song.patterns.size() ? &song.patterns[number] : nullptr;
}

int32_t rows_at_order(const Song& song, int order) {
    const Pattern* pattern = pattern_at_order(song, order);
    return pattern ? std::max(pattern->row_count, 0) : 0;
}

const NoteCell* current_cell(const Song& song, const PlayerState& player, int channel) {
    const Pattern* pattern = pattern_at_order(song, player.order);
    if (!pattern || player.row < 0 || player.row >= pattern->row_count) return nullptr;
    if (channel < 0 || channel >= song.channel_count) return nullptr;
    const size_t index = static_cast<size_t>(player.row) * song.channel_count + channel;
    return index < pattern->cells.size() ? &pattern->cells[index] : nullptr;
}

const Instrument& channel_instrument(const Song& song, const MusicChannel& channel) {
    if (channel.instrument >= song.instrument_count ||
        channel.instrument >= song.instruments.size()) {
        return empty_instrument;
    }
    return song.instruments[channel.instrument];
}

int channel_sample_slot(const Instrument& instrument, const MusicChannel& channel) {
    if (&instrument == &empty_instrument || channel.note >= NOTE_COUNT) return NO_SAMPLE_SLOT;
    const uint8_t slot = instrument.sample_map[channel.note];
    if (slot >= SAMPLE_SLOTS || instrument.samples[slot] == nullptr) return NO_SAMPLE_SLOT;
    return slot;
}

const Sample& channel_sample(const Instrument& instrument, const MusicChannel& channel) {
    const int slot = channel_sample_slot(instrument, channel);
    return slot == NO_SAMPLE_SLOT ? empty_sample : *instrument.samples[slot];
}

int32_t protracker_note_start(const MusicChannel& channel, const Sample& sample) {
    if (channel.start_room > PROTRACKER_WORD) return channel.kept_offset;
    // One word from the start, then the loop; without a loop, silence.
    const bool loops = sample.loop_length != 0 && (sample.loop_mode & LOOP_FORWARD) != 0;
    return static_cast<int32_t>(loops ? sample.loop_start : sample.loop_start + sample.loop_length);
}

namespace {

int exact_finetune(const PlayerState& player, const Instrument& instrument,
                   const MusicChannel& channel) {
    if (player.rules.finetune_for_row_note) return channel.finetune;
    const int slot = channel_sample_slot(instrument, channel);
    if (slot == NO_SAMPLE_SLOT) return empty_sample.finetune;
    const int16_t given = player.finetune_override[channel.instrument][slot];
    return given != OWN_FINETUNE ? given : instrument.samples[slot]->finetune;
}

}  // namespace

int channel_finetune(const PlayerState& player, const Instrument& instrument,
                     const MusicChannel& channel) {
    const int finetune = exact_finetune(player, instrument, channel);
    // FastTracker 2's period tables hold 16 finetunes per semitone: -128..127 counts in eighths.
    constexpr int FINETUNE_STEP = 8;
    if (!player.rules.finetune_in_eighths) return finetune;
    return finetune - ((finetune % FINETUNE_STEP + FINETUNE_STEP) % FINETUNE_STEP);
}

void process_effect_row(const Song& song, PlayerState& player, MusicChannel& channel,
                        const NoteCell& cell) {
    RowFlow flow;  // an effect's cell carries no flow effect
    process_channel_row(song, player, channel, cell, flow);
}

namespace {

// ProTracker (rules.delay_break_skips_row): a Bxx or Dxy on a row that EEx holds moves the
// position at the row's first tick, and the held row's last tick then counts on by one row, so
// the jump's target row is skipped (past the pattern's end: the next order's first row).
void skip_break_target(const Song& song, PlayerState& player) {
    player.next_row += 1;
    if (player.next_row < rows_at_order(song, player.next_order)) return;
    player.next_order += 1;
    if (player.next_order >= played_order_count(song)) player.next_order = 0;
    player.next_row = 0;
}

}  // namespace

void process_row(const Song& song, PlayerState& player) {
    player.next_order = -1;
    player.next_row = -1;
    RowFlow flow;
    const int channels = active_channel_count(song);
    for (int c = 0; c < channels; ++c) {
        const NoteCell* cell = current_cell(song, player, c);
        if (!cell) return;  // a missing or empty pattern has no cells to act on
        process_channel_row(song, player, player.channels[c], *cell, flow);
    }
    const bool jumps = flow.jump_seen || flow.break_seen;
    if (player.rules.delay_break_skips_row && jumps && player.pattern_delay > 0) {
        skip_break_target(song, player);
    }
}

void reset_instrument_state(MusicChannel& channel, const Sample& sample) {
    reset_volume_and_pan(channel, sample);
    restart_envelopes(channel);
}

void apply_volume_column(MusicChannel& channel, uint8_t volume_byte, const PlayRules& rules) {
    const int x = volume_parameter(volume_byte);
    if (is_set_volume_byte(volume_byte)) {
        channel.volume = volume_byte - VOLUME_SET_FIRST;
        channel.tremor_muted = 0;
        channel.update_flags |= UPDATE_VOLUME;
        return;
    }
    // The slides 6x, 7x, Dx and Ex act on the later ticks; under the demo's rules on this one too.
    const bool slides_now = !rules.volume_column_slides_later;
    switch (volume_command(volume_byte)) {
    case VOLUME_SLIDE_DOWN:
        if (slides_now) slide_volume_down(channel, x);
        break;
    case VOLUME_FINE_DOWN: slide_volume_down(channel, x); break;
    case VOLUME_SLIDE_UP:
        if (slides_now) slide_volume_up(channel, x);
        break;
    case VOLUME_FINE_UP: slide_volume_up(channel, x); break;
    case VOLUME_VIBRATO_SPEED: channel.vibrato_speed = static_cast<uint8_t>(x); break;
    case VOLUME_VIBRATO: channel.vibrato_depth = static_cast<uint8_t>(x); break;
    case VOLUME_SET_PAN: set_pan(channel, x * PAN_STEP); break;
    case VOLUME_PAN_SLIDE_LEFT:
        if (slides_now) slide_pan_left(channel, x, rules);
        break;
    case VOLUME_PAN_SLIDE_RIGHT:
        if (slides_now) slide_pan_right(channel, x, rules);
        break;
    case VOLUME_TONE_PORTA:
        if (x != 0) channel.porta_speed = static_cast<uint8_t>(x * VOLUME_PORTA_SCALE);
        take_porta_target(channel, rules);
        channel.update_flags &= ~UPDATE_TRIGGER;
        break;
    default: break;  // 0x00..0x0F, 0x51..0x5F
    }
}
