// SPDX-License-Identifier: MIT
// Plays an XM module through an SDL2 audio callback, as a game plays its music, with keys:
//   1..8 mute or unmute channel 1..8     s  solo the next channel (after the last: all again)
//   left, right  5 s back or on          space  a sound effect over the music     q, Esc  quit
// The sound effect is a note of one of the module's instruments on a channel set apart for
// effects, which plays with the instrument's envelopes while the song goes on.
//   sdl_player IN.xm [--seconds N] [--keys "1 space right ..."]
// --keys presses the keys one after another, 300 ms apart (for a run without a keyboard, such
// as SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk).
// Build:   c++ sdl_player.cpp $(pkg-config --cflags --libs zoramel sdl2) -o sdl_player
#include <SDL.h>
#include <zoramel.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 48000;

struct Game {
    zoramel_module *module = nullptr;
    zoramel_player *music = nullptr;
    int channels = 0;
    int instruments = 0;
    int solo = -1;
    int effects = 0;         // sound effects fired
    std::vector<int> muted;  // per channel
};

// The audio thread: the music with its effects. The player is used under SDL's audio lock,
// which SDL holds around this call.
void SDLCALL fill(void *context, Uint8 *stream, int bytes) {
    Game &game = *static_cast<Game *>(context);
    auto *out = reinterpret_cast<int16_t *>(stream);
    const size_t frames = static_cast<size_t>(bytes) / 4;
    size_t got = 0;
    zoramel_player_render_s16(game.music, out, frames, &got);
    std::memset(out + 2 * got, 0, 4 * (frames - got));  // silence after the song's end
}

// Everything a key does; runs on the main thread under the audio lock.
void press(Game &game, SDL_Keycode key) {
    zoramel_play_position at{};
    at.size = sizeof at;
    zoramel_player_get_play_position(game.music, &at);
    if (key >= SDLK_1 && key <= SDLK_8 && key - SDLK_1 < game.channels) {
        const int channel = key - SDLK_1;
        game.muted[channel] = !game.muted[channel];
        zoramel_player_set_channel_mute(game.music, channel, game.muted[channel]);
        std::printf("channel %d %s\n", channel + 1, game.muted[channel] ? "muted" : "on");
    } else if (key == SDLK_s) {
        game.solo = game.solo + 1 < game.channels ? game.solo + 1 : -1;
        zoramel_player_set_solo(game.music, game.solo);
        std::fill(game.muted.begin(), game.muted.end(), game.solo >= 0 ? 1 : 0);
        if (game.solo >= 0) game.muted[game.solo] = 0;
        std::printf(game.solo >= 0 ? "solo channel %d\n" : "all channels\n", game.solo + 1);
    } else if (key == SDLK_LEFT || key == SDLK_RIGHT) {
        const int64_t to = at.time_ms + (key == SDLK_RIGHT ? 5000 : -5000);
        zoramel_player_seek_time(game.music, to < 0 ? 0 : to);
        zoramel_player_get_play_position(game.music, &at);
        std::printf("at %d:%02d\n", at.order, at.row);
    } else if (key == SDLK_SPACE && game.instruments > 0) {
        // The instruments in turn, each a fifth above the one before, from C-4.
        const int instrument = game.effects % game.instruments + 1;
        const int note = 49 + (game.effects * 7) % 24;
        int channel = -1;
        ++game.effects;
        if (zoramel_player_play_effect(game.music, instrument, note, 64, -1, &channel) ==
            ZORAMEL_OK) {
            std::printf("effect: instrument %d, note %d on channel %d\n", instrument, note,
                        channel + 1);
        }
    }
}

SDL_Keycode key_named(const std::string &name) {
    if (name == "space") return SDLK_SPACE;
    if (name == "left") return SDLK_LEFT;
    if (name == "right") return SDLK_RIGHT;
    if (name == "q") return SDLK_q;
    return SDL_GetKeyFromName(name.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sdl_player IN.xm [--seconds N] [--keys \"KEY ...\"]\n");
        return 2;
    }
    double seconds = 0;
    std::vector<SDL_Keycode> script;
    for (int k = 2; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--seconds") == 0) seconds = std::atof(argv[k + 1]);
        if (std::strcmp(argv[k], "--keys") == 0) {
            std::istringstream keys(argv[k + 1]);
            for (std::string name; keys >> name;) script.push_back(key_named(name));
        }
    }
    Game game;
    zoramel_module_info info{};
    if (zoramel_module_load_file(argv[1], &game.module) != ZORAMEL_OK ||
        zoramel_module_get_info(game.module, &info) != ZORAMEL_OK ||
        zoramel_player_create(game.module, RATE, ZORAMEL_RULES_FT2, &game.music) != ZORAMEL_OK) {
        std::fprintf(stderr, "sdl_player: %s\n", zoramel_last_error());
        return 1;
    }
    game.channels = info.channels;
    game.instruments = info.instruments;
    game.muted.assign(static_cast<size_t>(info.channels), 0);
    zoramel_player_set_repeat_count(game.music, -1);
    // Up to four channels for the effects, as many as the song leaves.
    zoramel_player_set_effect_channels(game.music, std::min(4, 32 - info.channels));
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "sdl_player: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec wanted{}, got{};
    wanted.freq = RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = fill;
    wanted.userdata = &game;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    SDL_Window *window =
        SDL_CreateWindow("zoramel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 120, 0);
    if (device == 0 || window == nullptr) {
        std::fprintf(stderr, "sdl_player: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    std::printf("%s: %d channels at %d Hz through SDL's %s driver\n", argv[1], info.channels,
                got.freq, SDL_GetCurrentAudioDriver());
    SDL_PauseAudioDevice(device, 0);
    const Uint32 start = SDL_GetTicks();
    size_t next_key = 0;
    for (bool running = true; running;) {
        const Uint32 now = SDL_GetTicks() - start;
        if (next_key < script.size() && now >= 300 * (next_key + 1)) {
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.keysym.sym = script[next_key++];
            SDL_PushEvent(&event);
        }
        if (seconds > 0 && now >= seconds * 1000) running = false;
        for (SDL_Event event; SDL_PollEvent(&event);) {
            if (event.type == SDL_QUIT) running = false;
            if (event.type != SDL_KEYDOWN) continue;
            const SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_q || key == SDLK_ESCAPE) running = false;
            SDL_LockAudioDevice(device);
            press(game, key);
            SDL_UnlockAudioDevice(device);
        }
        SDL_Delay(10);
    }
    SDL_CloseAudioDevice(device);
    SDL_DestroyWindow(window);
    SDL_Quit();
    zoramel_player_free(game.music);
    zoramel_module_free(game.module);
    return 0;
}
