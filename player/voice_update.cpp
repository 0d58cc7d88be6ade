// SPDX-License-Identifier: MIT
// The hand-over from a channel to its mixer voice at the end of every tick: note start (on the
// partner voice when the current one still sounds, so the old note fades out), volume and stereo
// gains, panning, the 32.32 step from the frequency, and rewind.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "player/player.h"

namespace {

constexpr int PAIR_OFFSET = MAX_CHANNELS;  // channel c drives voice c or c + 32
constexpr int PAN_CENTRE = 128;
constexpr int PAN_ENVELOPE_CENTRE = 32;
constexpr int PAN_ENVELOPE_REACH = 32;  // distance to the nearer edge per unit of envelope reach
// 255 * 2^-35: volume (0..64) * envelope (0..64) * fadeout (0..65536) * global (0..64) -> the
// voice volume, 0..VOICE_VOLUME_FULL.
constexpr double VOLUME_SCALE = static_cast<double>(255.0f / 34359738368.0f);
static_assert(static_cast<int32_t>(64.0 * 64 * FULL_FADEOUT * 64 * VOLUME_SCALE) ==
              VOICE_VOLUME_FULL);

// FastTracker 2's volume: volume (0..64) x envelope (16.16, 0..64) x fadeout (0..65536) x global
// volume (0..64) at full resolution, 1.0 when all are full.
constexpr double FINE_LEVEL_SCALE = 1.0 / (64.0 * (64 << 16) * FULL_FADEOUT * 64);
// The fine gain of a voice at level 1.0 whose pan factor is 1.0 (hard to one side): the same
// factor, 127/255 rounded, as the demo's gain of such a voice.
constexpr double FINE_SIDE_GAIN = 0.5 * FINE_GAIN_FULL;
constexpr int PAN_POSITIONS = 256;  // the square-root pan law's table: pan 0..255 of 256

// Starts the note: a voice that still sounds hands itself over to its partner and fades out; the
// new note then starts from silence on the channel's (possibly new) voice.
void trigger(MusicChannel& channel, const Sample& sample, PlayerState& player) {
    MixerVoice* voice = channel.voice;
    if (voice->sample != nullptr) {
        MixerVoice& partner = player.voices[partner_voice_index(voice_slot(player, *voice))];
        // The note moves over; a tail a sample end left stays with its voice.
        const float tail_left = partner.end_tail_left;
        const float tail_right = partner.end_tail_right;
        partner = *voice;
        partner.end_tail_left = tail_left;
        partner.end_tail_right = tail_right;
        voice->left_gain = 0;
        voice->right_gain = 0;
        channel.voice = &partner;
        voice = &partner;
    }
    voice->sample = &sample;
    voice->next_sample = nullptr;
    voice->fades_at_end = player.rules.sample_end_fades ? 1 : 0;
    const uint32_t end = sample.loop_start + sample.loop_length;
    if (static_cast<uint32_t>(channel.start_offset) >= end) {
        const bool looped = sample.loop_mode == LOOP_FORWARD || sample.loop_mode == LOOP_PINGPONG;
        if (player.rules.offset_wraps_in_loop && looped && sample.loop_length > 0) {
            // Scream Tracker 3: the offset goes round the loop as the voice would have.
            const uint32_t past = static_cast<uint32_t>(channel.start_offset) - sample.loop_start;
            channel.start_offset =
                static_cast<int32_t>(sample.loop_start + past % sample.loop_length);
        } else {
            // An offset beyond the end starts at 0, or (FastTracker 2) starts nothing at all.
            if (player.rules.offset_past_end_silences) voice->sample = nullptr;
            channel.start_offset = 0;
        }
    }
    voice->position = channel.start_offset;
    voice->position_fraction = 0;
    voice->direction = DIRECTION_FORWARD;
    channel.start_offset = 0;
    voice->ramp_level_left = 0;
    voice->ramp_level_right = 0;
    voice->ramp_remaining = 0;
    voice->starts_at_level = player.rules.note_starts_unramped ? 1 : 0;
}

void set_volume(MixerVoice& voice, MusicChannel& channel, const PlayerState& player) {
    const double v = static_cast<double>(channel.volume + channel.volume_delta) *
                     channel.vol_env_value * channel.fadeout_volume * player.global_volume *
                     VOLUME_SCALE;
    channel.voice_volume = static_cast<int32_t>(v);
    voice.left_gain = channel.voice_volume * (MAX_PAN - channel.voice_panning) / MAX_PAN;
    voice.right_gain = channel.voice_volume * channel.voice_panning / MAX_PAN;
}

// The panning envelope can move the pan by up to its own offset from the centre times 0..4,
// less the nearer the pan is to an edge.
void set_panning(MixerVoice& voice, MusicChannel& channel) {
    const int reach = (PAN_CENTRE - std::abs(channel.pan - PAN_CENTRE)) / PAN_ENVELOPE_REACH;
    const int q =
        std::clamp(channel.pan + reach * (channel.pan_env_value - PAN_ENVELOPE_CENTRE), 0, MAX_PAN);
    channel.voice_panning = q;
    voice.left_gain = channel.voice_volume * (MAX_PAN - q) / MAX_PAN;
    voice.right_gain = q * channel.voice_volume / MAX_PAN;
}

// sqrt(p / 256) for p = 0..256, worked out once: the square-root pan law's factors.
const std::array<double, PAN_POSITIONS + 1>& pan_roots() {
    static const std::array<double, PAN_POSITIONS + 1> roots = [] {
        std::array<double, PAN_POSITIONS + 1> r{};
        for (int p = 0; p <= PAN_POSITIONS; ++p) r[p] = std::sqrt(p / double{PAN_POSITIONS});
        return r;
    }();
    return roots;
}

// A fine gain of a level 0.. and a pan factor, rounded to the nearest unit.
int32_t fine_gain(double level, double pan_factor) {
    return static_cast<int32_t>(level * pan_factor * FINE_SIDE_GAIN + 0.5);
}

// FastTracker 2's gains: the level split by the square-root pan law, left sqrt((256 - p) / 256)
// and right sqrt(p / 256) of it, in fine units.
void set_fine_gains(MixerVoice& voice, const MusicChannel& channel) {
    const auto& roots = pan_roots();
    voice.left_gain = fine_gain(channel.voice_level, roots[PAN_POSITIONS - channel.voice_panning]);
    voice.right_gain = fine_gain(channel.voice_level, roots[channel.voice_panning]);
    voice.gain_unit = GAIN_UNIT_FINE;
}

void set_fine_volume(MixerVoice& voice, MusicChannel& channel, const PlayerState& player) {
    const int32_t volume = std::max(channel.volume + channel.volume_delta, 0);
    const double level = static_cast<double>(volume) * std::max(channel.vol_env_fixed, 0) *
                         channel.fadeout_volume * player.global_volume * FINE_LEVEL_SCALE;
    // FastTracker 2's volume never passes full (envelope points above 64 in a broken module would
    // otherwise ask for more).
    channel.voice_level = std::clamp(level, 0.0, 1.0);
    set_fine_gains(voice, channel);
}

// The panning envelope's offset from its centre moves the pan by up to the distance to the
// nearer edge, at the envelope's full resolution.
void set_fine_panning(MixerVoice& voice, MusicChannel& channel) {
    const int pan = std::clamp(channel.pan, 0, MAX_PAN);
    const int64_t reach = PAN_CENTRE - std::abs(pan - PAN_CENTRE);
    const int64_t offset = (int64_t{channel.pan_env_fixed} - (PAN_ENVELOPE_CENTRE << 16)) * reach;
    const int64_t moved = pan + (offset >> 21);  // / (32 << 16), rounded down
    channel.voice_panning = static_cast<int32_t>(std::clamp<int64_t>(moved, 0, MAX_PAN));
    set_fine_gains(voice, channel);
}

// (f * 2^32) / rate, truncated: the step as one 32.32 number, whose integer part is f / rate and
// whose fraction is ((f % rate) * 2^32) / rate. At the program's rate the divisor is a constant,
// which the compiler turns into a multiplication; the general division is the same arithmetic.
uint64_t step_for(int64_t f, int32_t rate) {
    const auto scaled = static_cast<uint64_t>(f) << 32;
    if (rate == MIX_RATE) return scaled / MIX_RATE;
    return scaled / static_cast<uint64_t>(rate);
}

// Step = frequency / rate as 32.32 fixed point. The mixer takes steps below 256 entries per
// frame only; the periods of notes that wrapped below 0 (a note plus a negative relative note)
// would ask for far more, so the frequency is also limited from above.
void set_step(MixerVoice& voice, int32_t frequency, int32_t rate) {
    const int64_t f = std::clamp(frequency, MINIMUM_FREQUENCY, maximum_frequency(rate));
    const uint64_t step = step_for(f, rate);
    voice.increment = static_cast<uint32_t>(step >> 32);
    voice.increment_fraction = static_cast<uint32_t>(step);
}

// 2^32 / rate: the step's 2^-32 entries per frame for each Hz. At the program's rate it is worked
// out once; the division at other rates gives the same double.
double step_units(int32_t rate) {
    constexpr double AT_MIX_RATE = 4294967296.0 / MIX_RATE;
    return rate == MIX_RATE ? AT_MIX_RATE : 4294967296.0 / rate;
}

// FastTracker 2's step: the frequency as it is, however low, rounded to the nearest 2^-32 entry.
void set_exact_step(MixerVoice& voice, double frequency, int32_t rate) {
    const double hz = std::clamp(frequency, 0.0, static_cast<double>(maximum_frequency(rate)));
    const auto step = static_cast<uint64_t>(hz * step_units(rate) + 0.5);
    voice.increment = static_cast<uint32_t>(step >> 32);
    voice.increment_fraction = static_cast<uint32_t>(step);
}

// Back to entry 0, playing forward: a ping-pong voice caught on its way back would otherwise move
// backward from entry 0 and read before the sample's first entry.
void rewind(MixerVoice& voice, MusicChannel& channel) {
    voice.position = 0;
    voice.position_fraction = 0;
    channel.start_offset = 0;
    voice.direction = DIRECTION_FORWARD;
}

}  // namespace

void swap_sample_at_end(const PlayerState& player, MusicChannel& channel, const Sample& sample) {
    MixerVoice& voice = *channel.voice;
    const bool loops = sample.loop_length != 0 && (sample.loop_mode & LOOP_FORWARD) != 0;
    if (voice.sample != nullptr) {
        voice.next_sample = voice.sample != &sample ? &sample : nullptr;
        return;
    }
    // A voice whose one-shot sample has ended still plays (silence) to ProTracker: a looped
    // sample named now starts its loop at once, from silence.
    if (!loops || channel.sample == nullptr) return;
    voice.sample = &sample;
    voice.next_sample = nullptr;
    voice.fades_at_end = player.rules.sample_end_fades ? 1 : 0;
    voice.position = static_cast<int32_t>(sample.loop_start);
    voice.position_fraction = 0;
    voice.direction = DIRECTION_FORWARD;
    voice.ramp_level_left = 0;
    voice.ramp_level_right = 0;
    voice.ramp_remaining = 0;
    voice.starts_at_level = player.rules.note_starts_unramped ? 1 : 0;
    channel.update_flags |= UPDATE_VOLUME | UPDATE_PAN | UPDATE_FREQUENCY;
}

int voice_slot(const PlayerState& player, const MixerVoice& voice) {
    return static_cast<int>(&voice - player.voices);
}

int partner_voice_index(int voice_index) {
    return voice_index < PAIR_OFFSET ? voice_index + PAIR_OFFSET : voice_index - PAIR_OFFSET;
}

namespace {

// The listener's mix on the gains the song gave the voice.
void apply_channel_mix(MixerVoice& voice, const ChannelMix& mix) {
    if (mix.muted) {
        voice.left_gain = 0;
        voice.right_gain = 0;
    } else if (mix.volume != 1.0f) {
        voice.left_gain = static_cast<int32_t>(std::lround(voice.left_gain * mix.volume));
        voice.right_gain = static_cast<int32_t>(std::lround(voice.right_gain * mix.volume));
    }
}

// The period_delta the voice plays with. With rules.period_64_highest_pitch an Amiga period and
// its delta below 64 play at 64 (a negative one, which Scream Tracker 3 reads unsigned, at its
// lowest pitch, 32767), while the channel's own period stays as the slides left it; 0 keeps the
// voice standing still.
int32_t heard_period_delta(const Song& song, const PlayRules& rules, const MusicChannel& channel) {
    constexpr int64_t HIGHEST_PITCH_PERIOD = 64;
    constexpr int64_t LOWEST_PITCH_PERIOD = 32767;
    if (!rules.period_64_highest_pitch || (song.flags & SONG_FLAG_LINEAR)) {
        return channel.period_delta;
    }
    const int64_t heard = int64_t{channel.period} + channel.period_delta;
    if (heard < 0) return static_cast<int32_t>(LOWEST_PITCH_PERIOD - channel.period);
    if (heard > 0 && heard < HIGHEST_PITCH_PERIOD) {
        return static_cast<int32_t>(HIGHEST_PITCH_PERIOD - channel.period);
    }
    return channel.period_delta;
}

}  // namespace

void update_voice(MusicChannel& channel, const Sample& sample, const Song& song,
                  PlayerState& player) {
    uint8_t flags = channel.update_flags;
    // The listener's mix belongs to the play state's channels (a test may hand over one of its
    // own, which has none).
    const auto address = reinterpret_cast<uintptr_t>(&channel);
    const auto first = reinterpret_cast<uintptr_t>(player.channels);
    const bool mixed = address >= first && address < first + sizeof player.channels;
    const int index = mixed ? static_cast<int>((address - first) / sizeof(MusicChannel)) : 0;
    const uint32_t bit = mixed ? uint32_t{1} << index : 0;
    if ((player.channel_mix_changed & bit) != 0) {
        // The gains anew; a note fading out on the partner voice goes silent with a mute.
        player.channel_mix_changed &= ~bit;
        flags |= UPDATE_VOLUME | UPDATE_PAN;
        if (player.channel_mix[index].muted) {
            MixerVoice& other =
                player.voices[partner_voice_index(voice_slot(player, *channel.voice))];
            other.left_gain = 0;
            other.right_gain = 0;
        }
    }
    // A period of 0 leaves the voice's step as it was, or with rules.zero_period_stops_voice
    // stops it (the exact frequency of period 0 is 0 Hz).
    if (int64_t{channel.period} + channel.period_delta == 0 &&
        !player.rules.zero_period_stops_voice)
        flags &= ~UPDATE_FREQUENCY;
    if (flags & UPDATE_TRIGGER) trigger(channel, sample, player);
    MixerVoice& voice = *channel.voice;
    if (player.rules.fine_gains) {
        if (flags & UPDATE_VOLUME) set_fine_volume(voice, channel, player);
        if (flags & UPDATE_PAN) set_fine_panning(voice, channel);
    } else {
        if (flags & UPDATE_VOLUME) set_volume(voice, channel, player);
        if (flags & UPDATE_PAN) set_panning(voice, channel);
    }
    if (mixed && (flags & (UPDATE_VOLUME | UPDATE_PAN))) {
        apply_channel_mix(voice, player.channel_mix[index]);
    }
    if ((player.pitch_changed & bit) != 0) {
        player.pitch_changed &= ~bit;
        if (int64_t{channel.period} + channel.period_delta != 0) flags |= UPDATE_FREQUENCY;
    }
    if (flags & UPDATE_FREQUENCY) {
        const double pitch = mixed ? player.pitch_factor : 1.0;
        const int32_t period_delta = heard_period_delta(song, player.rules, channel);
        if (player.rules.exact_frequencies) {
            const double frequency = period_frequency_exact(song, channel.period, period_delta,
                                                            player.rules.pal_amiga_clock);
            set_exact_step(voice, pitch != 1.0 ? frequency * pitch : frequency, player.mix_rate);
        } else {
            const int32_t frequency = period_frequency(song, channel.period, period_delta);
            set_step(
                voice,
                pitch != 1.0 ? static_cast<int32_t>(std::lround(frequency * pitch)) : frequency,
                player.mix_rate);
        }
    }
    // Scream Tracker 3: a slide that takes the period to 0 ends the note.
    if (player.rules.slides_stop_at_period_0 && channel.period == 0 && (flags & UPDATE_FREQUENCY)) {
        voice.sample = nullptr;
    }
    if (flags & UPDATE_REWIND) rewind(voice, channel);
}

void finish_channel_tick(const Song& song, PlayerState& player, MusicChannel& channel) {
    limit_period(channel, player.rules);
    const Instrument& instrument = channel_instrument(song, channel);
    apply_autovibrato(channel, instrument, song, player);
    if (channel.tremor_muted) channel.volume_delta = -channel.volume;
    update_voice(channel, channel_sample(instrument, channel), song, player);
}
