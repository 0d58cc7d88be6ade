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

void vibrato_tick(MusicChannel& channel) {
    apply_vibrato(channel);
    advance_vibrato_position(channel);
}

void volume_column_tick(MusicChannel& channel, uint8_t volume_byte) {
    const int x = volume_byte & 0x0F;
    switch (volume_byte >> 4) {
    case 0x6: slide_volume_down(channel, x); break;
    case 0x7: slide_volume_up(channel, x); break;
    case 0xB:
        channel.vibrato_depth = static_cast<uint8_t>(x);
        vibrato_tick(channel);
        break;
    case 0xD: slide_pan(channel, -x); break;
    case 0xE: slide_pan(channel, x); break;
    case 0xF: apply_tone_portamento(channel); break;
    default: break;  // set volume, fine slides, vibrato speed, set panning: first tick only
    }
}

// 0xy: base note, +x, +y semitones on ticks that are 0, 1, 2 modulo 3.
void arpeggio(const Song& song, const PlayerState& player, MusicChannel& channel, int finetune,
              uint8_t parameter) {
    if (parameter == 0) return;
    const int phase = player.tick % ARPEGGIO_STEPS;
    const int semitones = phase == 1 ? parameter >> 4 : phase == 2 ? parameter & 0x0F : 0;
    if (song.flags & SONG_FLAG_LINEAR) {
        channel.period_delta = semitones * LINEAR_SEMITONE;
    } else {
        channel.period_delta = amiga_period(channel.real_note + semitones, finetune) -
                               amiga_period(channel.real_note, finetune);
    }
    channel.update_flags |= UPDATE_FREQUENCY;
}

void portamento_up(MusicChannel& channel) {
    const int32_t slid = slide_period(channel.period, -channel.porta_up_memory * PERIOD_SLIDE_UNIT);
    channel.period = std::max(slid, MINIMUM_PORTA_PERIOD);
    channel.period_delta = 0;
    channel.update_flags |= UPDATE_FREQUENCY;
}

void portamento_down(MusicChannel& channel) {
    channel.period = slide_period(channel.period, channel.porta_down_memory * PERIOD_SLIDE_UNIT);
    channel.period_delta = 0;
    channel.update_flags |= UPDATE_FREQUENCY;
}

void tone_portamento_tick(MusicChannel& channel) {
    channel.period_delta = 0;
    apply_tone_portamento(channel);
}

void global_volume_slide(PlayerState& player) {
    const int x = player.global_volume_slide >> 4;
    const int y = player.global_volume_slide & 0x0F;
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
    if (cell.volume != 0) apply_volume_column(channel, cell.volume);
    channel.update_flags |= UPDATE_TRIGGER;
}

void extended_effect_tick(const PlayerState& player, MusicChannel& channel, const NoteCell& cell,
                          const Sample& sample) {
    const int x = cell.parameter & 0x0F;
    switch (cell.parameter >> 4) {
    case EXTENDED_RETRIGGER:
        if (x != 0 && player.tick % x == 0) {
            channel.update_flags |= UPDATE_TRIGGER | UPDATE_VOLUME | UPDATE_FREQUENCY;
        }
        break;
    case EXTENDED_NOTE_CUT:
        if (player.tick == x) {
            channel.volume = 0;
            channel.update_flags |= UPDATE_VOLUME;
        }
        break;
    case EXTENDED_NOTE_DELAY: note_delay_tick(player, channel, cell, sample, x); break;
    default: break;
    }
}

void effect_tick(const Song& song, PlayerState& player, MusicChannel& channel, const NoteCell& cell,
                 const Instrument& instrument, const Sample& sample) {
    switch (cell.effect) {
    case EFFECT_ARPEGGIO:
        arpeggio(song, player, channel, channel_finetune(player, instrument, channel),
                 cell.parameter);
        break;
    case EFFECT_PORTA_UP: portamento_up(channel); break;
    case EFFECT_PORTA_DOWN: portamento_down(channel); break;
    case EFFECT_TONE_PORTA: tone_portamento_tick(channel); break;
    case EFFECT_VIBRATO: vibrato_tick(channel); break;
    case EFFECT_TONE_PORTA_VOLUME_SLIDE:
        tone_portamento_tick(channel);
        volume_slide(channel);
        break;
    case EFFECT_VIBRATO_VOLUME_SLIDE:
        vibrato_tick(channel);
        volume_slide(channel);
        break;
    case EFFECT_TREMOLO: apply_tremolo(channel); break;
    case EFFECT_VOLUME_SLIDE: volume_slide(channel); break;
    case EFFECT_EXTENDED: extended_effect_tick(player, channel, cell, sample); break;
    case EFFECT_GLOBAL_VOLUME_SLIDE: global_volume_slide(player); break;
    case EFFECT_PAN_SLIDE: pan_slide(channel); break;
    case EFFECT_MULTI_RETRIG: multi_retrig(player, channel); break;
    case EFFECT_TREMOR: apply_tremor(channel); break;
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
    step_envelopes(channel, instrument);
    if (channel.keyed_off) apply_fadeout(channel, instrument);
    volume_column_tick(channel, cell.volume);
    effect_tick(song, player, channel, cell, instrument, sample);
    apply_autovibrato(channel, instrument);
    update_voice(channel, sample, song, player);
}

}  // namespace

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

void process_tick(const Song& song, PlayerState& player) {
    const int channels = active_channel_count(song);
    for (int c = 0; c < channels; ++c) {
        // As on the first tick, a missing or empty pattern leaves the channels alone.
        const NoteCell* cell = current_cell(song, player, c);
        if (!cell) return;
        process_channel_tick(song, player, player.channels[c], *cell);
    }
}
