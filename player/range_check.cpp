// SPDX-License-Identifier: MIT
// Each value of the play state against its range, the first one outside named in words.
#include "player/range_check.h"

#include "player/player.h"
#include "song/song.h"

namespace {

// The largest voice volume: a Cxx of 255 with every other factor full. The full volume is
// VOICE_VOLUME_FULL and less than one more, so 255 / 64 of it stays below this.
constexpr int64_t MAX_VOICE_VOLUME =
    int64_t{VOICE_VOLUME_FULL + 1} * MAX_CHANNEL_VOLUME / MAX_VOLUME;

// The smallest step a voice is given at an output rate: MINIMUM_FREQUENCY / rate in 32.32.
uint32_t minimum_step_fraction(int32_t rate) {
    return static_cast<uint32_t>((uint64_t{MINIMUM_FREQUENCY} << 32) / static_cast<uint64_t>(rate));
}

// Collects the first value out of its range; "where" is `part` and `index` (-1: none), spelled
// out only for that one.
struct Checker {
    const char* part = "song";
    int index = -1;
    std::string found;

    void check(const char* what, int64_t value, int64_t low, int64_t high) {
        if ((value >= low && value <= high) || !found.empty()) return;
        // Appended piece by piece (g++ 12 warns falsely on a chain of + with std::to_string).
        found = part;
        if (index >= 0) found.append(" ").append(std::to_string(index));
        found.append(": ").append(what).append(" ").append(std::to_string(value));
        found.append(" (").append(std::to_string(low)).append("..");
        found.append(std::to_string(high)).append(")");
    }
};

void check_channel(Checker& c, const MusicChannel& channel) {
    c.check("volume", channel.volume, 0, MAX_CHANNEL_VOLUME);
    c.check("volume with its offset", int64_t{channel.volume} + channel.volume_delta, 0,
            MAX_CHANNEL_VOLUME);
    c.check("pan", channel.pan, -PAN_SLIDE_LIMIT, PAN_SLIDE_LIMIT);
    c.check("period", channel.period, -PERIOD_LIMIT, PERIOD_LIMIT);
    c.check("volume envelope", channel.vol_env_value, 0, MAX_ENVELOPE_VALUE);
    c.check("panning envelope", channel.pan_env_value, 0, MAX_ENVELOPE_VALUE);
    c.check("volume envelope tick", channel.vol_env_tick, 0, ENVELOPE_TICK_LIMIT);
    c.check("panning envelope tick", channel.pan_env_tick, 0, ENVELOPE_TICK_LIMIT);
    c.check("fadeout volume", channel.fadeout_volume, 0, FULL_FADEOUT);
    c.check("vibrato position", channel.vibrato_pos, -32, 31);
    c.check("tremolo position", channel.tremolo_pos, -32, 31);
    c.check("autovibrato position", channel.autovib_pos, 0, 255);
    c.check("voice volume", channel.voice_volume, 0, MAX_VOICE_VOLUME);
    c.check("voice panning", channel.voice_panning, 0, MAX_PAN);
}

void check_voice(Checker& c, const MixerVoice& voice, const PlayerState& player) {
    // Fine gains (FastTracker 2's rules) count in 1 / FINE_GAIN_FULL and never pass full gain.
    const int64_t max_gain = voice.gain_unit == GAIN_UNIT_FINE ? FINE_GAIN_FULL : MAX_VOICE_VOLUME;
    c.check("left gain", voice.left_gain, 0, max_gain);
    c.check("right gain", voice.right_gain, 0, max_gain);
    c.check("step", voice.increment, 0, MAXIMUM_STEP - 1);
    // A playing voice lies within its sample; its end (a sample without loop) is where it stops.
    if (voice.sample != nullptr) c.check("position", voice.position, 0, voice.sample->length);
    // The demo's rules give a voice at least MINIMUM_FREQUENCY; FastTracker 2's exact frequencies
    // go down to next to nothing.
    if (voice.increment == 0 && !player.rules.exact_frequencies) {
        c.check("step fraction", voice.increment_fraction, minimum_step_fraction(player.mix_rate),
                UINT32_MAX);
    }
}

}  // namespace

std::string find_voice_out_of_range(const MixerVoice& voice, const PlayerState& player) {
    Checker c;
    c.part = "voice";
    check_voice(c, voice, player);
    return c.found;
}

std::string find_out_of_range(const Song& song, const PlayerState& player) {
    Checker c;
    c.check("global volume", player.global_volume, 0, MAX_VOLUME);
    c.check("tick", player.tick, 0, INT32_MAX);
    c.check("order", player.order, 0, ORDER_TABLE_SIZE - 1);
    c.check("row", player.row, 0, INT32_MAX);
    c.check("time", player.time_ms, 0, INT32_MAX);
    c.check("returns", player.order_returns, 0, INT32_MAX);
    c.part = "channel";
    const int channels = active_channel_count(song);
    for (c.index = 0; c.index < channels && c.found.empty(); ++c.index) {
        check_channel(c, player.channels[c.index]);
    }
    // The voices of the song's channels: c and its partner c + 32 (the others stay as the
    // playback reset left them).
    c.part = "voice";
    for (int i = 0; i < channels && c.found.empty(); ++i) {
        for (const int voice : {i, partner_voice_index(i)}) {
            c.index = voice;
            check_voice(c, player.voices[voice], player);
        }
    }
    return c.found;
}
