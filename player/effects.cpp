// SPDX-License-Identifier: MIT
// The later ticks of a row: envelopes and fadeout run on, and the continuous part of the volume
// column and of the row's effect (slides, vibrato, tremolo, arpeggio, retriggers, note cut, note
// delay, tremor) acts on each channel before its voice is updated.
#include <algorithm>

#include "player/player.h"

namespace {

constexpr int MINIMUM_PORTA_PERIOD = 56;  // 1xx stops here
constexpr int ARPEGGIO_STEPS = 3;

// Axy, 5xy, 6xy on later ticks, with the shared memory: up by x, else down by y.
void volume_slide(MusicChannel& channel) {
    const int x = channel.volume_slide_memory >> 4;
    const int y = channel.volume_slide_memory & 0x0F;
    if (x != 0) {
        slide_volume_up(channel, x);
    } else if (y != 0) {
        slide_volume_down(channel, y);
    }
    channel.update_flags |= UPDATE_VOLUME;
}

// The volume slide of 5xy and 6xy (Lxy, Kxy) on a later tick: x up first, or with
// rules.combined_slides_as_dxy Scream Tracker 3's Dxy (y down first, xF and Fy nothing).
void combined_volume_slide(const PlayRules& rules, MusicChannel& channel) {
    if (rules.combined_slides_as_dxy) {
        fine_forms_volume_slide_tick(channel);
        channel.update_flags |= UPDATE_VOLUME;
    } else {
        volume_slide(channel);
    }
}

void vibrato_tick(const Song& song, const PlayerState& player, MusicChannel& channel) {
    if (player.rules.vibrato_tremolo_unrounded) {
        apply_ft2_vibrato(channel, (song.flags & SONG_FLAG_LINEAR) != 0);
    } else {
        apply_vibrato(channel);
    }
    advance_vibrato_position(channel);
}

void volume_column_tick(const Song& song, const PlayerState& player, MusicChannel& channel,
                        uint8_t volume_byte) {
    const int x = volume_parameter(volume_byte);
    switch (volume_command(volume_byte)) {
    case VOLUME_SLIDE_DOWN: slide_volume_down(channel, x); break;
    case VOLUME_SLIDE_UP: slide_volume_up(channel, x); break;
    case VOLUME_VIBRATO:
        channel.vibrato_depth = static_cast<uint8_t>(x);
        vibrato_tick(song, player, channel);
        break;
    case VOLUME_PAN_SLIDE_LEFT: slide_pan_left(channel, x, player.rules); break;
    case VOLUME_PAN_SLIDE_RIGHT: slide_pan_right(channel, x, player.rules); break;
    case VOLUME_TONE_PORTA: tone_portamento(channel, player.rules); break;
    default: break;  // set volume, fine slides, vibrato speed, set panning: first tick only
    }
}

// FastTracker 2 takes the arpeggio step from its tick counter, which counts the row's ticks down
// from the speed: ticks 1, 2, 3 of a row at speed 6 play +y, +x and the base note. From 16 ticks
// before the row's end on, its table gives the base note once and then +y.
constexpr int ARPEGGIO_TABLE_TICKS = 16;

int arpeggio_phase(const PlayerState& player) {
    if (!player.rules.arpeggio_counts_down) return player.tick % ARPEGGIO_STEPS;
    const int ticks_left = player.speed - row_tick(player);
    if (ticks_left < ARPEGGIO_TABLE_TICKS) return ticks_left % ARPEGGIO_STEPS;
    return ticks_left == ARPEGGIO_TABLE_TICKS ? 0 : 2;
}

// 0xy: base note, +x, +y semitones on ticks that are 0, 1, 2 modulo 3.
void arpeggio(const Song& song, const PlayerState& player, MusicChannel& channel, int finetune,
              uint8_t parameter) {
    if (parameter == 0) return;
    const int phase = arpeggio_phase(player);
    const int semitones = phase == 1 ? parameter >> 4 : phase == 2 ? parameter & 0x0F : 0;
    if (song.flags & SONG_FLAG_LINEAR) {
        channel.period_delta = semitones * LINEAR_SEMITONE;
    } else {
        channel.period_delta =
            amiga_note_period(player.rules, channel.real_note + semitones, finetune) -
            amiga_note_period(player.rules, channel.real_note, finetune);
    }
    channel.update_flags |= UPDATE_FREQUENCY;
}

// 1xx stops at period 56, or (rules.porta_up_to_period_1) at FastTracker 2's lowest, 1.
void portamento_up(const Song& song, const PlayRules& rules, MusicChannel& channel) {
    const int32_t slid = slide_period(channel.period, -channel.porta_up_memory * PERIOD_SLIDE_UNIT);
    channel.period = std::max(slid, rules.porta_up_to_period_1 ? 1 : MINIMUM_PORTA_PERIOD);
    limit_slid_period(channel, song, rules);
    channel.period_delta = 0;
    channel.update_flags |= UPDATE_FREQUENCY;
}

void portamento_down(const Song& song, const PlayRules& rules, MusicChannel& channel) {
    channel.period = slide_period(channel.period, channel.porta_down_memory * PERIOD_SLIDE_UNIT);
    limit_slid_period(channel, song, rules);
    channel.period_delta = 0;
    channel.update_flags |= UPDATE_FREQUENCY;
}

// The later ticks of a portamento with fine forms: a plain parameter moves the period by
// xx * 4 (`direction` 1 down, -1 up); the fine forms have acted on the first tick.
void fine_forms_porta_tick(const Song& song, const PlayRules& rules, MusicChannel& channel,
                           uint8_t memory, int direction) {
    if (memory >= EXTRA_FINE_FORM) return;
    channel.period =
        slide_fine_forms_period(channel.period, direction * memory * PERIOD_SLIDE_UNIT, rules);
    limit_slid_period(channel, song, rules);
    channel.period_delta = 0;
    channel.update_flags |= UPDATE_FREQUENCY;
}

void tone_portamento_tick(MusicChannel& channel, const PlayRules& rules) {
    channel.period_delta = 0;
    tone_portamento(channel, rules);
}

void global_volume_slide(PlayerState& player, const MusicChannel& channel) {
    const uint8_t memory = player.rules.global_slide_memory_per_channel
                               ? channel.global_slide_memory
                               : player.global_volume_slide;
    const int x = memory >> 4;
    const int y = memory & 0x0F;
    if (x != 0) {
        player.global_volume = std::min(player.global_volume + x, MAX_VOLUME);
    } else if (y != 0) {
        player.global_volume = std::max(player.global_volume - y, 0);
    }
}

void pan_slide(MusicChannel& channel) {
    const int x = channel.pan_slide_memory >> 4;
    const int y = channel.pan_slide_memory & 0x0F;
    if (x != 0) {
        channel.pan = std::min(channel.pan + x, MAX_PAN);
    } else if (y != 0) {
        channel.pan = std::max(channel.pan - y, 0);
    }
    channel.update_flags |= UPDATE_PAN;
}

void multi_retrig(const PlayerState& player, MusicChannel& channel) {
    if (channel.retrig_interval == 0 || player.tick % channel.retrig_interval != 0) return;
    if (channel.retrig_volume_code != 0) {
        channel.volume = retrig_volume(channel.volume, channel.retrig_volume_code);
        channel.update_flags |= UPDATE_VOLUME;
    }
    channel.update_flags |= UPDATE_TRIGGER;
}

// Txy as FastTracker 2 counts it (rules.tremor_holds_mute): on the later ticks only, x + 1 ticks
// sounding and y + 1 silent, the phase counting down across rows; the silence it leaves stays
// until the volume next changes.
void tremor_counted(MusicChannel& channel, uint8_t parameter) {
    const uint8_t times = remember(channel.tremor_parameter, parameter);
    if (channel.tremor_count == 0) {
        channel.tremor_sounding = !channel.tremor_sounding;
        channel.tremor_count = channel.tremor_sounding ? times >> 4 : times & 0x0F;
    } else {
        channel.tremor_count -= 1;
    }
    channel.tremor_muted = !channel.tremor_sounding;
    channel.update_flags |= UPDATE_VOLUME;
}

// EDx: the delayed note starts on tick x as if the cell had just named its instrument; on every
// other later tick nothing but the frequency reaches the voice.
void note_delay_tick(const PlayerState& player, MusicChannel& channel, const NoteCell& cell,
                     const Sample& sample, int delay) {
    if (player.tick != delay) {
        channel.update_flags &= ~(UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PAN | UPDATE_TRIGGER);
        return;
    }
    reset_instrument_state(channel, sample);
    channel.period = channel.note_period;
    channel.update_flags |= UPDATE_FREQUENCY;
    if (cell.volume != 0) apply_volume_column(channel, cell.volume, player.rules);
    channel.update_flags |= UPDATE_TRIGGER;
}

// E9x: the note starts again every x ticks; with rules.retrigger_restarts_envelopes as
// FastTracker 2 does it, from the note's period with the envelopes from their start.
void retrigger(const Song& song, PlayerState& player, MusicChannel& channel, int interval) {
    if (interval == 0 || row_tick(player) % interval != 0) return;
    if (!player.rules.retrigger_restarts_envelopes) {
        channel.update_flags |= UPDATE_TRIGGER | UPDATE_VOLUME | UPDATE_FREQUENCY;
        return;
    }
    restart_note(song, player, channel);
    restart_envelopes(channel);
    // The envelopes have stepped on this tick already: they start again with their first step.
    step_envelopes(channel, channel_instrument(song, channel), player.rules);
}

void extended_effect_tick(const Song& song, PlayerState& player, MusicChannel& channel,
                          const NoteCell& cell, const Sample& sample) {
    const int x = cell.parameter & 0x0F;
    switch (cell.parameter >> 4) {
    case EXTENDED_RETRIGGER:
        // A row held by EEx comes back at its tick 0; ProTracker then retriggers only where the
        // cell has no note (its note started the row).
        if (!(player.rules.retrigger_on_first_tick && row_tick(player) == 0 &&
              is_note(cell.note))) {
            retrigger(song, player, channel, x);
        }
        break;
    case EXTENDED_NOTE_CUT:
        if (row_tick(player) == x) cut_note(channel);
        break;
    case EXTENDED_NOTE_DELAY:
        if (!player.rules.delay_holds_cell) {
            note_delay_tick(player, channel, cell, sample, x);
        } else if (row_tick(player) == x) {
            start_delayed_cell(song, player, channel, cell);
        }
        break;
    default: break;
    }
}

// Kxx with rules.key_off_at_tick: the release comes on tick x (FastTracker 2 compares the
// parameter's low nibble; K00 has acted on the first tick).
void key_off_tick(const Song& song, const PlayerState& player, MusicChannel& channel,
                  uint8_t parameter) {
    if (!player.rules.key_off_at_tick || row_tick(player) != (parameter & 0x0F)) return;
    release_note(channel, channel_instrument(song, channel), player.rules);
}

void effect_tick(const Song& song, PlayerState& player, MusicChannel& channel, const NoteCell& cell,
                 const Instrument& instrument, const Sample& sample) {
    switch (cell.effect) {
    case EFFECT_ARPEGGIO:
        arpeggio(song, player, channel, channel_finetune(player, instrument, channel),
                 cell.parameter);
        break;
    case CELL_EFFECT_ARPEGGIO_RECALL:
        // The shared memory holds the last nonzero parameter (0 where there is none).
        arpeggio(song, player, channel, channel_finetune(player, instrument, channel),
                 player.rules.effect_memory == EffectMemory::shared ? channel.shared_memory : 0);
        break;
    case EFFECT_PORTA_UP: portamento_up(song, player.rules, channel); break;
    case EFFECT_PORTA_DOWN: portamento_down(song, player.rules, channel); break;
    case CELL_EFFECT_PORTA_DOWN_FINE:
        fine_forms_porta_tick(song, player.rules, channel, channel.porta_down_memory, 1);
        break;
    case CELL_EFFECT_PORTA_UP_FINE:
        fine_forms_porta_tick(song, player.rules, channel, channel.porta_up_memory, -1);
        break;
    case CELL_EFFECT_VOLUME_SLIDE_FINE: fine_forms_volume_slide_tick(channel); break;
    case EFFECT_TONE_PORTA: tone_portamento_tick(channel, player.rules); break;
    case EFFECT_VIBRATO: vibrato_tick(song, player, channel); break;
    case EFFECT_TONE_PORTA_VOLUME_SLIDE:
        tone_portamento_tick(channel, player.rules);
        combined_volume_slide(player.rules, channel);
        break;
    case EFFECT_VIBRATO_VOLUME_SLIDE:
        vibrato_tick(song, player, channel);
        combined_volume_slide(player.rules, channel);
        break;
    case EFFECT_TREMOLO:
        channel.tremor_muted = 0;
        if (player.rules.vibrato_tremolo_unrounded) {
            apply_ft2_tremolo(channel);
        } else {
            apply_tremolo(channel);
        }
        break;
    case EFFECT_VOLUME_SLIDE: volume_slide(channel); break;
    case EFFECT_EXTENDED: extended_effect_tick(song, player, channel, cell, sample); break;
    case EFFECT_GLOBAL_VOLUME_SLIDE: global_volume_slide(player, channel); break;
    case EFFECT_KEY_OFF: key_off_tick(song, player, channel, cell.parameter); break;
    case EFFECT_PAN_SLIDE: pan_slide(channel); break;
    case EFFECT_MULTI_RETRIG:
        if (player.rules.retrig_counts_own_ticks) {
            multi_retrig_counted(song, player, channel, cell);
        } else {
            multi_retrig(player, channel);
        }
        break;
    case EFFECT_TREMOR:
        if (player.rules.tremor_holds_mute) {
            tremor_counted(channel, cell.parameter);
        } else {
            apply_tremor(channel);
        }
        break;
    default: break;  // first-tick-only effects and unused numbers
    }
}

void process_channel_tick(const Song& song, PlayerState& player, MusicChannel& channel,
                          const NoteCell& cell) {
    const Instrument& instrument = channel_instrument(song, channel);
    const Sample& sample = channel_sample(instrument, channel);
    channel.volume_delta = 0;
    channel.period_delta = 0;
    channel.update_flags = 0;
    step_envelopes(channel, instrument, player.rules);
    if (channel.keyed_off) apply_fadeout(channel, instrument);
    volume_column_tick(song, player, channel, cell.volume);
    effect_tick(song, player, channel, cell, instrument, sample);
    finish_channel_tick(song, player, channel);
}

}  // namespace

void fine_forms_volume_slide_tick(MusicChannel& channel) {
    const int x = channel.volume_slide_memory >> 4;
    const int y = channel.volume_slide_memory & 0x0F;
    if ((y == 0x0F && x != 0) || (x == 0x0F && y != 0)) return;
    if (y == 0) {
        slide_volume_up(channel, x);
    } else {
        slide_volume_down(channel, y);
    }
}

int32_t retrig_volume(int32_t volume, uint8_t code) {
    int32_t changed = volume;
    switch (code) {
    case 0x1: changed -= 1; break;
    case 0x2: changed -= 2; break;
    case 0x3: changed -= 4; break;
    case 0x4: changed -= 8; break;
    case 0x5: changed -= 16; break;
    case 0x6: changed = changed * 2 / 3; break;
    case 0x7: changed /= 2; break;
    case 0x9: changed += 1; break;
    case 0xA: changed += 2; break;
    case 0xB: changed += 4; break;
    case 0xC: changed += 8; break;
    case 0xD: changed += 16; break;
    case 0xE: changed = changed * 3 / 2; break;
    case 0xF: changed *= 2; break;
    default: break;  // 0x0 and 0x8: no change
    }
    return std::clamp(changed, 0, MAX_VOLUME);
}

void multi_retrig_counted(const Song& song, PlayerState& player, MusicChannel& channel,
                          const NoteCell& cell) {
    if (channel.retrig_count + 1 < channel.retrig_interval) {
        channel.retrig_count += 1;
        return;
    }
    channel.retrig_count = 0;
    // FastTracker 2's code 6 takes 1/2 + 1/8 + 1/16 of the volume.
    const uint8_t code = channel.retrig_volume_code;
    if (code == 0x6) {
        const int32_t v = channel.volume;
        channel.volume = std::clamp((v >> 1) + (v >> 3) + (v >> 4), 0, MAX_VOLUME);
    } else if (code != 0) {
        channel.volume = retrig_volume(channel.volume, code);
    }
    channel.tremor_muted = 0;
    if (is_set_volume_byte(cell.volume)) {
        channel.volume = cell.volume - VOLUME_SET_FIRST;
    } else if (volume_command(cell.volume) == VOLUME_SET_PAN) {
        channel.pan = volume_parameter(cell.volume) * PAN_STEP;
    }
    if (player.rules.retrigger_keeps_period) {
        // Scream Tracker 3 only puts the playing sample back to its start.
        channel.start_offset = 0;
        channel.update_flags |= UPDATE_TRIGGER | UPDATE_VOLUME | UPDATE_PAN;
        return;
    }
    restart_note(song, player, channel);
}

void process_effect_tick(const Song& song, PlayerState& player, MusicChannel& channel) {
    process_channel_tick(song, player, channel, NoteCell{});
}

void process_tick(const Song& song, PlayerState& player) {
    const int channels = active_channel_count(song);
    for (int c = 0; c < channels; ++c) {
        // As on the first tick, a missing or empty pattern leaves the channels alone.
        const NoteCell* cell = current_cell(song, player, c);
        if (!cell) return;
        process_channel_tick(song, player, player.channels[c], *cell);
    }
}
