// SPDX-License-Identifier: MIT
// The real device path, headless: ALSA's file plugin over its null device records exactly what
// the device was given (instantly), and a private PipeWire server plays at real-time pace and
// lets pw-record capture the stream. Both are compared byte for byte with the offline render, which
// plays the same song through the library (lib/zoramel.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "app/offline_render.h"
#include "audio/alsa_device.h"
#include "audio/playback.h"
#include "audio_test_support.h"
#include "child_process.h"
#include "private_pipewire.h"
#include "scratch_dir.h"
#include "song/embedded_song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "song_test_support.h"
#include "terminal_support.h"

namespace {

using namespace audio_test;
using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::wait_for;
using test_support::write_file;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void install_stream() {}

// The offline render of the test song through the library, `frames` long, as interleaved samples.
std::vector<int16_t> render_test_song(const ScratchDir& dir, int64_t frames) {
    std::unique_ptr<Song> song{new_test_song()};
    const LibraryPlayer player = test_song_player(*song);
    EXPECT_NE(player.player, nullptr);
    std::string error;
    const std::string path = dir.file("offline.wav");
    EXPECT_TRUE(render_to_file(player.player.get(), path, frames, &error)) << error;
    SoundFile file;
    EXPECT_TRUE(read_sound_file(path, file));
    EXPECT_EQ(file.rate, MIX_RATE);
    EXPECT_EQ(file.channels, 2);
    EXPECT_EQ(file.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return file.samples;
}

// Compares `count` frames of a capture from `capture_start` with a render from `render_start`;
// describes the first difference.
std::string compare_frames(const std::vector<int16_t>& capture, int64_t capture_start,
                           const std::vector<int16_t>& render, int64_t render_start,
                           int64_t count) {
    for (int64_t f = 0; f < count; ++f) {
        for (int c = 0; c < 2; ++c) {
            const int16_t got = capture[2 * (capture_start + f) + c];
            const int16_t want = render[2 * (render_start + f) + c];
            if (got != want) {
                std::ostringstream out;
                out << "frame " << f << " channel " << c << ": captured " << got << ", rendered "
                    << want;
                return out.str();
            }
        }
    }
    return "";
}

std::vector<int16_t> as_samples(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The test song playing on ALSA's file plugin, which records what the device is given.
class AudioDeviceFile : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string capture = dir.file("captured.raw");
    std::unique_ptr<Playback> playback = new_test_playback();
    std::unique_ptr<Song> song{new_test_song()};

    void SetUp() override {
        use_alsa_config(dir.file("asound.conf"), file_config(capture));
        install_stream();
    }
    // Before the song goes, even when an assertion ended the test early.
    void TearDown() override { stop_playback(*playback, song.get()); }
    void start() { ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error; }
    // Waits until the device has played `frames` more frames.
    void play_on(int64_t frames) {
        const uint64_t target = device_position_bytes(*playback->device) +
                                static_cast<uint64_t>(frames) * BYTES_PER_FRAME;
        EXPECT_TRUE(
            wait_for(30.0, [&] { return device_position_bytes(*playback->device) >= target; }));
    }
    // Stops playback; what the device was given, and the offline render of as many frames.
    std::pair<std::vector<int16_t>, std::vector<int16_t>> received_and_rendered() {
        EXPECT_TRUE(stop_playback(*playback, song.get()));
        std::vector<int16_t> received = as_samples(read_file(capture));
        std::vector<int16_t> rendered =
            render_test_song(dir, static_cast<int64_t>(received.size() / 2));
        return {received, rendered};
    }
};

TEST_F(AudioDeviceFile, DeviceReceivesExactlyTheOfflineRender) {
    start();
    // Ten seconds of audio: five laps of the ring, so every block has been refilled several times.
    play_on(10 * MIX_RATE);
    const auto [received, rendered] = received_and_rendered();
    const auto frames = static_cast<int64_t>(received.size() / 2);
    ASSERT_GE(frames, 10 * MIX_RATE);
    ASSERT_EQ(rendered.size(), received.size());
    EXPECT_EQ(compare_frames(received, 0, rendered, 0, frames), "");
}

// The device's volume scales what the writer gives ALSA, rounded and clipped; the ring itself and
// the position are untouched.
TEST_F(AudioDeviceFile, VolumeScalesWhatTheDeviceIsGiven) {
    set_playback_volume(*playback, -20 * std::log10(2.0));  // half
    start();
    play_on(3 * MIX_RATE);
    const auto [received, rendered] = received_and_rendered();
    ASSERT_EQ(received.size(), rendered.size());
    for (size_t i = 0; i < received.size(); ++i) {
        ASSERT_EQ(received[i], static_cast<int16_t>(std::nearbyint(rendered[i] * 0.5f)))
            << "sample " << i;
    }
}

// Paused on the way and resumed, the device is given the render without a gap or a repeat.
TEST_F(AudioDeviceFile, PausedAndResumedTheDeviceIsGivenTheRenderWhole) {
    start();
    for (int pause = 0; pause < 3; ++pause) {
        play_on(MIX_RATE);
        set_playback_paused(*playback, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        set_playback_paused(*playback, false);
    }
    const auto [received, rendered] = received_and_rendered();
    const auto frames = static_cast<int64_t>(received.size() / 2);
    ASSERT_GT(frames, 3 * MIX_RATE);
    EXPECT_EQ(compare_frames(received, 0, rendered, 0, frames), "");
}

// The demo's own message when its embedded song does not load: a build whose song is broken fails
// these tests rather than skipping them.
constexpr char LOAD_FAILURE[] = "Error loading song";

// Renders the demo with the program itself: its samples (empty when it fails).
std::vector<int16_t> render_demo(const ScratchDir& dir, const std::string& seconds) {
    const std::string path = dir.file("demo.wav");
    std::vector<std::string> argv = {ZORAMEL_BINARY, "--wav", path};
    if (!seconds.empty()) argv.insert(argv.end(), {"--seconds", seconds});
    ChildOptions options;
    options.stderr_path = dir.log("render.log");
    ChildProcess render(argv, options);
    EXPECT_EQ(render.wait(280.0), 0) << read_file(dir.log("render.log"));
    SoundFile file;
    if (!read_sound_file(path, file)) return {};
    return file.samples;
}

TEST(AudioDeviceProgram, DemoGivesTheDeviceWhatItRendersOffline) {
    ScratchDir dir;
    const std::string capture = dir.file("captured.raw");
    write_file(dir.file("asound.conf"), file_config(capture));
    ChildOptions options;
    options.env = {{"ALSA_CONFIG_PATH", dir.file("asound.conf")}};
    options.capture_stdout = true;
    ChildProcess demo({ZORAMEL_BINARY}, options);
    ASSERT_GT(demo.pid(), 0);
    // The file plugin takes audio instantly, so the heard song time passes 76 s within moments.
    const std::string output = demo.read_output(120.0);
    ASSERT_EQ(demo.wait(60.0), 0) << output.substr(output.size() > 400 ? output.size() - 400 : 0);
    ASSERT_EQ(output.find(LOAD_FAILURE), std::string::npos);
    // The loop ended on the first heard position past 76 s (the instant device moves it in leaps
    // of a ring or more between two status lines, so how far past is not fixed).
    const size_t last_status = output.rfind("seconds ");
    ASSERT_NE(last_status, std::string::npos);
    const double last_seconds = std::atof(output.c_str() + last_status + 8);
    EXPECT_GT(last_seconds, 76.0);

    const std::vector<int16_t> received = as_samples(read_file(capture));
    const std::vector<int16_t> rendered = render_demo(dir, "");
    const auto frames = static_cast<int64_t>(std::min(received.size(), rendered.size()) / 2);
    // The render ends with the first block whose song time passes 76 s; the device has been given
    // at least that much, plus what it takes ahead.
    EXPECT_GE(received.size(), rendered.size());
    EXPECT_GT(frames, 76 * MIX_RATE);
    EXPECT_EQ(compare_frames(received, 0, rendered, 0, frames), "");
}

TEST(AudioNoDevice, DemoEndsAtOnceWithAClearMessage) {
    ScratchDir dir;
    write_file(dir.file("asound.conf"), "# no devices\n");
    ChildOptions options;
    options.env = {{"ALSA_CONFIG_PATH", dir.file("asound.conf")}};
    options.capture_stdout = true;
    options.stderr_path = dir.log("stderr.log");
    ChildProcess demo({ZORAMEL_BINARY}, options);
    const std::string output = demo.read_output(120.0);
    const int status = demo.wait(120.0);
    ASSERT_EQ(output.find(LOAD_FAILURE), std::string::npos);
    EXPECT_EQ(status, 1);
    const std::string message = read_file(dir.log("stderr.log"));
    EXPECT_NE(message.find("cannot open audio device \"default\""), std::string::npos) << message;
    EXPECT_NE(message.find("--wav FILE"), std::string::npos) << message;
    EXPECT_EQ(output.find("seconds"), std::string::npos) << "no status line without a device";
}

// ALSA's PipeWire plug with no server to connect to: the message says that no sound server runs,
// not the system's "Host is down".
TEST(AudioNoDevice, NoSoundServerBehindThePipeWirePlugIsSaidSo) {
    bool plug = false;
    for (const char* dir :
         {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/i386-linux-gnu/alsa-lib",
          "/usr/lib/aarch64-linux-gnu/alsa-lib", "/usr/lib/alsa-lib"}) {
        plug = plug ||
               test_support::file_exists(std::string(dir) + "/libasound_module_pcm_pipewire.so");
    }
    if (!plug) GTEST_SKIP() << "ALSA's PipeWire plug (pipewire-alsa) is not installed";
    ScratchDir dir;
    write_file(dir.file("asound.conf"), "pcm.!default { type pipewire }\n");
    std::filesystem::create_directory(dir.file("runtime"));
    ChildOptions options;
    options.env = {{"ALSA_CONFIG_PATH", dir.file("asound.conf")},
                   {"XDG_RUNTIME_DIR", dir.file("runtime")},
                   {"PIPEWIRE_RUNTIME_DIR", dir.file("runtime")},
                   {"PIPEWIRE_REMOTE", "pipewire-0"}};
    options.stderr_path = dir.log("stderr.log");
    const int status = test_support::run_to_end({ZORAMEL_BINARY}, options, 120.0);
    EXPECT_EQ(status, 1);
    const std::string message = read_file(dir.log("stderr.log"));
    EXPECT_NE(message.find("cannot open audio device \"default\": no sound server is running"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("Host is down"), std::string::npos) << message;
}

// A private PipeWire server with a null sink at 44100 Hz, and this process's ALSA pointed at it.
class AudioPipeWire : public ::testing::Test {
protected:
    ScratchDir dir;
    test_support::PrivatePipeWire server;
    std::map<std::string, std::string> env;

    void SetUp() override {
        if (!server.start(dir.path())) {
            if (server.unavailable()) GTEST_SKIP() << server.reason();
            FAIL() << "the private PipeWire server did not start: " << server.reason();
        }
        env = server.env();
        for (const auto& [key, value] : env) {
            if (value.empty()) {
                unsetenv(key.c_str());
            } else {
                setenv(key.c_str(), value.c_str(), 1);
            }
        }
        snd_config_update_free_global();
        install_stream();
    }

    // The program run against the server, its standard output captured, stderr into `log`.
    void start_program(ChildProcess& child, const std::vector<std::string>& argv,
                       const std::string& log) {
        ChildOptions options;
        options.env = env;
        options.capture_stdout = true;
        options.stderr_path = dir.log(log);
        ASSERT_TRUE(child.start(argv, options));
    }

    // The program run against the server on a terminal, as a user runs it.
    void start_on_terminal(ChildProcess& child, const std::vector<std::string>& argv,
                           const test_support::PseudoTerminal& terminal) {
        ChildOptions options;
        options.env = env;
        options.terminal = terminal.slave();
        ASSERT_TRUE(child.start(argv, options));
    }

    bool start_capture(ChildProcess& capture, const std::string& path) {
        return server.start_capture(capture, path);
    }

    std::vector<int16_t> finish_capture(ChildProcess& capture, const std::string& path) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        capture.stop(SIGINT);
        SoundFile file;
        EXPECT_TRUE(read_sound_file(path, file)) << read_file(dir.file("pw-record.log"));
        EXPECT_EQ(file.rate, MIX_RATE);
        EXPECT_EQ(file.channels, 2);
        return file.samples;
    }
};

// Aligns capture and render on their first sounding frame and compares them up to the capture's
// last sounding frame (after it the stream was stopped and the sink is silent).
void expect_capture_matches(const std::vector<int16_t>& captured,
                            const std::vector<int16_t>& rendered, int64_t min_frames) {
    const int64_t capture_start = first_sound(captured);
    const int64_t render_start = first_sound(rendered);
    ASSERT_GE(capture_start, 0) << "the capture is silent";
    ASSERT_GE(render_start, 0) << "the render is silent";
    const int64_t frames = std::min(last_sound(captured) + 1 - capture_start,
                                    static_cast<int64_t>(rendered.size() / 2) - render_start);
    ASSERT_GE(frames, min_frames);
    EXPECT_EQ(compare_frames(captured, capture_start, rendered, render_start, frames), "");
}

TEST_F(AudioPipeWire, PlayPositionKeepsRealTimeAndTheStreamIsTheOfflineRender) {
    ChildProcess capture;
    const std::string recording = dir.file("rec.wav");
    ASSERT_TRUE(start_capture(capture, recording)) << read_file(dir.file("pw-record.log"));

    auto playback = new_test_playback();
    std::unique_ptr<Song> song{new_test_song()};
    ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto t0 = Clock::now();
    const uint64_t position0 = device_position_bytes(*playback->device) / BYTES_PER_FRAME;
    const int32_t time0 = get_play_position(*playback).time_ms;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double elapsed = seconds_since(t0);
    const uint64_t position1 = device_position_bytes(*playback->device) / BYTES_PER_FRAME;
    const int32_t time1 = get_play_position(*playback).time_ms;
    ASSERT_TRUE(stop_playback(*playback, song.get()));

    const double device_pace = static_cast<double>(position1 - position0) / MIX_RATE / elapsed;
    EXPECT_GT(device_pace, 0.95);
    EXPECT_LT(device_pace, 1.05);
    // The song time runs about 5 % slow by design (each chunk drops its fraction of a ms), and it
    // moves in steps of one block.
    const double song_pace = (time1 - time0) / 1000.0 / elapsed;
    EXPECT_GT(song_pace, 0.88);
    EXPECT_LT(song_pace, 1.0);

    const std::vector<int16_t> captured = finish_capture(capture, recording);
    const std::vector<int16_t> rendered =
        render_test_song(dir, static_cast<int64_t>(position1) + MIX_RATE);
    expect_capture_matches(captured, rendered, 2 * MIX_RATE);
}

struct StatusSample {
    double wall;
    double seconds;
};

// Reads the program's status lines ("ord .. row .. seconds SS.SS ...\r") from its terminal as they
// arrive, for `duration` seconds after the first one.
std::vector<StatusSample> read_status_lines(test_support::PseudoTerminal& terminal, double duration,
                                            std::string& output) {
    std::vector<StatusSample> samples;
    Clock::time_point first{};
    std::string pending;
    const auto give_up = Clock::now() + std::chrono::seconds(240);
    while (Clock::now() < give_up) {
        const size_t before = terminal.transcript().size();
        const std::string got = terminal.read(100).substr(before);
        output += got;
        pending += got;
        size_t end;
        while ((end = pending.find('\r')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const size_t at = line.find("seconds ");
            if (at == std::string::npos) continue;
            if (samples.empty()) first = Clock::now();
            samples.push_back({seconds_since(first), std::atof(line.c_str() + at + 8)});
        }
        if (!samples.empty() && seconds_since(first) > duration) break;
    }
    return samples;
}

TEST_F(AudioPipeWire, DemoProgramPlaysInRealTimeWithItsStatusLine) {
    ChildProcess capture;
    const std::string recording = dir.file("rec.wav");
    ASSERT_TRUE(start_capture(capture, recording)) << read_file(dir.file("pw-record.log"));

    test_support::PseudoTerminal terminal;
    ChildProcess demo;
    start_on_terminal(demo, {ZORAMEL_BINARY}, terminal);
    std::string output;
    const std::vector<StatusSample> status = read_status_lines(terminal, 4.0, output);
    const int exit_status = demo.stop(SIGTERM);
    ASSERT_EQ(output.find(LOAD_FAILURE), std::string::npos);
    EXPECT_EQ(exit_status, 128 + SIGTERM);
    ASSERT_GE(status.size(), 10u) << output.substr(0, 2000);

    const StatusSample& first = status.front();
    const StatusSample& last = status.back();
    const double pace = (last.seconds - first.seconds) / (last.wall - first.wall);
    EXPECT_GT(pace, 0.88);
    EXPECT_LT(pace, 1.02);
    for (size_t i = 1; i < status.size(); ++i) {
        ASSERT_GE(status[i].seconds, status[i - 1].seconds) << "status line went back at " << i;
    }

    const std::vector<int16_t> captured = finish_capture(capture, recording);
    const std::vector<int16_t> rendered = render_demo(dir, "10");
    expect_capture_matches(captured, rendered, MIX_RATE);
}

}  // namespace

namespace {

TEST_F(AudioPipeWire, PlaybackGoesOnAfterTheProcessStalls) {
    auto playback = new_test_playback();
    std::unique_ptr<Song> song{new_test_song()};
    ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Every thread of this process stops for 2 s, longer than ALSA holds (the stream runs dry) and
    // longer than the writer's give-up time: a stopped process is not a stopped device.
    ChildProcess waker({"sh", "-c", "sleep 2; kill -CONT " + std::to_string(getpid())});
    ASSERT_GT(waker.pid(), 0);
    kill(getpid(), SIGSTOP);

    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // recovery settles
    const auto t0 = Clock::now();
    const uint64_t position0 = device_position_bytes(*playback->device) / BYTES_PER_FRAME;
    const int32_t time0 = get_play_position(*playback).time_ms;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double elapsed = seconds_since(t0);
    const double pace =
        static_cast<double>(device_position_bytes(*playback->device) / BYTES_PER_FRAME -
                            position0) /
        MIX_RATE / elapsed;
    EXPECT_GT(pace, 0.9);
    EXPECT_LT(pace, 1.1);
    EXPECT_GT(get_play_position(*playback).time_ms, time0 + 800);
    EXPECT_FALSE(playback_device_failed(*playback, nullptr));
    const auto stop_start = Clock::now();
    EXPECT_TRUE(stop_playback(*playback, song.get()));
    EXPECT_LT(seconds_since(stop_start), 1.0);
}

TEST_F(AudioPipeWire, StopReturnsWhenTheServerIsGone) {
    auto playback = new_test_playback();
    std::unique_ptr<Song> song{new_test_song()};
    ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.kill_server();
    // The writer retries the dead stream calmly rather than spinning on its errors.
    const auto cpu_seconds = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return now.tv_sec + now.tv_nsec * 1e-9;
    };
    const double cpu0 = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(cpu_seconds() - cpu0, 0.25);
    // The writer gives up on the dead stream within a bounded time and says so.
    std::string message;
    EXPECT_TRUE(wait_for(6.0, [&] { return playback_device_failed(*playback, &message); }));
    EXPECT_EQ(message.rfind("audio device \"default\" stopped: ", 0), 0u) << message;
    const auto stop_start = Clock::now();
    EXPECT_TRUE(stop_playback(*playback, song.get()));
    EXPECT_LT(seconds_since(stop_start), 2.0);
    EXPECT_EQ(playback->device, nullptr);
}

// The streaming thread held up for 300 ms (as by a busy system) falls behind by 15 blocks and
// catches up: the device plays on from the ring meanwhile, the position keeps real time, and the
// stream the sink receives is still exactly the offline render, without a gap.
TEST_F(AudioPipeWire, StreamingThreadHeldUpCatchesUpWithoutAGap) {
    ChildProcess capture;
    const std::string recording = dir.file("rec.wav");
    ASSERT_TRUE(start_capture(capture, recording)) << read_file(dir.file("pw-record.log"));

    auto playback = new_test_playback();
    std::unique_ptr<Song> song{new_test_song()};
    ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int64_t heard_before = get_heard_frame(*playback);
    playback->stall_once_ms.store(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stalled: the blocks the device has left are not refilled yet.
    EXPECT_LT(get_heard_frame(*playback) - heard_before, MIX_RATE / 5);

    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto t0 = Clock::now();
    const uint64_t position0 = device_position_bytes(*playback->device) / BYTES_PER_FRAME;
    const int64_t heard0 = get_heard_frame(*playback);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double elapsed = seconds_since(t0);
    const uint64_t position1 = device_position_bytes(*playback->device) / BYTES_PER_FRAME;
    const int64_t heard1 = get_heard_frame(*playback);
    EXPECT_FALSE(playback_device_failed(*playback, nullptr));
    ASSERT_TRUE(stop_playback(*playback, song.get()));

    // Caught up: the heard block is within a few blocks of the device's position again (it was
    // 15 behind).
    EXPECT_LE(std::llabs(static_cast<long long>(position1) - heard1), 5 * 884);
    const double pace = static_cast<double>(position1 - position0) / MIX_RATE / elapsed;
    EXPECT_GT(pace, 0.9);
    EXPECT_LT(pace, 1.1);
    EXPECT_GT(heard1 - heard0, MIX_RATE * 8 / 10);

    const std::vector<int16_t> captured = finish_capture(capture, recording);
    const std::vector<int16_t> rendered =
        render_test_song(dir, static_cast<int64_t>(position1) + MIX_RATE);
    // About 2 s were played; the first 1.5 s of sound hold the stall (from 0.5 s) and the catch-up.
    expect_capture_matches(captured, rendered, MIX_RATE * 3 / 2);
}

// The frames that are not silent, in order.
std::vector<int16_t> sounding_frames(const std::vector<int16_t>& samples) {
    std::vector<int16_t> sounding;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] != 0 || samples[i + 1] != 0) {
            sounding.insert(sounding.end(), {samples[i], samples[i + 1]});
        }
    }
    return sounding;
}

// A pause on a real-time device drops what ALSA held and plays it again on resume: the sink is
// given the render with a silence in it, and nothing lost or played twice.
TEST_F(AudioPipeWire, PausedAndResumedTheSinkHearsTheRenderWhole) {
    ChildProcess capture;
    const std::string recording = dir.file("rec.wav");
    ASSERT_TRUE(start_capture(capture, recording)) << read_file(dir.file("pw-record.log"));
    auto playback = new_test_playback();
    std::unique_ptr<Song> song{new_test_song()};
    ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    set_playback_paused(*playback, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const uint64_t paused_at = device_position_bytes(*playback->device);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(device_position_bytes(*playback->device), paused_at)
        << "the position moved while paused";
    set_playback_paused(*playback, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const uint64_t position = device_position_bytes(*playback->device) / BYTES_PER_FRAME;
    ASSERT_TRUE(stop_playback(*playback, song.get()));

    const std::vector<int16_t> captured = sounding_frames(finish_capture(capture, recording));
    const std::vector<int16_t> rendered =
        sounding_frames(render_test_song(dir, static_cast<int64_t>(position) + MIX_RATE));
    ASSERT_GT(captured.size(), 2u * MIX_RATE * 3 / 2);
    ASSERT_LE(captured.size(), rendered.size());
    const std::string difference =
        compare_frames(captured, 0, rendered, 0, static_cast<int64_t>(captured.size() / 2));
    EXPECT_EQ(difference, "");
    if (!difference.empty()) {
        const int64_t at = std::atoll(difference.c_str() + 6);
        for (int64_t shift = -20000; shift <= 20000; ++shift) {
            if (at + shift < 0) continue;
            if (compare_frames(captured, at, rendered, at + shift, 2000).empty()) {
                ADD_FAILURE() << "the capture goes on at render frame " << at + shift << " ("
                              << shift << ")";
                break;
            }
        }
    }
}

// The demo playing when its sound server goes away ends by itself, within a bounded time, with
// one clear line and status 1. On the terminal the status line is ended first and the message
// ends its own line, so that the shell's prompt comes on a fresh line.
TEST_F(AudioPipeWire, DemoEndsWithAMessageWhenTheServerIsGone) {
    test_support::PseudoTerminal terminal;
    ChildProcess demo;
    start_on_terminal(demo, {ZORAMEL_BINARY}, terminal);
    std::string output;
    const std::vector<StatusSample> status = read_status_lines(terminal, 0.5, output);
    ASSERT_EQ(output.find(LOAD_FAILURE), std::string::npos);
    ASSERT_FALSE(status.empty()) << output.substr(0, 2000);

    server.kill_server();
    const auto killed = Clock::now();
    while (demo.running() && seconds_since(killed) < 8.0) terminal.read(10);
    const int exit_status = demo.wait(0.1);
    EXPECT_LT(seconds_since(killed), 8.0);
    EXPECT_EQ(exit_status, 1);
    const std::string shown = terminal.read(100);
    const size_t message = shown.find("zoramel: audio device \"default\" stopped: ");
    ASSERT_NE(message, std::string::npos)
        << shown.substr(shown.size() > 400 ? shown.size() - 400 : 0);
    EXPECT_EQ(shown[message - 1], '\n') << "the message starts on a line of its own";
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << "the message ends its line";
    EXPECT_EQ(shown.find('\n', message), shown.size() - 1) << "nothing after the message";
}

TEST_F(AudioPipeWire, PlayEndsWithAMessageWhenTheServerIsGone) {
    // zoramel --play --loop would play on for ever: a stopped device must end it, as it ends the demo.
    const std::vector<uint8_t> bytes = song_test::build_xm(song_test::small_module());
    const std::string module = dir.file("loop.xm");
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ChildProcess play;
    start_program(play, {ZORAMEL_BINARY, "--play", module, "--loop"}, "play.log");
    std::string output;
    const auto started = Clock::now();
    while (seconds_since(started) < 0.7) play.drain_output(&output, 10);
    server.kill_server();
    const auto killed = Clock::now();
    while (play.running() && seconds_since(killed) < 8.0) play.drain_output(&output, 10);
    const int exit_status = play.wait(0.1);
    EXPECT_LT(seconds_since(killed), 8.0);
    EXPECT_EQ(exit_status, 1);
    // Standard error in a file of its own holds the one line, ended.
    const std::string log = read_file(dir.log("play.log"));
    EXPECT_EQ(log.rfind("zoramel: audio device \"default\" stopped: ", 0), 0u) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
}

}  // namespace
