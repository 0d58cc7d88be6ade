// SPDX-License-Identifier: MIT
// The block fill, the position ring and its getters, tempo to frames per tick, and starting and
// stopping playback on ALSA's null device while the streaming thread runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "allocation_counter.h"
#include "app/offline_render.h"
#include "app/song_info.h"
#include "audio/alsa_device.h"
#include "audio/playback.h"
#include "audio_test_support.h"
#include "child_process.h"
#include "song/embedded_song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "song_test_support.h"

namespace {

using namespace audio_test;
using test_support::wait_for;

TEST(AudioTempo, FramesPerTickFromBpm) {
    // Single-precision constants in double arithmetic: 126 BPM gives 875, not 874.
    const struct {
        int bpm;
        int32_t frames;
    } cases[] = {{125, 882}, {108, 1020}, {126, 875}, {32, 3445}, {255, 432}};
    for (const auto& c : cases) {
        auto player = std::make_unique<PlayerState>();
        set_bpm(*player, c.bpm);
        EXPECT_EQ(player->bpm, c.bpm);
        EXPECT_EQ(player->frames_per_tick, c.frames) << c.bpm << " BPM";
    }
}

struct Ring {
    std::unique_ptr<Playback> playback = new_test_playback();
    std::unique_ptr<Song> song{new_test_song()};
    PlayerState& player = playback->renderer.state;

    Ring() { set_up_ring(*playback, *song); }
    ~Ring() { stop_playback(*playback, song.get()); }
};

TEST(AudioPlayback, RingConstants) {
    Ring ring;
    const Playback& p = *ring.playback;
    EXPECT_EQ(p.block_frames, 884);
    EXPECT_EQ(p.ring_frames, 88400);
    EXPECT_EQ(p.block_count, 100);
    EXPECT_EQ(RAMP_FRAMES, 128);
    EXPECT_EQ(p.wave_buffer.size() * sizeof(int16_t), 353600u);
    // The renderer's block of floats: aligned for the vector mixers, and wholly inside its store.
    const SongRenderer& r = p.renderer;
    EXPECT_EQ(r.block_frames, 884);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.block) % 32, 0u);
    EXPECT_GE(r.block, r.block_storage.data());
    EXPECT_LE(r.block + 2 * r.block_frames, r.block_storage.data() + r.block_storage.size());
}

int ticks_seen = 0;
int tempo_change_tick = -1;

void counting_tick(const Song&, PlayerState& player) {
    if (ticks_seen == tempo_change_tick) set_bpm(player, 108);
    ++ticks_seen;
}

TEST(AudioPlayback, TicksFallOnExactFramePositionsAcrossBlocks) {
    // At 125 BPM ticks fall on frames 0, 882, 1764, ...; a tick on a block boundary runs in the
    // next block. A tempo change made by a tick sets that very tick's length.
    const struct {
        int tempo_change;  // tick that sets 108 BPM, -1 none
        int blocks;
        int ticks;
        int32_t frames_left;
    } cases[] = {
        {-1, 1, 2, 880},     {-1, 2, 3, 882 * 3 - 884 * 2},    {-1, 441, 442, 0},
        {-1, 442, 444, 880}, {2, 3, 3, 1764 + 1020 - 884 * 3}, {2, 4, 4, 1764 + 1020 * 2 - 884 * 4},
    };
    for (const auto& c : cases) {
        Ring ring;
        ring.playback->renderer.tick = counting_tick;
        ticks_seen = 0;
        tempo_change_tick = c.tempo_change;
        for (int b = 0; b < c.blocks; ++b) fill_block(*ring.playback);
        EXPECT_EQ(ticks_seen, c.ticks) << c.blocks << " blocks";
        EXPECT_EQ(ring.player.frames_left, c.frames_left) << c.blocks << " blocks";
        EXPECT_EQ(ring.playback->write_block, c.blocks % 100);
    }
}

TEST(AudioPlayback, SongTimeLosesEachChunksFractionOfAMillisecond) {
    // 125 BPM: block 1 is 882 + 2 frames (19 + 0 ms), block 2 is 880 + 4 (19 + 0).
    // 108 BPM: block 1 is one chunk of 884 (20 ms), block 2 is 136 + 748 (3 + 16).
    const struct {
        int bpm;
        int blocks;
        int32_t time_ms;
    } cases[] = {{125, 1, 19}, {125, 2, 38}, {108, 1, 20}, {108, 2, 39}};
    for (const auto& c : cases) {
        Ring ring;
        ring.playback->renderer.tick = counting_tick;
        tempo_change_tick = -1;
        set_bpm(ring.player, c.bpm);
        for (int b = 0; b < c.blocks; ++b) fill_block(*ring.playback);
        EXPECT_EQ(ring.player.time_ms, c.time_ms) << c.bpm << " BPM, " << c.blocks << " blocks";
    }
    // Over a long run the reported time falls about 5 % behind at 125 BPM, 4 % at 108.
    for (const auto& [bpm, low, high] :
         {std::tuple{125, 0.94, 0.96}, std::tuple{108, 0.95, 0.97}}) {
        Ring ring;
        ring.playback->renderer.tick = counting_tick;
        tempo_change_tick = -1;
        set_bpm(ring.player, bpm);
        const int blocks = 5000;
        for (int b = 0; b < blocks; ++b) fill_block(*ring.playback);
        const double real_ms = blocks * 884 * 1000.0 / 44100.0;
        EXPECT_GT(ring.player.time_ms / real_ms, low) << bpm;
        EXPECT_LT(ring.player.time_ms / real_ms, high) << bpm;
    }
}

TEST(AudioPlayback, PositionRingRecordsEachBlocksEndAndTheGettersReportTheHeardEntry) {
    Ring ring;
    Playback& p = *ring.playback;
    EXPECT_EQ(get_play_position(p).time_ms, 0);  // the ring is all zero before the first fill

    std::vector<PositionRecord> recorded;
    for (int b = 0; b < p.block_count; ++b) {  // the priming
        fill_block(p);
        recorded.push_back({static_cast<uint8_t>(ring.player.order),
                            static_cast<uint8_t>(ring.player.row), ring.player.time_ms});
    }
    EXPECT_EQ(p.write_block, 0);
    // Right after the priming the getters report the end of the first block, not 0 and not the
    // state after the priming.
    EXPECT_EQ(get_play_position(p).time_ms, 19);
    EXPECT_EQ(get_play_position(p).row, recorded[0].row);
    EXPECT_GT(ring.player.time_ms, 1800);

    for (int heard : {37, 99, 0}) {
        p.heard_block.store(heard);
        EXPECT_EQ(get_play_position(p).order, recorded[heard].order) << heard;
        EXPECT_EQ(get_play_position(p).row, recorded[heard].row) << heard;
        EXPECT_EQ(get_play_position(p).time_ms, recorded[heard].time_ms) << heard;
        // One snapshot: the frame is that of the same block.
        const PlayPosition position = get_play_position(p);
        EXPECT_EQ(position.heard_frame, int64_t{heard} * 884) << heard;
        EXPECT_EQ(position.song_frame, int64_t{heard} * 884) << heard;
        EXPECT_EQ(position.time_ms, recorded[heard].time_ms) << heard;
    }
    // Without a ring every field is 0.
    const auto none = std::make_unique<Playback>();
    EXPECT_EQ(get_play_position(*none).time_ms, 0);
    EXPECT_EQ(get_play_position(*none).order, 0);
    EXPECT_EQ(get_play_position(*none).heard_frame, 0);
}

void far_position_tick(const Song&, PlayerState& player) {
    player.order = 300;  // the ring keeps 8 bits of order and row
    player.row = 257;
    player.time_ms = 2000000000;
}

TEST(AudioPlayback, PositionRecordsKeepEightBitsOfOrderAndRowAndTheWholeTime) {
    Ring ring;
    ring.playback->renderer.tick = far_position_tick;
    fill_block(*ring.playback);
    EXPECT_EQ(get_play_position(*ring.playback).order, 44);
    EXPECT_EQ(get_play_position(*ring.playback).row, 1);
    // Each tick sets the time; the block's last chunk of 2 frames adds 0 ms.
    EXPECT_EQ(get_play_position(*ring.playback).time_ms, 2000000000);

    for (const PositionRecord record :
         {PositionRecord{255, 255, -1}, PositionRecord{1, 2, INT32_MAX}, PositionRecord{0, 0, 0}}) {
        const PositionRecord back = unpack_position(pack_position(record, 70000));
        EXPECT_EQ(position_fill_tag(pack_position(record, 70000)), 70000 - 65536);
        EXPECT_EQ(back.order, record.order);
        EXPECT_EQ(back.row, record.row);
        EXPECT_EQ(back.time_ms, record.time_ms);
    }
}

TEST(AudioPlayback, FilledBlocksHoldTheMixedVoices) {
    Ring ring;
    Playback& p = *ring.playback;
    for (int b = 0; b < 3; ++b) fill_block(p);
    int64_t energy = 0;
    for (size_t i = 0; i < 3 * 884 * 2; ++i) energy += std::abs(p.wave_buffer[i]);
    EXPECT_GT(energy, 3 * 884 * 1000);
    for (size_t i = 3 * 884 * 2; i < p.wave_buffer.size(); ++i) ASSERT_EQ(p.wave_buffer[i], 0);
}

// The view's hand-over: the tempo and each channel's level of the block being heard, as the
// renderer had them after that block, within one step of the 8 bits kept; an entry refilled by a
// later lap is not taken for the block being heard.
TEST(AudioPlayback, HeardDetailsGiveTheHeardBlocksTempoAndLevels) {
    Ring ring;
    Playback& p = *ring.playback;
    EXPECT_FALSE(get_heard_details(*std::make_unique<Playback>()).known);
    p.renderer.level_meters = true;
    fill_block(p);
    const RenderPosition at = renderer_position(p.renderer);
    const std::array<float, MAX_CHANNELS> peaks = p.renderer.channel_peaks;
    HeardDetails details = get_heard_details(p);
    ASSERT_TRUE(details.known);
    EXPECT_EQ(details.speed, at.speed);
    EXPECT_EQ(details.bpm, at.bpm);
    EXPECT_EQ(details.tick, at.tick);
    float loudest = 0;
    for (int c = 0; c < MAX_CHANNELS; ++c) {
        EXPECT_NEAR(details.peaks[c], std::min(peaks[c], 1.0f), 0.5f / PEAK_STEPS) << c;
        loudest = std::max(loudest, details.peaks[c]);
    }
    EXPECT_GT(loudest, 0.0f);
    // Block 0 is still the one heard, but a full lap later its entry holds fill 100's words.
    for (int b = 0; b < p.block_count; ++b) fill_block(p);
    EXPECT_FALSE(get_heard_details(p).known);
    p.heard_block.store(100);
    details = get_heard_details(p);
    EXPECT_TRUE(details.known);
}

// Playback with the streaming thread, on ALSA's null device (instant, no timing).
class AudioThreading : public ::testing::Test {
protected:
    test_support::ScratchDir dir;
    std::unique_ptr<Playback> playback = new_test_playback();
    Song any_song;  // stop_playback stops whatever plays; it only needs a song

    void TearDown() override { stop_playback(*playback, &any_song); }

    void SetUp() override { use_alsa_config(dir.file("asound.conf"), null_config()); }
};

TEST_F(AudioThreading, StopWithoutStartSucceedsAndTouchesNoDevice) {
    Song song;
    EXPECT_TRUE(stop_playback(*playback, &song));
    EXPECT_FALSE(stop_playback(*playback, nullptr));
    EXPECT_EQ(playback->device, nullptr);
    EXPECT_FALSE(realtime_thread_started(playback->thread));
}

TEST_F(AudioThreading, StartRefusesWhatCannotPlay) {
    std::unique_ptr<Song> song{new_test_song()};
    EXPECT_FALSE(start_playback(*playback, nullptr));

    playback->device_name = "zoramel_missing_device";
    EXPECT_FALSE(start_playback(*playback, song.get()));
    const std::string& error = playback->last_error;
    EXPECT_NE(error.find("\"zoramel_missing_device\""), std::string::npos) << error;
    EXPECT_NE(error.find(snd_strerror(-ENOENT)), std::string::npos) << error;
    EXPECT_NE(error.find("--wav FILE"), std::string::npos) << error;
    EXPECT_EQ(get_play_position(*playback).time_ms, 0);
    EXPECT_FALSE(realtime_thread_started(playback->thread));
    EXPECT_TRUE(stop_playback(*playback, song.get()));
}

TEST_F(AudioThreading, ZeroTempoIsRefused) {
    std::unique_ptr<Song> song{new_test_song()};
    song->default_bpm = 0;
    EXPECT_FALSE(start_playback(*playback, song.get()));
    EXPECT_NE(playback->last_error.find("tempo"), std::string::npos) << playback->last_error;
    EXPECT_EQ(playback->device, nullptr);
}

TEST_F(AudioThreading, PlaysStopsAndRestarts) {
    std::unique_ptr<Song> song{new_test_song()};
    for (int round = 0; round < 3; ++round) {
        reset_test_song(*song);
        ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error;
        // The null device takes audio at once, so the heard position races ahead.
        EXPECT_TRUE(wait_for(10.0, [&] { return get_play_position(*playback).time_ms > 3000; }));
        // The heard position only moves forward, even though the thread rewrites the ring
        // behind it all the time.
        int32_t last = 0;
        for (int i = 0; i < 20000; ++i) {
            const int32_t now = get_play_position(*playback).time_ms;
            ASSERT_GE(now, last) << "read " << i;
            last = now;
        }
        EXPECT_GT(last, 3000);
        if (round == 1) {
            // A start while playing stops the running playback first.
            ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error;
        }
        EXPECT_TRUE(stop_playback(*playback, song.get()));
    }
    EXPECT_EQ(playback->device, nullptr);
    EXPECT_EQ(playback->renderer.song, nullptr);
    EXPECT_FALSE(realtime_thread_started(playback->thread));
    EXPECT_EQ(playback->thread_finished.load(), 1);
    EXPECT_EQ(get_play_position(*playback).time_ms, 0);
}

// Paused, the device plays nothing and the position being heard stands still; resumed, both go on.
TEST_F(AudioThreading, PauseHoldsThePositionAndResumeGoesOn) {
    // The fixture's song, which outlives the playback even when an assertion ends the test early.
    reset_test_song(any_song);
    Song* song = &any_song;
    ASSERT_TRUE(start_playback(*playback, song)) << playback->last_error;
    ASSERT_TRUE(wait_for(10.0, [&] { return get_heard_frame(*playback) > 3 * MIX_RATE; }));
    set_playback_paused(*playback, true);
    EXPECT_TRUE(playback_paused(*playback));
    // The writer takes the pause at its next pass, within milliseconds; a writer held up (a
    // sanitizer build on a loaded machine: once over 100 ms) leaves the position moving with the
    // clock until then. Taken, the position stands, and the streaming thread, which wakes every
    // few blocks (later when held up too), moves the heard block on up to the device's block.
    uint64_t position = device_position_bytes(*playback->device);
    const auto block_reached = [&](uint64_t bytes) {
        const auto block_bytes = static_cast<uint64_t>(playback->block_frames) * BYTES_PER_FRAME;
        return static_cast<uint64_t>(get_heard_frame(*playback)) ==
               bytes / block_bytes * static_cast<uint64_t>(playback->block_frames);
    };
    ASSERT_TRUE(wait_for(5.0, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uint64_t now = device_position_bytes(*playback->device);
        const bool stands = now == position && block_reached(now);
        position = now;
        return stands;
    }));
    const int64_t heard = get_heard_frame(*playback);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(get_heard_frame(*playback), heard);
    EXPECT_EQ(device_position_bytes(*playback->device), position);
    set_playback_paused(*playback, false);
    EXPECT_TRUE(wait_for(10.0, [&] { return get_heard_frame(*playback) > heard + MIX_RATE; }));
    EXPECT_FALSE(playback_device_failed(*playback, nullptr));
}

TEST_F(AudioThreading, StopRightAfterStart) {
    std::unique_ptr<Song> song{new_test_song()};
    for (int round = 0; round < 20; ++round) {
        reset_test_song(*song);
        ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error;
        ASSERT_TRUE(stop_playback(*playback, song.get()));
        ASSERT_FALSE(realtime_thread_started(playback->thread));
    }
}

TEST_F(AudioThreading, FreeSongRejectsNullAndReleasesASongThatIsNotPlaying) {
    EXPECT_FALSE(free_song(*playback, nullptr));
    EXPECT_TRUE(free_song(*playback, std::unique_ptr<Song>(new_test_song())));
    EXPECT_EQ(playback->device, nullptr);
}

TEST_F(AudioThreading, FreeSongWhilePlaying) {
    std::unique_ptr<Song> song{new_test_song()};
    ASSERT_TRUE(start_playback(*playback, song.get())) << playback->last_error;
    EXPECT_TRUE(wait_for(10.0, [&] { return get_play_position(*playback).time_ms > 1000; }));
    EXPECT_TRUE(free_song(*playback, std::move(song)));
    EXPECT_EQ(playback->device, nullptr);
    EXPECT_EQ(playback->renderer.song, nullptr);
    EXPECT_FALSE(realtime_thread_started(playback->thread));
}

// Eight 16-row patterns in order, each starting its own pair of notes: a looped square wave
// on channel 1 and one an octave up on channel 2 (7.68 s of song at 125 BPM, speed 6).
song_test::SongPtr two_tone_song() {
    song_test::XmModule m;
    m.song_length = 8;
    for (int p = 0; p < 8; ++p) {
        m.orders[static_cast<size_t>(p)] = static_cast<uint8_t>(p);
        song_test::XmPattern pattern;
        pattern.rows = 16;
        for (int row = 0; row < 16; ++row) {
            for (const int octave : {0, 12}) {
                if (row == 0) {
                    pattern.packed.insert(pattern.packed.end(),
                                          {0x83, static_cast<uint8_t>(49 + p + octave), 1});
                } else {
                    pattern.packed.push_back(0x80);
                }
            }
        }
        m.patterns.push_back(pattern);
    }
    song_test::XmInstrument instrument;
    std::vector<int16_t> wave;
    for (int i = 0; i < 100; ++i) wave.push_back(static_cast<int16_t>(i < 50 ? 6000 : -6000));
    instrument.samples.push_back(song_test::sample16(wave, 0x01, 0, 100));
    m.instruments.push_back(instrument);
    std::string error;
    song_test::SongPtr song = song_test::load_bytes(song_test::build_xm(m), &error);
    EXPECT_NE(song, nullptr) << error;
    return song;
}

// A seek or a change of the muted channels, taken by the filling thread, writes the ring anew
// from the first block the device has not taken (device_lead_frames ahead of the block it
// plays) with exactly the frames that a renderer gives from that song time on: ahead of the
// renderer (played on to there), back within the ring (from the renderer as it stood at a block
// of the ring), before the ring (from a keyframe, or played again from the start), the mutes from
// the block at which they are written. Allocation-free. Driven here on the calling thread, the device opened
// but not started (its position stays 0).
TEST_F(AudioThreading, SeeksAndMutesWriteTheRingAnewAheadOfTheDevice) {
    const song_test::SongPtr song = two_tone_song();
    ASSERT_NE(song, nullptr);
    std::string error;
    // A ring primed from the song's start, its device opened.
    const auto primed_ring = [&] {
        auto ring = std::make_unique<Playback>();
        ring->renderer.passes = 0;
        EXPECT_TRUE(set_up_ring(*ring, *song)) << ring->last_error;
        ring->device = device_open("", &error, MIX_RATE);
        EXPECT_NE(ring->device, nullptr) << error;
        for (int32_t k = 0; k < ring->block_count; ++k) fill_block(*ring);
        return ring;
    };
    std::unique_ptr<Playback> ring = primed_ring();
    ASSERT_NE(ring->device, nullptr);
    const int32_t block = ring->block_frames;
    const uint64_t first =
        1 + (static_cast<uint64_t>(device_lead_frames(*ring->device)) + block - 1) / block;
    ASSERT_LT(first, 40u);
    // The ring's blocks from fill `first` on against a renderer from song frame `from` muting
    // `mutes`: every block still in the ring, byte for byte, and its song time.
    const auto expect_ring_from = [&](const Playback& written, int64_t from, uint32_t mutes) {
        auto reference = std::make_unique<SongRenderer>();
        reference->passes = 0;
        ASSERT_TRUE(renderer_open(*reference, *song, MIX_RATE, &error));
        renderer_seek_frame(*reference, from);
        renderer_mute_channels(*reference, mutes);
        const uint64_t filled = written.filled_frames / static_cast<uint64_t>(block);
        std::vector<int16_t> frames(2 * static_cast<size_t>(block) * (filled - first));
        ASSERT_EQ(render_s16(*reference, frames.data(), frames.size() / 2), frames.size() / 2);
        const auto count = static_cast<uint64_t>(written.block_count);
        for (uint64_t n = std::max<uint64_t>(first, filled - count); n < filled; ++n) {
            const int16_t* slot = written.wave_buffer.data() + 2 * block * (n % count);
            const int16_t* expected = frames.data() + 2 * block * (n - first);
            ASSERT_TRUE(std::equal(slot, slot + 2 * block, expected)) << "fill " << n;
            const uint64_t song_frame = written.block_song_frames[n % count].load();
            ASSERT_EQ(static_cast<int64_t>(song_frame & 0xFFFFFFFFFFFF),
                      from + static_cast<int64_t>((n - first) * block))
                << "fill " << n;
        }
    };
    const auto take = [&](Playback& playback) {
        allocation_count::start();
        take_changes(playback);
        EXPECT_EQ(allocation_count::stop(), 0);
        EXPECT_EQ(playback.seek_request.load(), -1);
    };
    const auto nearest = [&](int64_t frames) { return (frames + block / 2) / block * block; };
    // Ahead of the renderer (2 s into the song), back within the ring's first blocks (still
    // there), then, the ring moved on past them, back before every block of the ring: from the
    // keyframe of the song's start, and without keyframes played again from the start.
    constexpr int64_t MOVE_ON = -1;
    constexpr int64_t DROP_KEYFRAMES = -2;
    for (const int64_t target :
         {int64_t{10} * MIX_RATE, int64_t{MIX_RATE}, MOVE_ON, int64_t{MIX_RATE / 2}, DROP_KEYFRAMES,
          int64_t{MIX_RATE * 3 / 4}}) {
        SCOPED_TRACE(target);
        if (target == MOVE_ON) {
            for (int32_t k = 0; k < 3 * ring->block_count; ++k) fill_block(*ring);
            continue;
        }
        if (target == DROP_KEYFRAMES) {
            ASSERT_TRUE(ring->keyframes[0].taken);
            for (int k = 0; k < KEYFRAMES; ++k) ring->keyframes[k].taken = false;
            continue;
        }
        request_seek(*ring, target);
        take(*ring);
        EXPECT_EQ(ring->seek_heard_from.load(), first);
        expect_ring_from(*ring, nearest(target), 0);
    }
    stop_playback(*ring, song.get());
    // Mutes alone: from the renderer as it stood at the block `first`. Channel 1 muted leaves
    // the other tone; both muted leave silence from the next tick on.
    ring = primed_ring();
    const std::vector<int16_t> unmuted = ring->wave_buffer;
    set_channel_mutes(*ring, 1);
    take(*ring);
    EXPECT_EQ(ring->seek_heard_from.load(), 0u) << "a mute is no seek";
    EXPECT_EQ(ring->filled_frames, static_cast<uint64_t>(ring->ring_frames));
    expect_ring_from(*ring, static_cast<int64_t>(first) * block, 1);
    EXPECT_TRUE(
        std::equal(unmuted.begin(), unmuted.begin() + 2 * block * first, ring->wave_buffer.begin()))
        << "the blocks before the first one written anew stay";
    EXPECT_FALSE(ring->wave_buffer == unmuted);
    set_channel_mutes(*ring, 3);
    take(*ring);
    expect_ring_from(*ring, static_cast<int64_t>(first) * block, 3);
    EXPECT_TRUE(std::all_of(ring->wave_buffer.begin() + 2 * block * (first + 2),
                            ring->wave_buffer.end(), [](int16_t v) { return v == 0; }));
    stop_playback(*ring, song.get());
}

// While the streaming thread plays (ALSA's null device, at the clock's pace), seeks and mutes
// asked for from this thread are heard within the device's lead, the position being heard then
// at the song time asked for.
TEST_F(AudioThreading, SeeksAndMutesReachTheStreamingThreadWhilePlaying) {
    const song_test::SongPtr song = two_tone_song();
    ASSERT_NE(song, nullptr);
    auto live = std::make_unique<Playback>();
    ASSERT_TRUE(start_playback(*live, song.get())) << live->last_error;
    ASSERT_TRUE(wait_for(10.0, [&] { return get_play_position(*live).song_frame > MIX_RATE / 4; }));
    for (const double seconds : {5.0, 1.0, 6.5, 0.0}) {
        SCOPED_TRACE(seconds);
        const auto target = static_cast<int64_t>(seconds * MIX_RATE);
        request_seek(*live, target);
        set_channel_mutes(*live, channel_mutes(*live) ^ 1u);
        ASSERT_TRUE(wait_for(10.0, [&] { return !playback_seek_pending(*live); }));
        const int64_t heard = get_play_position(*live).song_frame;
        EXPECT_GE(heard, target - live->block_frames);
        EXPECT_LT(heard, target + MIX_RATE);
    }
    EXPECT_FALSE(playback_device_failed(*live, nullptr));
    EXPECT_TRUE(stop_playback(*live, song.get()));
}

}  // namespace

namespace {

// The demo's render (zoramel --wav) lasts demo_length_frames, found by a dry run: up to the end
// of the first block whose recorded time passes 76 s, as the device's block fill counts it.
TEST(AudioOfflineRender, DemoLengthEndsWithTheFirstBlockHeardPastTheDemoEnd) {
    std::string error;
    const std::unique_ptr<Song> song = load_embedded_song(SampleFill{}, &error);
    ASSERT_NE(song, nullptr) << error;
    auto scratch = std::make_unique<PlayerState>();
    const int64_t length = demo_length_frames(*song, *scratch);
    ASSERT_GT(length, 0);
    ASSERT_EQ(length % 884, 0);

    // The status loop would see each block's recorded time while that block plays: the demo's
    // last block is the first whose time passes 76 s.
    auto playback = std::make_unique<Playback>();
    set_up_ring(*playback, *song);
    for (int64_t b = 1; b < length / 884; ++b) fill_block(*playback);
    EXPECT_LE(playback->renderer.state.time_ms, 76000);
    fill_block(*playback);
    EXPECT_GT(playback->renderer.state.time_ms, 76000);
    stop_playback(*playback, song.get());

    test_support::ScratchDir dir;
    const std::string path = dir.file("song.wav");
    const LibraryPlayer player = library_player(*song, tick_handler, true);
    ASSERT_TRUE(render_to_file(player.player.get(), path, length, &error)) << error;
    SoundFile file;
    ASSERT_TRUE(read_sound_file(path, file));
    EXPECT_EQ(file.rate, 44100);
    EXPECT_EQ(file.channels, 2);
    EXPECT_EQ(file.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(static_cast<int64_t>(file.samples.size() / 2), length);
    // Only the finished file is left (no temporary file beside it).
    EXPECT_EQ(dir.names(), std::set<std::string>{"song.wav"});
}

TEST(AudioOfflineRender, GivenLengthIsExactToTheFrame) {
    test_support::ScratchDir dir;
    // Within a block, a block and a bit, a write batch and a bit, none.
    for (const int64_t frames : {441, 885, 25 * 884 + 1, 110250, 0}) {
        std::unique_ptr<Song> song{new_test_song()};
        const LibraryPlayer player = test_song_player(*song);
        std::string error;
        const std::string path = dir.file("part.wav");
        ASSERT_TRUE(render_to_file(player.player.get(), path, frames, &error)) << error;
        SoundFile file;
        ASSERT_TRUE(read_sound_file(path, file));
        EXPECT_EQ(file.samples.size(), 2u * static_cast<size_t>(frames)) << frames;
    }
}

TEST(AudioOfflineRender, UnwritableTargetFailsAndLeavesNothing) {
    test_support::ScratchDir dir;
    std::unique_ptr<Song> song{new_test_song()};
    const LibraryPlayer player = test_song_player(*song);
    std::string error;
    const std::string path = dir.file("missing/dir/out.wav");
    EXPECT_FALSE(render_to_file(player.player.get(), path, 44100, &error));
    EXPECT_EQ(error.rfind("cannot write \"" + path + "\": ", 0), 0u) << error;
    EXPECT_FALSE(test_support::file_exists(path));
}

}  // namespace
