// SPDX-License-Identifier: MIT
// The song player's stages: row processing (first tick of a row), the later-tick effects, the
// envelopes, periods and frequencies, the hand-over to the mixer voices and the modulation
// routines. tick_handler (player/sequencer.h) drives them; everything works on explicitly passed
// records, the loaded Song (read only) and the PlayerState, and allocates nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "player/player_state.h"
#include "song/song.h"

// Effect numbers of the main column: the XM letters 0-9 then A-Z.
enum EffectNumber : uint8_t {
    EFFECT_ARPEGGIO = 0x00,
    EFFECT_PORTA_UP = 0x01,
    EFFECT_PORTA_DOWN = 0x02,
    EFFECT_TONE_PORTA = 0x03,
    EFFECT_VIBRATO = 0x04,
    EFFECT_TONE_PORTA_VOLUME_SLIDE = 0x05,
    EFFECT_VIBRATO_VOLUME_SLIDE = 0x06,
    EFFECT_TREMOLO = 0x07,
    EFFECT_SET_PAN = 0x08,
    EFFECT_SAMPLE_OFFSET = 0x09,
    EFFECT_VOLUME_SLIDE = 0x0A,         // A
    EFFECT_POSITION_JUMP = 0x0B,        // B
    EFFECT_SET_VOLUME = 0x0C,           // C
    EFFECT_PATTERN_BREAK = 0x0D,        // D
    EFFECT_EXTENDED = 0x0E,             // E
    EFFECT_SPEED_TEMPO = 0x0F,          // F
    EFFECT_GLOBAL_VOLUME = 0x10,        // G
    EFFECT_GLOBAL_VOLUME_SLIDE = 0x11,  // H
    EFFECT_KEY_OFF = 0x14,              // K
    EFFECT_ENVELOPE_POSITION = 0x15,    // L
    EFFECT_PAN_SLIDE = 0x19,            // P
    EFFECT_MULTI_RETRIG = 0x1B,         // R
    EFFECT_TREMOR = 0x1D,               // T
    EFFECT_EXTRA_FINE_PORTA = 0x21,     // X
};                                      // up to Z (0x23); numbers above do nothing

// Sub-effects of E, by the parameter's high nibble.
enum ExtendedEffect : uint8_t {
    EXTENDED_FINE_PORTA_UP = 0x1,
    EXTENDED_FINE_PORTA_DOWN = 0x2,
    EXTENDED_VIBRATO_WAVEFORM = 0x4,
    EXTENDED_SET_FINETUNE = 0x5,
    EXTENDED_PATTERN_LOOP = 0x6,
    EXTENDED_TREMOLO_WAVEFORM = 0x7,
    EXTENDED_SET_PAN = 0x8,
    EXTENDED_RETRIGGER = 0x9,
    EXTENDED_FINE_VOLUME_UP = 0xA,
    EXTENDED_FINE_VOLUME_DOWN = 0xB,
    EXTENDED_NOTE_CUT = 0xC,
    EXTENDED_NOTE_DELAY = 0xD,
    EXTENDED_PATTERN_DELAY = 0xE,
};

inline constexpr int MAX_VOLUME = 64;
inline constexpr int MAX_CHANNEL_VOLUME = 255;  // Cxx sets the volume as given, not limited to 64
inline constexpr int MAX_PAN = 255;
inline constexpr int MAX_ENVELOPE_VALUE = 64;  // both envelopes run 0..64 (panning: 32 centre)
// Period slides stop at +-PERIOD_LIMIT, so that no count of ticks can overflow the period. Both
// systems reach their frequency limits long before (the 100 Hz floor from period 143171 in the
// Amiga system and about 9500 in the linear one; the top step below about -3400), so the limit
// changes nothing that is heard.
inline constexpr int32_t PERIOD_LIMIT = 1 << 20;
// An envelope's tick counter stops one past the largest point tick: it has passed every point
// there, as it would have further on.
inline constexpr int32_t ENVELOPE_TICK_LIMIT = 65536;
inline constexpr int FULL_FADEOUT = 65536;  // fadeout_volume of an unreleased note
inline constexpr int ENVELOPE_ON = 0x01;    // envelope type bits
inline constexpr int ENVELOPE_SUSTAIN = 0x02;
inline constexpr int ENVELOPE_LOOP = 0x04;
inline constexpr int SAMPLE_SLOTS = MAX_SAMPLES_PER_INSTRUMENT;
inline constexpr int NOTE_COUNT = 96;       // notes 1..96; sample_map has one entry each
inline constexpr int LINEAR_SEMITONE = 64;  // linear period units per semitone
// 1xx, 2xx, 3xx, E1x and E2x move the period in steps of PERIOD_SLIDE_UNIT.
inline constexpr int PERIOD_SLIDE_UNIT = 4;
inline constexpr int PAN_STEP = 16;            // coarse pan (E8x, VOLUME_SET_PAN): x * 16
inline constexpr int VOLUME_PORTA_SCALE = 16;  // VOLUME_TONE_PORTA: tone portamento speed x * 16

// Effect memory: a nonzero parameter replaces the memory; the action uses the memory.
inline uint8_t remember(uint8_t& memory, uint8_t parameter) {
    if (parameter != 0) memory = parameter;
    return memory;
}

// The parameter an effect acts with by the rules' effect memory (player/effect_memory.h), left in
// `own`, the effect's own memory, which its later ticks read: with a memory of its own a
// parameter of 0 takes the last nonzero one; without memory the parameter is taken as it is; with
// the shared memory a parameter of 0 takes the last nonzero one of any effect that shares it.
uint8_t recall(MusicChannel& channel, const PlayRules& rules, ParameterMemory kind, uint8_t& own,
               uint8_t parameter);

// Volume slides: up stops at 64 and down at 0; each limits only its own direction, so a volume
// above 64 (Cxx) slides down from where it is.
// Like every change of the volume, they also end a mute that a tremor left (tremor_muted).
inline void slide_volume_up(MusicChannel& channel, int amount) {
    channel.volume = channel.volume + amount > MAX_VOLUME ? MAX_VOLUME : channel.volume + amount;
    channel.tremor_muted = 0;
    channel.update_flags |= UPDATE_VOLUME;
}
inline void slide_volume_down(MusicChannel& channel, int amount) {
    channel.volume = channel.volume - amount < 0 ? 0 : channel.volume - amount;
    channel.tremor_muted = 0;
    channel.update_flags |= UPDATE_VOLUME;
}

// The volume column's pan slides move the pan without a limit of their own: the voice takes the
// pan limited to 0..255, so that pan 10, 15 to the left and 5 to the right end at 0. Only
// +-PAN_SLIDE_LIMIT bounds them, so that a slide held for hours cannot overflow the pan. With
// rules.volume_pan_slides_stop_at_edges they stop at 0 and 255, and with
// rules.volume_pan_slide_left_0_hard_left a slide left by 0 pans hard left.
inline constexpr int32_t PAN_SLIDE_LIMIT = 1 << 20;
inline void slide_pan(MusicChannel& channel, int amount, const PlayRules& rules) {
    if (rules.volume_pan_slides_stop_at_edges) {
        channel.pan = std::clamp(channel.pan + amount, 0, MAX_PAN);
    } else {
        channel.pan = std::clamp(channel.pan + amount, -PAN_SLIDE_LIMIT, PAN_SLIDE_LIMIT);
    }
    channel.update_flags |= UPDATE_PAN;
}
// Dx and Ex by x (0..15).
inline void slide_pan_left(MusicChannel& channel, int x, const PlayRules& rules) {
    if (x == 0 && rules.volume_pan_slide_left_0_hard_left) {
        channel.pan = 0;
        channel.update_flags |= UPDATE_PAN;
        return;
    }
    slide_pan(channel, -x, rules);
}
inline void slide_pan_right(MusicChannel& channel, int x, const PlayRules& rules) {
    slide_pan(channel, x, rules);
}

// Periods of the Amiga's range in the player's units (four times ProTracker's 113..856).
inline constexpr int32_t AMIGA_LOWEST_PERIOD = 113 * 4;
inline constexpr int32_t AMIGA_HIGHEST_PERIOD = 856 * 4;

// A period moved by a slide, within +-PERIOD_LIMIT.
inline int32_t slide_period(int32_t period, int32_t amount) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{period} + amount, -PERIOD_LIMIT, PERIOD_LIMIT));
}
// A period lowered by a slide towards higher pitch: with rules.exact_frequencies not below
// FastTracker 2's lowest period, 1.
inline int32_t lower_period(int32_t period, int32_t amount, const PlayRules& rules) {
    const int32_t lowered = slide_period(period, -amount);
    return rules.exact_frequencies ? std::max(lowered, 1) : lowered;
}

// A period moved by Scream Tracker 3's portamentos (the forms with fine steps). With
// rules.slides_stop_at_period_0 a slide up stops at 0, which ends the note (update_voice), and a
// channel at 0 (or below) slides no more until a note gives it a period again.
inline int32_t slide_fine_forms_period(int32_t period, int32_t amount, const PlayRules& rules) {
    if (!rules.slides_stop_at_period_0) return slide_period(period, amount);
    if (period <= 0) return period;
    return std::max(slide_period(period, amount), 0);
}

// Stands in for an instrument number beyond the song's instruments: all zero, plays
// empty_sample.
extern const Instrument empty_instrument;

// ---- lookup helpers (player/rows.cpp) ----

// The pattern of an order position, or null when the order lies outside the order table or names
// a pattern the song lacks.
const Pattern* pattern_at_order(const Song& song, int order);
// Rows of that pattern; 0 for a missing pattern.
int32_t rows_at_order(const Song& song, int order);
// Order entries that may be played: song_length limited to the 256-entry order table.
int played_order_count(const Song& song);
// Channels the player walks: channel_count limited to MAX_CHANNELS.
int active_channel_count(const Song& song);
// The current row's cell of a channel, or null when the pattern has no cells for the row.
const NoteCell* current_cell(const Song& song, const PlayerState& player, int channel);
// The channel's Instrument (empty_instrument beyond the song's instruments) and the Sample its
// sample_map names for the channel's note (empty_sample for a slot of 16 or above or an empty one).
const Instrument& channel_instrument(const Song& song, const MusicChannel& channel);
const Sample& channel_sample(const Instrument& instrument, const MusicChannel& channel);
// The slot of that Sample in the instrument, or NO_SAMPLE_SLOT where the channel plays
// empty_sample.
inline constexpr int NO_SAMPLE_SLOT = -1;
int channel_sample_slot(const Instrument& instrument, const MusicChannel& channel);
// The finetune that Sample plays with: the one an E5x gave it since the playback reset, else its
// own. `instrument` is channel_instrument's.
int channel_finetune(const PlayerState& player, const Instrument& instrument,
                     const MusicChannel& channel);

// ---- row processing (player/rows.cpp) ----

// One row, all channels, on the row's first tick.
void process_row(const Song& song, PlayerState& player);
// Volume and pan from the sample, both envelopes from their start, fadeout full, key-off
// cleared, modulation positions back to 0: reset_volume_and_pan and restart_envelopes.
void reset_instrument_state(MusicChannel& channel, const Sample& sample);
// First-tick action of a nonzero volume-column byte.
void apply_volume_column(MusicChannel& channel, uint8_t volume_byte, const PlayRules& rules);

// ---- note starts, releases and retriggers (player/notes.cpp) ----

// A note value of a cell: 1..96 (not 0, not KEY_OFF).
bool is_note(uint8_t note);
// The tick within the row that tick-counting effects see: the row's tick, or with
// rules.pattern_delay_repeats_row the tick within the current repetition of the row.
int row_tick(const PlayerState& player);
// A note (1..96) taken by the channel with `sample`'s relative note: real_note, note_period and,
// unless it is a portamento target, the period and the note start. With rules.note_range_limited
// a note beyond FastTracker 2's range does nothing, and the note one below C-0 starts at the
// period the channel has.
void take_note(const Song& song, const PlayRules& rules, MusicChannel& channel, uint8_t note,
               const Sample& sample, int finetune, bool tone_porta_row);
// A key-off: the note is released; with rules.key_off_zeroes_volume a note without volume
// envelope also drops to volume 0 (the voice plays on).
void release_note(MusicChannel& channel, const Instrument& instrument, const PlayRules& rules);
// ECx: the volume drops to 0.
void cut_note(MusicChannel& channel);
// The two halves of an instrument reset: volume and pan from the sample; both envelopes from
// their start, fadeout full, key-off cleared and the modulation positions and counters back to 0.
void reset_volume_and_pan(MusicChannel& channel, const Sample& sample);
void restart_envelopes(MusicChannel& channel);
// FastTracker 2's note start on a later tick (a retrigger, a delayed note): the channel's note
// with the instrument it plays (the one named last, with rules.instrument_waits_for_note), from
// that note's period and the sample's start.
void restart_note(const Song& song, PlayerState& player, MusicChannel& channel);
// One word of sample data, ProTracker's shortest length (2 entries).
inline constexpr int32_t PROTRACKER_WORD = 2;
// Where a ProTracker note starts (rules.offset_moves_start): the channel's sample start, or where
// 9xx went past the end, the loop's start (or the end, silent, for a sample without loop).
int32_t protracker_note_start(const MusicChannel& channel, const Sample& sample);
// The row that ED1..EDF held back (rules.delay_holds_cell), on its tick: its note starts (a
// key-off releases, no note plays the last one again), an instrument number resets volume and
// pan, the envelopes restart, and a set-volume or set-pan in the volume column acts.
void start_delayed_cell(const Song& song, PlayerState& player, MusicChannel& channel,
                        const NoteCell& cell);

// A sound-effect channel's tick (PlayerState::effect_channels): on a row's first tick, or with a
// note to start, `cell` taken as the channel's cell of a row (player/rows.cpp); on the later
// ticks an empty cell's tick (player/effects.cpp).
void process_effect_row(const Song& song, PlayerState& player, MusicChannel& channel,
                        const NoteCell& cell);
void process_effect_tick(const Song& song, PlayerState& player, MusicChannel& channel);

// ---- flow effects (player/sequencer.cpp) ----

// Per-row state of the flow effects while process_row walks the channels.
struct RowFlow {
    bool jump_seen = false;   // a Bxx occurred earlier in this row
    bool break_seen = false;  // a Dxy occurred earlier in this row
};
// Bxx, Dxy, E6x, EEx and Fxx on the row's first tick: act only on next_row, next_order, speed,
// bpm and pattern_delay (and the channel's loop state).
void apply_flow_effect(const Song& song, PlayerState& player, MusicChannel& channel,
                       const NoteCell& cell, RowFlow& flow);

// ---- later ticks (player/effects.cpp) ----

// The fine forms of Scream Tracker 3's slides: a portamento's Fx (by x * 4) and Ex (by x) act
// once on the first tick, as do the volume slide's xF and Fy.
inline constexpr uint8_t FINE_FORM = 0xF0;
inline constexpr uint8_t EXTRA_FINE_FORM = 0xE0;
// One tick of the volume slide with fine forms, from its memory: x0 up by x, 0y down by y, xy
// (both nonzero, neither F) down by y; the fine forms do nothing on later ticks.
void fine_forms_volume_slide_tick(MusicChannel& channel);

// One later tick (tick 1 and on, including the extra ticks of a pattern delay), all channels.
void process_tick(const Song& song, PlayerState& player);
// Multi retrig volume change of code 1..15, limited to 0..64 (code 0 is handled by the caller:
// it leaves the volume and its flag alone).
int32_t retrig_volume(int32_t volume, uint8_t code);
// One tick of Rxy with its own counter (rules.retrig_counts_own_ticks): once the count reaches
// the interval, the volume changes by the code (FastTracker 2's table), a set-volume or set-pan in
// the volume column acts again, and the note restarts.
void multi_retrig_counted(const Song& song, PlayerState& player, MusicChannel& channel,
                          const NoteCell& cell);

// ---- envelopes (player/envelopes.cpp) ----

// The state fields of one of the channel's envelopes.
struct EnvelopeCursor {
    int32_t& point;  // index of the point the envelope heads for
    int32_t& tick;
    int32_t& fixed;  // 16.16
    int32_t& value;  // integer part of fixed
    int32_t& step;   // 16.16 per tick
    uint8_t& done;
    uint8_t& overshoots;  // FastTracker 2's overshoot after an unsigned Lxx slope
};
// One of an instrument's envelopes.
struct EnvelopeShape {
    const EnvelopePoint* points;  // ENVELOPE_POINTS entries
    int count;
    int sustain_point;
    int loop_start;
    int loop_end;
    uint8_t type;  // ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP
};

EnvelopeCursor volume_envelope_cursor(MusicChannel& channel);
EnvelopeCursor panning_envelope_cursor(MusicChannel& channel);
EnvelopeShape volume_envelope_shape(const Instrument& instrument);
EnvelopeShape panning_envelope_shape(const Instrument& instrument);

// One tick of one envelope, with sustain (held while the note is not released) and loop.
void step_envelope(MusicChannel& channel, EnvelopeCursor cursor, const EnvelopeShape& shape,
                   uint8_t update_flag);
// Whether an envelope of this type and point count is on: its type says so and it has two points
// or more (or one, with rules.single_point_envelope).
bool envelope_on(uint8_t type, int point_count, const PlayRules& rules);
bool volume_envelope_on(const Instrument& instrument, const PlayRules& rules);
bool panning_envelope_on(const Instrument& instrument, const PlayRules& rules);
// Steps both envelopes of the instrument when they are on and not done (the volume envelope
// first). Used on every tick by both halves of the sequencer.
void step_envelopes(MusicChannel& channel, const Instrument& instrument, const PlayRules& rules);
// After key-off: fadeout_volume falls by the instrument's fadeout, not below 0.
void apply_fadeout(MusicChannel& channel, const Instrument& instrument);
// Lxx: moves an active volume envelope to tick `position`.
void set_envelope_position(MusicChannel& channel, const Instrument& instrument, int position);
// Lxx by FastTracker 2's rule (rules.envelope_position_both): moves an active volume envelope to
// tick `position`, so that this tick plays its value there, and the panning envelope with it when
// the volume envelope's sustain bit is set.
void set_envelope_positions(MusicChannel& channel, const Instrument& instrument, int position,
                            const PlayRules& rules);

// ---- periods and frequency (player/frequency.cpp) ----

// Amiga period of a 0-based note with a signed finetune (-128..127): 13.375 * 2^((132-note)/12),
// moved by up to a semitone by the finetune. Note 48 -> 1712.
int32_t amiga_period(int note, int finetune);
// FastTracker 2's Amiga period of a 0-based note with a finetune (-128..127), from its period
// table: 16 entries per semitone, finetune / 8 (rounded down) the step; a finetune between two
// steps (kept exact in modules OpenMPT wrote) lies on the line between them. Note 48 -> 1712,
// note 52 -> 1356 (the formula gives 1358).
int32_t ft2_amiga_period(int note, int finetune);
// The Amiga period by the rules: the table with rules.amiga_period_table, else amiga_period.
int32_t amiga_note_period(const PlayRules& rules, int note, int finetune);
// Linear period: 7680 - note * 64 - finetune / 2. Note 48 -> 4608.
int32_t linear_period(int note, int finetune);
// With rules.exact_frequencies, keeps the channel's period within FastTracker 2's 1..31999
// (its slides stop there); run after the tick's effects.
void limit_period(MusicChannel& channel, const PlayRules& rules);
// After a portamento: with rules.amiga_limits_on_request and the song's Amiga limits, the period
// stays within AMIGA_LOWEST_PERIOD..AMIGA_HIGHEST_PERIOD.
void limit_slid_period(MusicChannel& channel, const Song& song, const PlayRules& rules);
// Period of a note in the song's frequency mode.
int32_t note_period(const Song& song, const PlayRules& rules, int note, int finetune);
// Playback frequency in Hz of period + delta (no lower limit applied). In the linear mode a
// positive delta raises the pitch, in the Amiga mode it counts as period.
int32_t period_frequency(const Song& song, int32_t period, int32_t period_delta);
// FastTracker 2's frequency of the period (rules.exact_frequencies), unrounded: its linear table
// with the wrap-round of periods beyond 9216, 1712 * 8363 / period in the Amiga mode, 0 for a
// period outside 1..31999.
// With `pal_clock` (rules.pal_amiga_clock) Amiga periods play at the PAL Amiga's clock, as on
// ProTracker's machine (its period 428 at 8287 Hz), instead of FastTracker 2's 8363 Hz.
double period_frequency_exact(const Song& song, int32_t period, int32_t period_delta,
                              bool pal_clock = false);
// 8363 * 2^(distance / 768): the direct computation, and the lookup that period_frequency uses
// (a table of the same values for the distances notes and slides give, the direct one beyond).
double linear_frequency_exact(int64_t distance);
double linear_frequency_lookup(int64_t distance);
// trunc(sin(position * 0.024543688) * 64), the autovibrato's sine (a table for 0..255 in use).
int autovibrato_sine(int position);
// One tick of the instrument's automatic vibrato: adds to period_delta.
void apply_autovibrato(MusicChannel& channel, const Instrument& instrument);
// FastTracker 2's (rules.autovibrato_steps_first): the position moves on before its value is
// taken, the depth grows over the sweep only while the note is held (a note released during the
// sweep takes one step of it), and the note goes up first in both frequency modes. `linear`: the
// song's mode.
void apply_ft2_autovibrato(MusicChannel& channel, const Instrument& instrument, bool linear);
// The autovibrato by the rules of `player`.
void apply_autovibrato(MusicChannel& channel, const Instrument& instrument, const Song& song,
                       const PlayerState& player);
// Autovibrato waveform value -64..64 of vibrato type at position 0..255.
int autovibrato_wave(int type, int position);

// ---- hand-over to the voice (player/voice_update.cpp) ----

inline constexpr int MINIMUM_FREQUENCY = 100;  // Hz
inline constexpr int MAXIMUM_STEP = 256;  // the mixer's limit: steps below 256 entries per frame
// The highest frequency a voice is given at an output rate, in Hz.
inline constexpr int maximum_frequency(int mix_rate) { return MAXIMUM_STEP * mix_rate - 1; }

// Hands the channel's pending changes to its voice: note start (moving to the partner voice if
// the current one still sounds), volume and gains, panning, step, rewind.
void update_voice(MusicChannel& channel, const Sample& sample, const Song& song,
                  PlayerState& player);
// The end of every tick of a channel, once its effects have acted: the period kept within the
// rules' limits, the instrument's autovibrato, the silence a tremor left, and update_voice. It
// takes the instrument and sample the channel plays now (a note started on this tick, such as a
// delayed note or a retrigger, may play another one than the tick began with).
void finish_channel_tick(const Song& song, PlayerState& player, MusicChannel& channel);
// An instrument number without a note by ProTracker's rules (rules.instrument_swaps_sample): the
// voice plays its sample (or its loop) to the end and then goes on with `sample`'s loop, or falls
// silent where that has none; a voice that has already ended starts a looped `sample`'s loop now.
void swap_sample_at_end(const PlayerState& player, MusicChannel& channel, const Sample& sample);
// The other voice of a channel's pair: i + 32 below 32, else i - 32.
int partner_voice_index(int voice_index);
// The slot number of one of player.voices.
int voice_slot(const PlayerState& player, const MixerVoice& voice);

// ---- modulation (player/modulation.cpp) ----

// Waveform magnitude 0..255 at position -32..31 for vibrato (0 sine, 1 ramp, 2/3 square) and
// tremolo (0 sine, 1 ramp, 2 square, 3 sine).
int vibrato_magnitude(int waveform, int position);
int tremolo_magnitude(int waveform, int position);
// period_delta from the vibrato waveform at vibrato_pos; the position does not move.
void apply_vibrato(MusicChannel& channel);
// vibrato_pos += vibrato_speed, wrapping into -32..31.
void advance_vibrato_position(MusicChannel& channel);
// volume_delta from the tremolo waveform, kept within 0..64 of volume; advances tremolo_pos.
void apply_tremolo(MusicChannel& channel);
// FastTracker 2's vibrato and tremolo (rules.vibrato_tremolo_unrounded): its 32-entry sine table
// at full resolution (no rounding to steps of 4), the vibrato lengthening the period in its first
// half in both frequency modes (`linear`: the song's), the tremolo's ramp following the vibrato's
// position. The vibrato keeps its offset in vibrato_offset, which the first tick of a row that goes
// on with it holds.
void apply_ft2_vibrato(MusicChannel& channel, bool linear);
void apply_ft2_tremolo(MusicChannel& channel);
// One step of period towards porta_target, never past it.
void apply_tone_portamento(MusicChannel& channel);
// FastTracker 2's (rules.tone_porta_keeps_direction): one step in porta_direction, landing on the
// target once at or past it, from then on PORTA_PERIOD_UP; PORTA_STILL moves nothing.
void apply_ft2_tone_portamento(MusicChannel& channel);
// A tone-portamento row's target: the channel's note period; with
// rules.tone_porta_keeps_direction the one the last row with a target note set (take_note), as a
// note started since does not move FastTracker 2's target.
inline void take_porta_target(MusicChannel& channel, const PlayRules& rules) {
    if (!rules.tone_porta_keeps_direction) channel.porta_target = channel.note_period;
}
// The tone portamento by the rules.
inline void tone_portamento(MusicChannel& channel, const PlayRules& rules) {
    if (rules.tone_porta_keeps_direction) {
        apply_ft2_tone_portamento(channel);
    } else {
        apply_tone_portamento(channel);
    }
}
// One tick of the tremor gate: silent once tremor_count reaches tremor_on.
void apply_tremor(MusicChannel& channel);
