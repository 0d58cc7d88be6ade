// The demo's piece as it plays: every synthesised instrument is heard, the rows keep to the
// phrase grid, and the rendered mix is clean, stereo, without gaps, ending in a decay.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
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

namespace {

using namespace song_test;

constexpr int PHRASE_ROW_FRAMES = 12250;  // one row of the synthesiser's phrases

SongPtr load_embedded_song() {
    set_stream_callbacks(resource_stream_open, resource_stream_close, resource_stream_read,
                         resource_stream_seek, resource_stream_tell);
    return SongPtr(load_song(nullptr, nullptr, nullptr));
}

TEST(SongComposition, EverySynthesisedInstrumentIsPlayed) {
    SongPtr song = load_embedded_song();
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

TEST(SongComposition, RowsLineUpWithThePhraseRows) {
    SongPtr song = load_embedded_song();
    ASSERT_TRUE(song);
    auto player = std::make_unique<PlayerState>();
    set_bpm(*player, song->default_bpm);
    const int row_frames = song->default_speed * player->samples_per_tick;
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

TEST(SongComposition, TheDemoMixIsCleanStereoWithoutGapsAndEndsInADecay) {
    test_support::ScratchDir dir;
    const Rendered r = render_demo(dir.file("demo.wav"));
    ASSERT_GT(r.frames, 75 * 44100) << "the demo renders about 79 s";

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

}  // namespace
