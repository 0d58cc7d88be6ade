// Shared by the audio tests: a small song whose tick plays two looped voices with gain, pitch and
// tempo changes; ALSA configurations written by the test; child processes; WAV reading.
#pragma once

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "audio/playback.h"
#include "player/player_state.h"
#include "song/song.h"

extern char** environ;

namespace audio_test {

inline Sample make_looped(uint32_t length, uint8_t loop_mode, uint32_t loop_start,
                          uint32_t loop_length, double cycles) {
    Sample sample;
    sample.length = length;
    sample.loop_start = loop_start;
    sample.loop_length = loop_length;
    sample.loop_mode = loop_mode;
    sample.bits = 16;
    sample.data.assign(length + SAMPLE_PADDING, 0);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < length; ++i) {
        sample.data[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * pi * cycles * i / length));
    }
    const uint32_t end = loop_start + loop_length;
    sample.data[end] = loop_mode == LOOP_FORWARD ? sample.data[loop_start] : sample.data[end - 1];
    return sample;
}

// Built before main, so that the tick never initialises anything.
inline const Sample tone_sample = make_looped(4000, LOOP_FORWARD, 1000, 3000, 30.0);
inline const Sample bounce_sample = make_looped(2000, LOOP_PINGPONG, 200, 1500, 7.0);

inline void trigger(MixerVoice& voice, const Sample& sample, uint32_t step_fraction, int32_t left,
                    int32_t right) {
    voice.sample = &sample;
    voice.position = 0;
    voice.position_fraction = 0;
    voice.increment = 0;
    voice.increment_fraction = step_fraction;
    voice.direction = DIRECTION_FORWARD;
    voice.ramp_level_left = 0;
    voice.ramp_level_right = 0;
    voice.ramp_remaining = 0;
    voice.left_volume = left;
    voice.right_volume = right;
}

// The test song's sequencer: player.tick counts ticks from 0; rows of 6 ticks, orders of 64 rows.
// Voice 0 restarts every 48 ticks at one of four pitches and changes its gains every 12 ticks;
// voice 33 plays a ping-pong loop from tick 3; the tempo drops to 108 BPM at tick 100 and comes
// back to 125 at tick 200.
inline void test_song_tick(const Song&, PlayerState& player) {
    const int32_t t = player.tick++;
    player.row = (t / 6) % 64;
    player.order = t / (6 * 64);
    MixerVoice& lead = player.voices[0];
    if (t % 48 == 0) {
        const uint32_t steps[] = {0x60000000u, 0x80000000u, 0x90000000u, 0xC0000000u};
        trigger(lead, tone_sample, steps[(t / 48) % 4], 180, 90);
    } else if (t % 12 == 6) {
        lead.left_volume = (lead.left_volume * 7) % 256;
        lead.right_volume = 255 - lead.left_volume;
    }
    if (t == 3) trigger(player.voices[33], bounce_sample, 0xB0000000u, 60, 140);
    if (t == 100) set_bpm(player, 108);
    if (t == 200) set_bpm(player, 125);
}

// The module fields of the test song: the playback reset then starts it at 125 BPM, tick 0.
inline void reset_test_song(Song& song) {
    song.default_bpm = 125;
    song.default_speed = 6;
    song.initial_global_volume = 64;
    song.channel_count = 2;
    song.song_length = 1;
}

inline Song* new_test_song() {
    auto* song = new Song;
    reset_test_song(*song);
    return song;
}

// A playback whose block fill runs test_song_tick.
inline std::unique_ptr<Playback> new_test_playback() {
    auto playback = std::make_unique<Playback>();
    playback->tick_callback = test_song_tick;
    return playback;
}

// A private 0700 directory, removed with its contents at the end.
struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/zoramel-audio-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    static bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }
};

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points this process's ALSA at a configuration of its own; the next open reads it.
inline void use_alsa_config(const std::string& path, const std::string& text) {
    write_text(path, text);
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    snd_config_update_free_global();
}

inline std::string null_config() { return "pcm.!default { type null }\n"; }

inline std::string file_config(const std::string& capture) {
    return "pcm.!default { type file slave.pcm { type null } file \"" + capture +
           "\" format \"raw\" }\n";
}

// Interleaved 16-bit frames of a sound file, with its rate and channel count.
struct SoundFile {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<int16_t> samples;
};

inline bool read_sound_file(const std::string& path, SoundFile& out) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return false;
    out.rate = info.samplerate;
    out.channels = info.channels;
    out.format = info.format;
    out.samples.assign(static_cast<size_t>(info.frames) * info.channels, 0);
    const sf_count_t got = sf_readf_short(file, out.samples.data(), info.frames);
    out.samples.resize(static_cast<size_t>(got) * info.channels);
    sf_close(file);
    return true;
}

// Child processes with a given environment on top of this one's.
struct Child {
    pid_t pid = -1;
    int output = -1;  // read end of the child's standard output, when captured

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(SIGTERM); }

    bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               bool capture_output = false, const std::string& log = "/dev/null") {
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [key, value] : env) {
            if (value.empty()) {
                merged.erase(key);
            } else {
                merged[key] = value;
            }
        }
        std::vector<std::string> env_strings;
        for (const auto& [key, value] : merged) env_strings.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (auto& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (auto& s : args) argp.push_back(s.data());
        argp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        int pipe_fds[2] = {-1, -1};
        if (capture_output) {
            if (pipe(pipe_fds) != 0) return false;
            posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
            posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int result =
            posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (capture_output) {
            close(pipe_fds[1]);
            output = pipe_fds[0];
        }
        if (result != 0) pid = -1;
        return pid > 0;
    }

    bool running() const {
        if (pid <= 0) return false;
        return waitpid(pid, nullptr, WNOHANG) == 0;
    }

    // Sends `signal` and waits up to five seconds, then kills. Returns the exit status, or -1.
    // Captured output is read on meanwhile (into `rest`, when given), so that the child never
    // blocks on a full pipe or dies of a closed one while it winds down.
    int stop(int signal, std::string* rest = nullptr) {
        if (pid > 0) kill(pid, signal);
        if (output >= 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            char buffer[4096];
            while (std::chrono::steady_clock::now() < until) {
                struct pollfd fd = {output, POLLIN, 0};
                if (poll(&fd, 1, 100) <= 0) continue;
                const ssize_t got = read(output, buffer, sizeof buffer);
                if (got <= 0) break;
                if (rest) rest->append(buffer, static_cast<size_t>(got));
            }
            close(output);
            output = -1;
        }
        if (pid <= 0) return -1;
        int status = -1;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return -1;
    }

    // Waits up to `seconds` for the child to end by itself; its exit status, or -1.
    int wait(double seconds) {
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

inline bool program_exists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Polls `done` every 10 ms for up to `seconds`.
template <typename Predicate>
bool wait_for(double seconds, Predicate done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Index of the last frame that is not silent, or -1.
inline int64_t last_sound(const std::vector<int16_t>& samples) {
    for (size_t i = samples.size() / 2; i-- > 0;) {
        if (samples[2 * i] != 0 || samples[2 * i + 1] != 0) return static_cast<int64_t>(i);
    }
    return -1;
}

// Index of the first frame that is not silent, or -1.
inline int64_t first_sound(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] != 0 || samples[i + 1] != 0) return static_cast<int64_t>(i / 2);
    }
    return -1;
}

}  // namespace audio_test
