// SPDX-License-Identifier: MIT
// Note starts, releases and retriggers, shared by the first tick of a row and the later ticks:
// taking a cell's note (its real note, period and the trigger), the key-off, the two halves of an
// instrument reset (volume and pan; envelopes and modulation), and FastTracker 2's note start on a
// later tick (a delayed note, a retrigger), which plays the channel's note again from its period.
#include "player/player.h"

namespace {

// Notes FastTracker 2 plays, counted from 1 with the relative note added: 1..119. Note 0 (one
// below C-0) starts at the period the channel already has.
constexpr int FT2_NOTE_LIMIT = 120;

}  // namespace

bool is_note(uint8_t note) { return note >= 1 && note <= NOTE_COUNT; }

uint8_t recall(MusicChannel& channel, const PlayRules& rules, ParameterMemory kind, uint8_t& own,
               uint8_t parameter) {
    EffectMemory memory = rules.effect_memory;
    if (kind == ParameterMemory::own) memory = EffectMemory::own;
    if (kind == ParameterMemory::shared && memory == EffectMemory::none) memory = EffectMemory::own;
    switch (memory) {
    case EffectMemory::none: own = parameter; break;
    case EffectMemory::shared: own = remember(channel.shared_memory, parameter); break;
    case EffectMemory::own: remember(own, parameter); break;
    }
    return own;
}

int row_tick(const PlayerState& player) {
    const bool repeats = player.rules.pattern_delay_repeats_row && player.speed > 0;
    return repeats ? player.tick % player.speed : player.tick;
}

void take_note(const Song& song, const PlayRules& rules, MusicChannel& channel, uint8_t note,
               const Sample& sample, int finetune, bool tone_porta_row) {
    const int real = note - 1 + sample.relative_note;
    if (rules.note_range_limited) {
        // Beyond FastTracker 2's notes nothing starts, and no portamento target is taken; with
        // rules.notes_above_b9_play the notes above go on with the periods beyond.
        const bool above = real + 1 >= FT2_NOTE_LIMIT;
        if (real + 1 < 0 || (above && !rules.notes_above_b9_play)) return;
        if (real + 1 == 0) {
            if (!tone_porta_row) channel.update_flags |= UPDATE_TRIGGER;
            return;
        }
    }
    channel.real_note = static_cast<uint8_t>(real);
    channel.note_period = note_period(song, rules, channel.real_note, finetune);
    if (tone_porta_row && rules.tone_porta_keeps_direction) {
        // FastTracker 2 takes the target, and the way to it from the period as the row finds it.
        channel.porta_target = channel.note_period;
        channel.porta_direction = channel.note_period == channel.period  ? PORTA_STILL
                                  : channel.note_period > channel.period ? PORTA_PERIOD_UP
                                                                         : PORTA_PERIOD_DOWN;
    }
    if (!tone_porta_row) {
        channel.period = channel.note_period;
        // Scream Tracker 3 holds a note within the Amiga limits where the song asks for them.
        if (rules.amiga_limits_hold_notes) limit_slid_period(channel, song, rules);
    }
    channel.update_flags |= UPDATE_TRIGGER;
}

void release_note(MusicChannel& channel, const Instrument& instrument, const PlayRules& rules) {
    channel.keyed_off = 1;
    if (rules.key_off_zeroes_volume && !volume_envelope_on(instrument, rules)) {
        channel.volume = 0;
        channel.tremor_muted = 0;
        channel.update_flags |= UPDATE_VOLUME;
    }
}

void cut_note(MusicChannel& channel) {
    channel.volume = 0;
    channel.tremor_muted = 0;
    channel.update_flags |= UPDATE_VOLUME;
}

void reset_volume_and_pan(MusicChannel& channel, const Sample& sample) {
    channel.volume = sample.volume;
    if (sample.panning != NO_SAMPLE_PAN) channel.pan = sample.panning;
    channel.tremor_muted = 0;
    channel.update_flags |= UPDATE_VOLUME | UPDATE_PAN;
}

void restart_envelopes(MusicChannel& channel) {
    channel.vol_env_value = MAX_VOLUME;
    channel.vol_env_fixed = MAX_VOLUME << 16;
    channel.vol_env_point = 0;
    channel.vol_env_tick = 0;
    channel.vol_env_step = 0;
    channel.pan_env_value = 32;
    channel.pan_env_fixed = 32 << 16;
    channel.pan_env_point = 0;
    channel.pan_env_tick = 0;
    channel.pan_env_step = 0;
    channel.keyed_off = 0;
    channel.fadeout_volume = FULL_FADEOUT;
    channel.vol_env_done = 0;
    channel.pan_env_done = 0;
    channel.pan_env_held = 0;
    channel.vol_env_overshoots = 0;
    channel.pan_env_overshoots = 0;
    channel.autovib_sweep = 0;
    channel.autovib_pos = 0;
    // Waveform numbers 4 and up keep their position across notes.
    if ((channel.wave_control & 0x0F) < 4) channel.vibrato_pos = 0;
    if ((channel.wave_control >> 4) < 4) channel.tremolo_pos = 0;
    channel.tremor_count = 0;
    channel.tremor_sounding = 0;
    channel.retrig_count = 0;
    channel.update_flags |= UPDATE_VOLUME;
}

void restart_note(const Song& song, PlayerState& player, MusicChannel& channel) {
    const PlayRules& rules = player.rules;
    if (rules.instrument_waits_for_note) channel.instrument = channel.next_instrument;
    const Instrument& instrument = channel_instrument(song, channel);
    const Sample& sample = channel_sample(instrument, channel);
    if (&instrument != &empty_instrument) channel.sample = &sample;
    if (rules.finetune_for_row_note) channel.finetune = sample.finetune;
    channel.start_offset = rules.offset_moves_start ? protracker_note_start(channel, sample) : 0;
    take_note(song, rules, channel, static_cast<uint8_t>(channel.note + 1), sample,
              channel_finetune(player, instrument, channel), false);
    channel.update_flags |= UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PAN;
}

void start_delayed_cell(const Song& song, PlayerState& player, MusicChannel& channel,
                        const NoteCell& cell) {
    const bool key_off = cell.note == KEY_OFF;
    if (key_off) {
        release_note(channel, channel_instrument(song, channel), player.rules);
    } else {
        if (is_note(cell.note)) channel.note = cell.note - 1;  // without a note: the last one again
        restart_note(song, player, channel);
    }
    if (cell.instrument != 0) {
        reset_volume_and_pan(channel, channel_sample(channel_instrument(song, channel), channel));
    }
    restart_envelopes(channel);
    step_envelopes(channel, channel_instrument(song, channel), player.rules);
    if (is_set_volume_byte(cell.volume)) {
        channel.volume = cell.volume - VOLUME_SET_FIRST;
        channel.tremor_muted = 0;
        channel.update_flags |= UPDATE_VOLUME;
    } else if (volume_command(cell.volume) == VOLUME_SET_PAN) {
        // A released note hands this pan to its voice only with its next pan change.
        channel.pan = volume_parameter(cell.volume) * PAN_STEP;
        if (!key_off || cell.instrument != 0) channel.update_flags |= UPDATE_PAN;
    }
}
