// Players: a module played at a rate and by a rule set of its own, mixed block by block on the
// device ring's grid (audio/song_mix.h) and handed out frame by frame; the position of the frames
// handed out, seeking to an order, looping, the volume and the song's length.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/mixer.h"
#include "audio/song_mix.h"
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

constexpr size_t BLOCK_ALIGNMENT = 32;          // bytes; the block starts on such a boundary
constexpr float FLOAT_SCALE = 1.0f / 32768.0f;  // 16-bit units to full scale 1
// Frames scaled by the volume at a time, on the stack, before the 16-bit conversion.
constexpr int32_t VOLUME_CHUNK_FRAMES = 256;

float* aligned_block(std::vector<float>& storage) {
    const auto address = reinterpret_cast<uintptr_t>(storage.data());
    const uintptr_t aligned = (address + BLOCK_ALIGNMENT - 1) & ~uintptr_t{BLOCK_ALIGNMENT - 1};
    return storage.data() + (aligned - address) / sizeof(float);
}

const Song& song_of(const zoramel_player& player) { return module_song(*player.module); }

// After each tick of a block's mix: its mark, and the end of the song played once through. A
// return begins the song's next pass, so that the next return ends that pass.
bool mark_tick(void* context, int32_t frame, bool returned) {
    zoramel_player& player = *static_cast<zoramel_player*>(context);
    PlayerState& state = player.state;
    if (returned) begin_next_pass(state);
    // One tick takes at least one frame, so a block has room for all of its ticks.
    if (player.marks.size() < player.marks.capacity()) {
        player.marks.push_back({frame, state.order, state.row, state.order_returns, returned});
    }
    return returned && !player.loop;
}

// Mixes the next block: its frames, and the mark of each tick in it.
void mix_block(zoramel_player& player) {
    std::fill(player.block, player.block + 2 * player.block_frames, 0.0f);
    // A mark the frames rendered did not reach lies at the end of the block before: the return
    // at which the song stopped, now played on from. It holds from the new block's start.
    const bool carry = player.next_mark < player.marks.size();
    const TickMark carried = carry ? player.marks[player.next_mark] : TickMark{};
    player.marks.clear();
    player.next_mark = 0;
    if (carry) player.marks.push_back({0, carried.order, carried.row, carried.loops, false});
    const SongMix mixed = mix_song_frames(song_of(player), player.state, player.tick, player.block,
                                          player.block_frames, TickObserver{mark_tick, &player});
    player.block_mixed = mixed.frames;
    player.block_end = mixed.frames;
    player.block_read = 0;
    player.song_over = mixed.stopped;
}

// The playback reset at order `order`, the block empty, the position at that order's start.
void start_at(zoramel_player& player, int order) {
    reset_playback_state(song_of(player), player.state);
    start_at_order(song_of(player), player.state, order);
    player.block_mixed = 0;
    player.block_end = 0;
    player.block_read = 0;
    player.song_over = false;
    player.marks.clear();
    player.next_mark = 0;
    player.current = TickMark{0, order, 0, 0, false};
    player.frames_rendered = 0;
}

// The marks that the frames rendered so far have reached: the last of them is the position.
void follow_marks(zoramel_player& player) {
    while (player.next_mark < player.marks.size() &&
           player.marks[player.next_mark].frame < player.block_read) {
        player.current = player.marks[player.next_mark++];
    }
}

// Renders `count` frames through `write`(destination frame, block frame, frames): the frames of
// the block in turn, mixing the next block whenever one is used up, up to the song's end.
template <class Write>
size_t render_frames(zoramel_player& player, size_t count, Write write) {
    size_t done = 0;
    while (done < count) {
        if (player.block_read == player.block_end) {
            if (player.song_over) break;
            mix_block(player);
            if (player.block_end == 0 && !player.song_over) break;  // a tick without frames
            continue;
        }
        const auto frames = static_cast<int32_t>(std::min<size_t>(
            count - done, static_cast<size_t>(player.block_end - player.block_read)));
        write(done, player.block + 2 * static_cast<size_t>(player.block_read), frames);
        player.block_read += frames;
        done += static_cast<size_t>(frames);
        player.frames_rendered += frames;
        follow_marks(player);
    }
    return done;
}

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

// The dry run of the song at the player's rate and by its rules, on a play state of its own.
SongScan scan_player_song(const zoramel_player& player, int budget_ms) {
    auto dry = std::make_unique<PlayerState>();
    dry->rules = player.state.rules;
    dry->mix_rate = player.state.mix_rate;
    const auto limit = static_cast<int64_t>(LONGEST_SONG_SECONDS * player.state.mix_rate);
    return scan_song(song_of(player), *dry, limit, budget_ms);
}

bool definite(const SongScan& scan) {
    return scan.outcome == ScanOutcome::Ended || scan.outcome == ScanOutcome::NoEnd;
}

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
        made->state.rules = rules_for(rule_set_of(rules), song);
        made->state.mix_rate = sample_rate;
        reset_playback_state(song, made->state);
        if (!has_frames_per_tick(made->state, &reason)) {
            return fail(ZORAMEL_ERROR_UNPLAYABLE,
                        reason + " at " + std::to_string(sample_rate) + " Hz");
        }
        made->block_frames = block_frames_at(sample_rate);
        made->block_storage.assign(
            2 * static_cast<size_t>(made->block_frames) + BLOCK_ALIGNMENT / sizeof(float), 0.0f);
        made->block = aligned_block(made->block_storage);
        made->marks.reserve(static_cast<size_t>(made->block_frames) + 1);
        made->module = module;
        hold_module(*module);
        start_at(*made, 0);
        *player = made.release();
        return ZORAMEL_OK;
    });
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
    const float volume = player->volume;
    *rendered = render_frames(*player, count, [&](size_t at, const float* mix, int32_t n) {
        int16_t* out = frames + 2 * at;
        if (volume == 1.0f) {
            convert_to_pcm16(out, mix, n);
            return;
        }
        // The mix times the volume in single precision, then rounded and clipped.
        float scaled[2 * VOLUME_CHUNK_FRAMES];
        for (int32_t k = 0; k < n; k += VOLUME_CHUNK_FRAMES) {
            const int32_t part = std::min(VOLUME_CHUNK_FRAMES, n - k);
            for (int32_t i = 0; i < 2 * part; ++i) scaled[i] = mix[2 * k + i] * volume;
            convert_to_pcm16(out + 2 * k, scaled, part);
        }
    });
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_render_float(zoramel_player* player, float* frames, size_t count,
                                           size_t* rendered) {
    const zoramel_status checked =
        check_render("zoramel_player_render_float", player, frames, count, rendered);
    if (checked != ZORAMEL_OK) return checked;
    const float scale = player->volume * FLOAT_SCALE;
    *rendered = render_frames(*player, count, [&](size_t at, const float* mix, int32_t n) {
        float* out = frames + 2 * at;
        for (int32_t i = 0; i < 2 * n; ++i) out[i] = mix[i] * scale;
    });
    return ZORAMEL_OK;
}

zoramel_status zoramel_player_get_position(const zoramel_player* player,
                                           zoramel_position* position) {
    constexpr const char* call = "zoramel_player_get_position";
    if (player == nullptr) return fail_null(call, "player");
    if (position == nullptr) return fail_null(call, "position");
    zoramel_position out{};
    out.order = player->current.order;
    out.row = player->current.row;
    out.loops = player->current.loops;
    out.ended = player->song_over && player->block_read == player->block_end ? 1 : 0;
    out.frame = player->time_base + player->frames_rendered;
    out.time_ms = out.frame * 1000 / player->state.mix_rate;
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
        if (!player->scan) {
            player->scan = std::make_unique<SongScan>(scan_player_song(*player, SCAN_BUDGET_MS));
        }
        const int64_t start = player->scan->order_start[static_cast<size_t>(order)];
        player->time_base = start >= 0 ? start : player->time_base + player->frames_rendered;
        start_at(*player, order);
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
    player->loop = loop == 1;
    if (player->loop) {
        // Plays on past an end the block stopped at, or that looping off put inside it.
        player->song_over = false;
        player->block_end = player->block_mixed;
        return ZORAMEL_OK;
    }
    // A return to a played order that the block already holds, beyond the frames rendered, ends
    // the song there.
    for (size_t k = player->next_mark; k < player->marks.size(); ++k) {
        const TickMark& mark = player->marks[k];
        if (mark.returned && mark.frame >= player->block_read) {
            player->block_end = mark.frame;
            player->song_over = true;
            break;
        }
    }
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
    player->volume = volume;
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
        if (!player->scan || !definite(*player->scan)) {
            player->scan = std::make_unique<SongScan>(scan_player_song(*player, budget_ms));
        }
        const SongScan& scan = *player->scan;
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
