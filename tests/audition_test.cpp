// SPDX-License-Identifier: MIT
// The audition's song (one slot as the one sample of a song that plays it once and rests) and the
// file watch that tells when a patch file has been saved.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/audition.h"
#include "app/file_watch.h"
#include "app/patched_song.h"
#include "synth/sample_bank.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A bank whose slot 3 holds `frames` values of a slow ramp from -1 to 1 and beyond (clamped).
std::unique_ptr<SampleBank> ramp_bank(size_t frames) {
    auto bank = std::make_unique<SampleBank>();
    bank_setup(*bank);
    bank->slots[3].resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        bank->slots[3][i] = -1.25 + 2.5 * static_cast<double>(i) / static_cast<double>(frames);
    }
    return bank;
}

TEST(AuditionSong, OneNoteOfTheSlotThenRestInWholeTicks) {
    struct Case {
        int note;
        size_t frames;  // of the slot
        int64_t gap;
        int patterns;  // the song's: the note's, then one of full rest repeated, then the rest
    };
    const Case cases[] = {
        {AUDITION_NOTE, 22050, 0, 1},
        {AUDITION_NOTE, 22050, 22050, 1},
        {AUDITION_NOTE + 12, 22050, 0, 1},  // an octave up: half as long
        {AUDITION_NOTE - 12, 1000, 0, 1},
        {AUDITION_LOWEST_NOTE, 44100 * 20, 22050, 3},  // 320 s at C-0: slow rows, several patterns
        {AUDITION_HIGHEST_NOTE, 10, 0, 1},             // shorter than a tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        SCOPED_TRACE(c.frames);
        const auto bank = ramp_bank(c.frames);
        const std::unique_ptr<Song> song = audition_song(*bank, 3, c.note, c.gap, "ramp");
        ASSERT_TRUE(song);
        ASSERT_EQ(song->channel_count, 1);
        ASSERT_EQ(song->instrument_count, 1);
        EXPECT_EQ(song->pattern_count, c.patterns);
        EXPECT_EQ(song->restart_position, 0);
        EXPECT_EQ(song->default_bpm, AUDITION_BPM);
        EXPECT_STREQ(song->name, "ramp");
        // The note on the first row of the first order, and no other cell anywhere.
        const NoteCell first = song->patterns[song->orders[0]].cells[0];
        EXPECT_EQ(first.note, c.note);
        EXPECT_EQ(first.instrument, 1);
        int cells = 0;
        for (const Pattern& pattern : song->patterns) {
            ASSERT_LE(pattern.row_count, 256);
            ASSERT_EQ(pattern.cells.size(), static_cast<size_t>(pattern.row_count));
            for (const NoteCell& cell : pattern.cells) cells += cell.note != 0;
        }
        EXPECT_EQ(cells, 1);
        for (int k = 0; k < song->song_length; ++k) EXPECT_LT(song->orders[k], song->pattern_count);

        // The sample: the slot's values as the loader hook converts them (clamped, times 32765,
        // truncated), tuned so that C-4 plays it at its own rate, at full volume in the centre.
        const Sample& sample = *song->instruments[0].samples[0];
        ASSERT_EQ(sample.length, c.frames);
        ASSERT_EQ(sample.data.size(), c.frames + SAMPLE_PADDING);
        for (size_t i = 0; i < c.frames; i += c.frames / 7 + 1) {
            const double v = std::clamp(bank->slots[3][i], -1.0, 1.0);
            EXPECT_EQ(sample.data[i], static_cast<int16_t>(v * 32765)) << i;
        }
        EXPECT_EQ(sample.data[c.frames], 0);
        EXPECT_EQ(sample.loop_mode, LOOP_NONE);
        EXPECT_EQ(sample.relative_note, BANK_RELATIVE_NOTE);
        EXPECT_EQ(sample.finetune, BANK_FINETUNE);
        EXPECT_EQ(sample.volume, 64);
        for (uint8_t map : song->instruments[0].sample_map) EXPECT_EQ(map, 0);

        // A pass holds the note's sound (the slot at the note's speed, 44092 Hz at C-4) and the
        // gap, and less than one tick more.
        const double speed = std::exp2((c.note - AUDITION_NOTE) / 12.0) * 44092.4 / 44100.0;
        const double wanted = static_cast<double>(c.frames) / speed + static_cast<double>(c.gap);
        const int64_t pass = audition_pass_frames(*song);
        EXPECT_GE(static_cast<double>(pass), wanted - 1);
        EXPECT_LT(static_cast<double>(pass), wanted + AUDITION_TICK_FRAMES * song->default_speed);
        EXPECT_EQ(pass % AUDITION_TICK_FRAMES, 0);
    }
}

TEST(AuditionSong, AnEmptySlotHasNoSong) {
    const auto bank = ramp_bank(0);
    EXPECT_FALSE(audition_song(*bank, 3, AUDITION_NOTE, 0, "none"));
}

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zoramel-watch-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Looks once a poll interval from `start` on until a look says saved, for up to `looks`.
    int looks_until_saved(FileWatch& watch, int looks) {
        for (int k = 1; k <= looks; ++k) {
            now_ += std::chrono::milliseconds(WATCH_POLL_MS);
            if (watch_saved(watch, now_)) return k;
        }
        return 0;
    }
    fs::path dir_;
    Clock::time_point now_ = Clock::now();
};

TEST_F(FileWatchTest, ASaveInPlaceOrByRenameIsTakenOnceItHasStoodStill) {
    const std::string main = write("kit.zpt", "slot kick 1\n");
    const std::string part = write("part.zpt", "# nothing\n");
    FileWatch watch;
    watch_file(watch, main);
    watch_file(watch, part);
    watch_file(watch, main);  // once only
    ASSERT_EQ(watch.paths.size(), 2u);
    EXPECT_EQ(looks_until_saved(watch, 3), 0);  // nothing changed

    // Written in place: seen at the first look, taken at the next one that finds it the same.
    write("kit.zpt", "slot kick 1\nslot snare 2\n");
    EXPECT_EQ(looks_until_saved(watch, 5), 2);
    // The caller reads the files again, which notes them anew.
    watch_clear(watch);
    watch_file(watch, main);
    watch_file(watch, part);
    EXPECT_EQ(looks_until_saved(watch, 3), 0);

    // An included file saved by rename, as vim saves: a new file put in place of the old one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later write time
    const std::string temporary = write("part.zpt.new", "# something\n");
    fs::rename(temporary, part);
    EXPECT_EQ(looks_until_saved(watch, 5), 2);

    // A save that goes on writing: taken only after a look finds it as the one before.
    watch_clear(watch);
    watch_file(watch, main);
    watch_file(watch, part);
    write("kit.zpt", "slot kick 1\nslot");
    now_ += std::chrono::milliseconds(WATCH_POLL_MS);
    EXPECT_FALSE(watch_saved(watch, now_));
    write("kit.zpt", "slot kick 1\nslot snare 2\nslot hat 3\n");
    now_ += std::chrono::milliseconds(WATCH_POLL_MS);
    EXPECT_FALSE(watch_saved(watch, now_));
    // A look sooner than the poll interval does not look.
    EXPECT_FALSE(watch_saved(watch, now_ + std::chrono::milliseconds(WATCH_POLL_MS / 2)));
    now_ += std::chrono::milliseconds(WATCH_POLL_MS);
    EXPECT_TRUE(watch_saved(watch, now_));
}

TEST_F(FileWatchTest, StampsTellAMissingFileAndEveryChange) {
    const std::string path = (dir_ / "a.zpt").string();
    EXPECT_FALSE(file_stamp(path).exists);
    EXPECT_FALSE(file_stamp(dir_.string()).exists);  // a directory is no file
    write("a.zpt", "one");
    const FileStamp first = file_stamp(path);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.size, 3u);
    write("a.zpt", "two");  // the same size, within the file system's time step perhaps
    EXPECT_NE(file_stamp(path), first);

    // A file missing when it was read (an include not written yet) counts once it is there.
    FileWatch watch;
    watch_file(watch, (dir_ / "later.zpt").string());
    EXPECT_EQ(looks_until_saved(watch, 3), 0);
    write("later.zpt", "# here\n");
    EXPECT_EQ(looks_until_saved(watch, 5), 2);
}

}  // namespace
