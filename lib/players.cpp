// SPDX-License-Identifier: MIT
// Players: a module played at a rate and by a rule set of its own through the song renderer
// (audio/song_renderer.h), the one the device's ring plays through: the C calls check their
// arguments and hand the work to it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/mixer_taps.h"
#include "audio/song_renderer.h"
#include "lib/errors.h"
#include "lib/handles.h"
#include "player/player.h"
#include "player/rules.h"
#include "player/sequencer.h"

namespace {

// The player's rule set of a library rule set (checked to be one of them).
RuleSet rule_set_of(int rules) {
    switch (rules) {
    case ZORAMEL_RULES_DEMO: return RuleSet::demo;
    case ZORAMEL_RULES_FT2: return RuleSet::ft2;
    case ZORAMEL_RULES_PT: return RuleSet::pt;
    case ZORAMEL_RULES_ST3: return RuleSet::st3;
    default: return RuleSet::own;
    }
}

}  // namespace
#include "song/song.h"

namespace {

const Song& song_of(const zoramel_player& player) { return module_song(*player.module); }

zoramel_status check_render(const char* call, zoramel_player* player, const void* frames,
                            size_t count, size_t* rendered) {
    if (player == nullptr) return fail_null(call, "player");
    if (rendered == nullptr) return fail_null(call, "rendered");
    if (count > ZORAMEL_MAX_RENDER_FRAMES) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": " + std::to_string(count) +
                                                " frames at once (at most " +
                                                std::to_string(ZORAMEL_MAX_RENDER_FRAMES) + ")");
    }
    if (frames == nullptr && count > 0) return fail_null(call, "frames");
    return ZORAMEL_OK;
}

bool definite(const SongScan& scan) {
    return scan.outcome == ScanOutcome::Ended || scan.outcome == ScanOutcome::NoEnd;
}

static_assert(LONGEST_SONG_SECONDS == ZORAMEL_LONGEST_SONG_SECONDS);
static_assert(MAX_STEREO_PERCENT == ZORAMEL_MAX_STEREO_SEPARATION);
static_assert(static_cast<int>(Interpolation::nearest) == ZORAMEL_INTERPOLATION_NEAREST &&
              static_cast<int>(Interpolation::linear) == ZORAMEL_INTERPOLATION_LINEAR &&
              static_cast<int>(Interpolation::cubic) == ZORAMEL_INTERPOLATION_CUBIC &&
              static_cast<int>(Interpolation::sinc) == ZORAMEL_INTERPOLATION_SINC);

}  // namespace

extern "C" {

zoramel_status zoramel_player_create(const zoramel_module* module, int sample_rate, int rules,
                                     zoramel_player** player) {
    constexpr const char* call = "zoramel_player_create";
    if (player == nullptr) return fail_null(call, "player");
    *player = nullptr;
    if (module == nullptr) return fail_null(call, "module");
    if (sample_rate < ZORAMEL_MIN_RATE || sample_rate > ZORAMEL_MAX_RATE) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": a sample rate of " +
                                                std::to_string(sample_rate) + " Hz (must be " +
                                                std::to_string(ZORAMEL_MIN_RATE) + ".." +
                                                std::to_string(ZORAMEL_MAX_RATE) + ")");
    }
    if (rules < ZORAMEL_RULES_DEMO || rules > ZORAMEL_RULES_OWN) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": rule set " + std::to_string(rules) +
                        " (must be ZORAMEL_RULES_DEMO, _FT2, _PT, _ST3 or _OWN)");
    }
    return guarded(call, [&] {
        const Song& song = module_song(*module);
        std::string reason;
        if (!playable_song(song, &reason)) return fail(ZORAMEL_ERROR_UNPLAYABLE, reason);
        auto made = std::make_unique<zoramel_player>();
        made->renderer.state.rules = rules_for(rule_set_of(rules), song);
        made->renderer.passes = 1;
        made->renderer.sound = rules == ZORAMEL_RULES_DEMO ? DEMO_SOUND : player_sound();
        // The tap tables are made here rather than at the first block a render call mixes.
        prepare_tap_tables();
        if (!renderer_open(made->renderer, song, sample_rate, &reason)) {
            return fail(ZORAMEL_ERROR_UNPLAYABLE, reason);
        }
        made->module = module;
        hold_module(*module);
        *player = made.release();
        return ZORAMEL_OK;
    });
}

zoramel_status zoramel_player_set_rules(zoramel_player* player, int rules) {
    constexpr const char* call = "zoramel_player_set_rules";
    if (player == nullptr) return fail_null(call, "player");
    if (rules < ZORAMEL_RULES_DEMO || rules > ZORAMEL_RULES_OWN) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": rule set " + std::to_string(rules) +
                        " (must be ZORAMEL_RULES_DEMO, _FT2, _PT, _ST3 or _OWN)");
    }
    SongRenderer& renderer = player->renderer;
    renderer.state.rules = rules_for(rule_set_of(rules), song_of(*player));
    // The dry run (a seek's order times, the length) was made by the rules before.
    renderer.scan.reset();
    return ZORAMEL_OK;
}

void zoramel_player_free(zoramel_player* player) {
    if (player == nullptr) return;
    const zoramel_module* module = player->module;
    delete player;
    release_module(module);
}

zoramel_status zoramel_player_render_s16(zoramel_player* player, int16_t* frames, size_t count,
                                         size_t* rendered) {
    const zoramel_status checked =
        check_render("zoramel_player_render_s16", player, frames, count, rendered);
    if (checked != ZORAMEL_OK) return checked;
    *rendered = render_s16(player->renderer, frames, count);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_render_float(zoramel_player* player, float* frames, size_t count,
                                           size_t* rendered) {
    const zoramel_status checked =
        check_render("zoramel_player_render_float", player, frames, count, rendered);
    if (checked != ZORAMEL_OK) return checked;
    *rendered = render_float(player->renderer, frames, count);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_get_position(const zoramel_player* player,
                                           zoramel_position* position) {
    constexpr const char* call = "zoramel_player_get_position";
    if (player == nullptr) return fail_null(call, "player");
    if (position == nullptr) return fail_null(call, "position");
    const RenderPosition at = renderer_position(player->renderer);
    zoramel_position out{};
    out.order = at.order;
    out.row = at.row;
    out.loops = at.loops;
    out.ended = at.ended ? 1 : 0;
    out.frame = at.frame;
    out.time_ms = out.frame * 1000 / player->renderer.state.mix_rate;
    *position = out;
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_seek_order(zoramel_player* player, int order) {
    constexpr const char* call = "zoramel_player_seek_order";
    if (player == nullptr) return fail_null(call, "player");
    const int orders = played_order_count(song_of(*player));
    if (order < 0 || order >= orders) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": order " + std::to_string(order) +
                                                " (the song has " + std::to_string(orders) + ")");
    }
    return guarded(call, [&] {
        SongRenderer& renderer = player->renderer;
        renderer_seek_order(renderer, order, renderer_position(renderer).frame);
        return ZORAMEL_OK;
    });
}

zoramel_status zoramel_player_set_loop(zoramel_player* player, int loop) {
    constexpr const char* call = "zoramel_player_set_loop";
    if (player == nullptr) return fail_null(call, "player");
    if (loop != 0 && loop != 1) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": loop " + std::to_string(loop) + " (must be 0 or 1)");
    }
    renderer_set_passes(player->renderer, loop == 1 ? 0 : 1);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_volume(zoramel_player* player, float volume) {
    constexpr const char* call = "zoramel_player_set_volume";
    if (player == nullptr) return fail_null(call, "player");
    if (!(volume >= 0.0f && volume <= ZORAMEL_MAX_VOLUME)) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": volume " +
                                                std::to_string(volume) + " (must be 0.." +
                                                std::to_string(ZORAMEL_MAX_VOLUME) + ")");
    }
    player->renderer.gain = volume;
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_interpolation(zoramel_player* player, int interpolation) {
    constexpr const char* call = "zoramel_player_set_interpolation";
    if (player == nullptr) return fail_null(call, "player");
    if (interpolation < ZORAMEL_INTERPOLATION_NEAREST ||
        interpolation > ZORAMEL_INTERPOLATION_SINC) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": interpolation " +
                                                std::to_string(interpolation) +
                                                " (must be a zoramel_interpolation value)");
    }
    player->renderer.sound.interpolation = static_cast<Interpolation>(interpolation);
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_stereo_separation(zoramel_player* player, int percent) {
    constexpr const char* call = "zoramel_player_set_stereo_separation";
    if (player == nullptr) return fail_null(call, "player");
    if (percent < 0 || percent > ZORAMEL_MAX_STEREO_SEPARATION) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": " + std::to_string(percent) + " % (must be 0.." +
                        std::to_string(ZORAMEL_MAX_STEREO_SEPARATION) + ")");
    }
    player->renderer.sound.stereo_percent = percent;
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_set_limiter(zoramel_player* player, int limiter) {
    constexpr const char* call = "zoramel_player_set_limiter";
    if (player == nullptr) return fail_null(call, "player");
    if (limiter != 0 && limiter != 1) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": limiter " +
                                                std::to_string(limiter) + " (must be 0 or 1)");
    }
    player->renderer.sound.limiter = limiter == 1;
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_get_length(zoramel_player* player, int budget_ms,
                                         zoramel_length* length) {
    constexpr const char* call = "zoramel_player_get_length";
    if (player == nullptr) return fail_null(call, "player");
    if (length == nullptr) return fail_null(call, "length");
    if (budget_ms < 0) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": a budget of " + std::to_string(budget_ms) + " ms");
    }
    return guarded(call, [&] {
        std::unique_ptr<SongScan>& made = player->renderer.scan;
        if (!made || !definite(*made)) {
            made = std::make_unique<SongScan>(renderer_scan(player->renderer, budget_ms));
        }
        const SongScan& scan = *made;
        zoramel_length out{};
        out.frames = -1;
        if (scan.outcome == ScanOutcome::Ended) {
            out.outcome = ZORAMEL_LENGTH_ENDS;
            out.frames = scan.end_frame;
        } else if (scan.outcome == ScanOutcome::NoEnd) {
            out.outcome = ZORAMEL_LENGTH_ENDLESS;
        } else {
            out.outcome = ZORAMEL_LENGTH_UNKNOWN;
        }
        *length = out;
        return ZORAMEL_OK;
    });
}

}  // extern "C"
