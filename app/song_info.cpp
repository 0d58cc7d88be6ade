#include "app/song_info.h"

#include <cstdio>
#include <filesystem>

#include "audio/mixer.h"
#include "audio/playback.h"
#include "player/sequencer.h"
#include "song/song.h"

namespace {

constexpr char FIRST_PRINTABLE = ' ';
constexpr char LAST_PRINTABLE = '~';

}  // namespace

std::string song_display_name(const Song& song, const std::string& path) {
    std::string name;
    for (const char* c = song.name; *c != '\0'; ++c) {
        name += *c >= FIRST_PRINTABLE && *c <= LAST_PRINTABLE ? *c : '?';
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) return name;
    std::string file = std::filesystem::path(path).filename().string();
    for (char& c : file) {
        if (c < FIRST_PRINTABLE || c > LAST_PRINTABLE) c = '?';
    }
    return file;
}

int64_t song_length_frames(const Song& song, PlayerState& player, int64_t limit_frames) {
    std::string reason;
    if (!playable_song(song, &reason)) return -1;
    reset_playback_state(song, player);
    int64_t frames = 0;
    while (frames <= limit_frames) {
        const int32_t returns = player.order_returns;
        tick_handler(song, player);
        if (player.order_returns != returns) return frames;
        if (player.samples_per_tick <= 0) return -1;
        frames += player.samples_per_tick;
    }
    return -1;
}

std::string song_time_text(int64_t frames) {
    const int64_t centiseconds = frames * 100 / MIX_RATE;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(centiseconds / 6000),
                  static_cast<long long>(centiseconds / 100 % 60), static_cast<long long>(centiseconds % 100));
    return text;
}
