// SPDX-License-Identifier: MIT
// The demo's piece as it plays: every synthesised instrument is heard, the rows keep to the
// phrase grid, the theme returns, the lead and the bass are played with expression, and the
// rendered mix is clean, stereo, without gaps, ending in a decay. The mix keeps its balance (the
// sub band small, the middle present, a body between 120 and 500 Hz, a third of the energy above
// 200 Hz), its sections their contrast (the climax over the intro, the breakdown and the groove)
// and its ending (a C chord over C in the bass, then only its decay).
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/playback.h"
#include "child_process.h"
#include "scratch_dir.h"
#include "song/embedded_song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "song_test_support.h"
#include "sound_measures.h"

namespace {

using namespace song_test;

constexpr int PHRASE_ROW_FRAMES = 12250;  // one row of the synthesiser's phrases
// The sections, by their order in the song.
constexpr int INTRO = 0, GROOVE = 1, THEME = 2, BREAKDOWN = 4, CLIMAX = 5, CLIMAX_SECOND = 6,
              REPRISE = 7;
constexpr int KICK_INSTRUMENT = 6, LEAD_INSTRUMENT = 8, BASS_INSTRUMENT = 11;
// The channels (from 0) of the kick, the bass and the lead.
constexpr int KICK_CHANNEL = 2, BASS_CHANNEL = 7, LEAD_CHANNEL = 8;

SongPtr embedded_song() { return load_embedded_song(SampleFill{}); }

TEST(SongComposition, EverySynthesisedInstrumentIsPlayed) {
    SongPtr song = embedded_song();
    ASSERT_TRUE(song);
    std::set<int> played;
    for (int k = 0; k < song->song_length; ++k) {
        const Pattern& p = song->patterns[song->orders[k]];
        for (const NoteCell& c : p.cells)
            if (c.instrument != 0 && c.note != 0 && c.note != KEY_OFF) played.insert(c.instrument);
    }
    // Instrument 3 (index 2) is the one without a synthesised sample.
    for (int instrument : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_TRUE(played.count(instrument)) << "instrument " << instrument << " is never played";
}

bool is_note(const NoteCell& c) { return c.note != 0 && c.note != KEY_OFF; }

const NoteCell& cell_at(const Song& song, int order, int row, int channel) {
    const Pattern& p = song.patterns[song.orders[order]];
    return p.cells[static_cast<size_t>(row) * song.channel_count + channel];
}

int rows_of(const Song& song, int order) { return song.patterns[song.orders[order]].row_count; }

// The theme's opening (E D C D E G: steps -2 -2 +2 +2 +3) sounds in the lead in at least four
// patterns; the lead keeps at or below A5 before the climax, and its highest note is played once,
// in the climax.
TEST(SongComposition, TheThemeReturnsAndTheClimaxPeaksOnce) {
    SongPtr song = embedded_song();
    ASSERT_TRUE(song);
    ASSERT_GT(song->song_length, CLIMAX_SECOND);
    const int opening[] = {-2, -2, 2, 2, 3};
    constexpr int A5 = 70;  // note numbers from C-0 = 1
    int with_opening = 0, highest = 0, highest_count = 0, highest_order = -1, before_climax = 0;
    for (int k = 0; k < song->song_length; ++k) {
        std::vector<int> notes;
        for (int row = 0; row < rows_of(*song, k); ++row) {
            const NoteCell& c = cell_at(*song, k, row, LEAD_CHANNEL);
            if (!is_note(c)) continue;
            notes.push_back(c.note);
            if (k < CLIMAX) before_climax = std::max(before_climax, int{c.note});
            if (c.note > highest) highest = c.note, highest_count = 0, highest_order = k;
            if (c.note == highest) ++highest_count;
        }
        bool found = false;
        for (size_t i = 0; i + 5 < notes.size() && !found; ++i) {
            found = true;
            for (int s = 0; s < 5; ++s)
                found = found && notes[i + s + 1] - notes[i + s] == opening[s];
        }
        with_opening += found;
    }
    EXPECT_GE(with_opening, 4);
    EXPECT_LE(before_climax, A5);
    EXPECT_EQ(highest_count, 1);
    EXPECT_TRUE(highest_order == CLIMAX || highest_order == CLIMAX_SECOND) << highest_order;
}

// Expression: in every pattern with a lead, its notes start at three volumes or more; from the
// theme to the reprise at least 20 cells slide or bend the pitch (1xx to 6xy, or the volume
// column's vibrato and tone portamento); and the bass, wherever it sounds on a kick row, is set
// low there and slides back up (volume column below 16, Axy up), so that the kick stands clear.
TEST(SongComposition, TheLeadAndTheBassArePlayedWithExpression) {
    SongPtr song = embedded_song();
    ASSERT_TRUE(song);
    ASSERT_GT(song->song_length, REPRISE);
    int pitch_cells = 0, ducked = 0;
    for (int k = 0; k < song->song_length; ++k) {
        SCOPED_TRACE("order " + std::to_string(k));
        std::set<int> volumes;
        int volume = 64;
        bool bass_sounds = false;
        for (int row = 0; row < rows_of(*song, k); ++row) {
            const NoteCell& lead = cell_at(*song, k, row, LEAD_CHANNEL);
            if (lead.instrument) volume = 64;
            if (lead.volume >= 0x10 && lead.volume <= 0x50) volume = lead.volume - 0x10;
            if (lead.effect == 0x0C) volume = lead.parameter;
            if (is_note(lead)) volumes.insert(volume);
            for (int ch = 0; ch < song->channel_count; ++ch) {
                const NoteCell& c = cell_at(*song, k, row, ch);
                const bool pitch = (c.effect >= 1 && c.effect <= 6) ||
                                   (c.volume >= 0xB0 && c.volume <= 0xBF) || c.volume >= 0xF0;
                if (pitch && k >= THEME && k <= REPRISE) ++pitch_cells;
            }
            const NoteCell& bass = cell_at(*song, k, row, BASS_CHANNEL);
            if (bass.note == KEY_OFF) bass_sounds = false;
            if (is_note(bass)) bass_sounds = true;
            if (bass_sounds && is_note(cell_at(*song, k, row, KICK_CHANNEL))) {
                EXPECT_LT(bass.volume, 0x10 + 16) << "row " << row;
                EXPECT_GE(bass.volume, 0x10) << "row " << row;
                EXPECT_EQ(bass.effect, 0x0A) << "row " << row;
                EXPECT_GT(bass.parameter >> 4, 0) << "row " << row;
                ++ducked;
            }
        }
        if (!volumes.empty()) {
            EXPECT_GE(volumes.size(), 3u);
        }
    }
    EXPECT_GE(pitch_cells, 20);
    EXPECT_GT(ducked, 50);
}

// Frames per row at the song's default speed and tempo (the song keeps them throughout).
size_t row_frames_of(const Song& song) {
    auto player = std::make_unique<PlayerState>();
    set_bpm(*player, song.default_bpm);
    return static_cast<size_t>(song.default_speed) * static_cast<size_t>(player->frames_per_tick);
}

TEST(SongComposition, RowsLineUpWithThePhraseRows) {
    SongPtr song = embedded_song();
    ASSERT_TRUE(song);
    const int row_frames = static_cast<int>(row_frames_of(*song));
    ASSERT_GT(row_frames, 0);
    EXPECT_EQ(PHRASE_ROW_FRAMES % row_frames == 0 || row_frames % PHRASE_ROW_FRAMES == 0, true)
        << row_frames << " frames per row";
}

struct Rendered {
    int frames = 0;
    std::vector<short> samples;  // interleaved stereo
};

Rendered render_demo(const std::string& path) {
    Rendered r;
    if (test_support::run_to_end({ZORAMEL_BINARY, "--wav", path}, {}, 240.0) != 0) return r;
    SF_INFO info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return r;
    r.frames = static_cast<int>(info.frames);
    r.samples.resize(static_cast<size_t>(info.frames) * 2);
    sf_readf_short(f, r.samples.data(), info.frames);
    sf_close(f);
    return r;
}

// The demo rendered once (by the program, as `zoramel --wav` makes it) for all the mix tests,
// with its mono mix and the frame where each order starts.
struct RenderedDemo : ::testing::Test {
    static Rendered* demo;
    static std::vector<double>* mono;
    static std::vector<size_t>* order_start;
    static SongPtr* song;
    static void SetUpTestSuite() {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("zoramel-demo-" + std::to_string(getpid()) + ".wav"))
                                     .string();
        demo = new Rendered(render_demo(path));
        std::filesystem::remove(path);
        mono = new std::vector<double>(static_cast<size_t>(demo->frames));
        for (size_t i = 0; i < mono->size(); ++i)
            (*mono)[i] = (demo->samples[2 * i] + demo->samples[2 * i + 1]) / 65536.0;
        song = new SongPtr(embedded_song());
        order_start = new std::vector<size_t>;
        if (!*song) return;
        const size_t row_frames = row_frames_of(**song);
        size_t frame = 0;
        for (int k = 0; k < (*song)->song_length; ++k) {
            order_start->push_back(frame);
            frame += row_frames * (*song)->patterns[(*song)->orders[k]].row_count;
        }
        order_start->push_back(frame);
    }
    static void TearDownTestSuite() {
        delete demo;
        delete mono;
        delete order_start;
        delete song;
    }
    // Level of the orders first .. last (inclusive), in dB of full scale.
    static double section_db(int first, int last) {
        return sound_measures::rms_db(*mono, (*order_start)[first], (*order_start)[last + 1]);
    }
};
Rendered* RenderedDemo::demo = nullptr;
std::vector<double>* RenderedDemo::mono = nullptr;
std::vector<size_t>* RenderedDemo::order_start = nullptr;
SongPtr* RenderedDemo::song = nullptr;

TEST_F(RenderedDemo, TheMixIsCleanStereoWithoutGapsAndEndsInADecay) {
    const Rendered& r = *demo;
    ASSERT_GT(r.frames, 75 * 44100) << "the demo renders about 80 s";

    long clipped = 0, differing = 0;
    for (size_t i = 0; i < r.samples.size(); ++i)
        if (r.samples[i] >= 32767 || r.samples[i] <= -32768) ++clipped;
    for (int i = 0; i < r.frames; ++i)
        if (r.samples[2 * i] != r.samples[2 * i + 1]) ++differing;
    EXPECT_LT(clipped, static_cast<long>(r.samples.size() / 10000)) << "more than 0.01 % clipped";
    EXPECT_GT(differing, r.frames / 2) << "the two channels are nearly the same";

    // Loudness per 10 ms window: no stretch of more than a second below -60 dBFS between the first
    // second and the final decay (the last four seconds), and that decay reaches near-silence.
    const int window = 441;
    const int windows = r.frames / window;
    int quiet_run = 0, longest_gap = 0;
    double last_level = 0;
    for (int w = 0; w < windows; ++w) {
        double sum = 0;
        for (int k = 0; k < 2 * window; ++k) {
            const double v = r.samples[static_cast<size_t>(w) * 2 * window + k] / 32768.0;
            sum += v * v;
        }
        const double level = std::sqrt(sum / (2 * window));
        if (w == windows - 1) last_level = level;
        if (w < 100 || w >= windows - 400) continue;
        quiet_run = level < 1e-3 ? quiet_run + 1 : 0;
        if (quiet_run > longest_gap) longest_gap = quiet_run;
    }
    EXPECT_LE(longest_gap, 100) << "a gap of " << longest_gap * 10 << " ms";
    EXPECT_LT(last_level, 1e-2) << "the piece is cut instead of decaying";
}

// The balance of the whole mix: at most 26 % of the energy in the sub band (20-60 Hz), at least
// 14 % in the middle (250 Hz-2 kHz), a body of at least 22 % between 120 and 500 Hz (where the
// pads and the bass's upper harmonics sound), and at least a third above 200 Hz (a 200 Hz
// highpass takes off at most 5 dB).
TEST_F(RenderedDemo, TheMixKeepsItsBalance) {
    ASSERT_GT(mono->size(), 0u);
    using sound_measures::band_share;
    EXPECT_LE(band_share(*mono, 20, 60), 0.26);
    EXPECT_GE(band_share(*mono, 250, 2000), 0.14);
    EXPECT_GE(band_share(*mono, 120, 500), 0.22);
    EXPECT_GE(band_share(*mono, 200, sound_measures::RATE), std::pow(10.0, -0.5));
}

// The climax is at least 4 dB louder than the intro and the breakdown and 2 dB louder than the
// groove.
TEST_F(RenderedDemo, TheClimaxStandsOut) {
    ASSERT_TRUE(*song);
    ASSERT_GE(order_start->size(), static_cast<size_t>(CLIMAX_SECOND + 2));
    ASSERT_LE(order_start->at(CLIMAX_SECOND + 1), mono->size());
    const double climax = section_db(CLIMAX, CLIMAX_SECOND);
    EXPECT_GE(climax - section_db(INTRO, INTRO), 4);
    EXPECT_GE(climax - section_db(BREAKDOWN, BREAKDOWN), 4);
    EXPECT_GE(climax - section_db(GROOVE, GROOVE), 2);
}

// The piece ends on C: the last row that starts notes within the demo's time has the bass on C
// and the lead's tone on C, E or G, and the kick; after it the level only falls, to below
// -60 dBFS before the demo ends.
TEST_F(RenderedDemo, ThePieceEndsOnACChordThatRingsOut) {
    ASSERT_TRUE(*song);
    const Song& s = **song;
    const size_t row_frames = row_frames_of(s);
    size_t last_frame = 0;
    std::vector<NoteCell> last_row;
    for (int k = 0; k < s.song_length; ++k) {
        const Pattern& p = s.patterns[s.orders[k]];
        for (int row = 0; row < p.row_count; ++row) {
            const size_t frame = (*order_start)[k] + row_frames * row;
            if (frame >= mono->size()) break;
            std::vector<NoteCell> notes;
            for (int c = 0; c < s.channel_count; ++c) {
                const NoteCell& cell = p.cells[static_cast<size_t>(row) * s.channel_count + c];
                if (cell.note != 0 && cell.note != KEY_OFF && cell.instrument != 0)
                    notes.push_back(cell);
            }
            if (!notes.empty()) last_frame = frame, last_row = notes;
        }
    }
    ASSERT_FALSE(last_row.empty());
    bool bass_on_c = false, kick = false;
    for (const NoteCell& cell : last_row) {
        const int pitch_class = (cell.note - 1) % 12;  // note 1 is C-0
        if (cell.instrument == BASS_INSTRUMENT) bass_on_c = pitch_class == 0;
        if (cell.instrument == KICK_INSTRUMENT) kick = true;
        if (cell.instrument == LEAD_INSTRUMENT) {
            EXPECT_TRUE(pitch_class == 0 || pitch_class == 4 || pitch_class == 7)
                << "a note of the last chord is not C, E or G";
        }
    }
    EXPECT_TRUE(bass_on_c) << "the bass does not end on C";
    EXPECT_TRUE(kick) << "no kick on the last chord";

    // 50 ms windows from 0.1 s after the chord: none rises more than 1 dB over the one before
    // it, and the last half second is below -60 dBFS.
    const size_t window = 2205;
    double previous = 1e9;
    for (size_t w = last_frame + 4410; w + window <= mono->size(); w += window) {
        const double level = sound_measures::rms_db(*mono, w, w + window);
        EXPECT_LE(level, previous + 1) << "something starts at " << w / 44100.0 << " s";
        previous = level;
    }
    EXPECT_LT(sound_measures::rms_db(*mono, mono->size() - 22050, mono->size()), -60);
}

}  // namespace
