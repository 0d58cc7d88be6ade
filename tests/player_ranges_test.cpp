// Hostile values in the player: what the loader leaves as the file had it must still play as the
// file describes, and every value that a per-tick effect accumulates stays in its range however
// long the song plays.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player_test_song.h"
#include "song_test_support.h"

namespace {

using namespace player_test;
using namespace song_test;

constexpr uint8_t C4 = 49;

// A module loaded from bytes, ready for the tick-by-tick driver.
std::unique_ptr<TestSong> load_for_ticks(const XmModule& module) {
    std::string error;
    SongPtr loaded = load_bytes(build_xm(module), &error);
    EXPECT_TRUE(loaded) << error;
    if (!loaded) return nullptr;
    auto test = std::make_unique<TestSong>();
    test->song = std::move(*loaded);
    start(*test);
    return test;
}

// One note with instrument 1 on channel 0, row 0 of a 16-row pattern.
XmModule one_note_module() {
    XmModule m = small_module();
    XmPattern p = empty_pattern(16, 2);
    p.packed.erase(p.packed.begin());
    p.packed.insert(p.packed.begin(), {0x83, C4, 1});
    m.patterns[0] = p;
    return m;
}

// A loop end beyond the twelve points of a full envelope is never reached: the envelope runs to
// its last point and ends there, as the file describes. (Limited to 11, the loop end became the
// last point and the envelope looped there for ever.)
TEST(PlayerRangesLoaded, LoopEndBeyondTheTwelvePointsIsNeverReached) {
    XmModule m = one_note_module();
    XmInstrument& in = m.instruments[0];
    in.volume_points.clear();
    for (uint16_t k = 0; k < 12; ++k) in.volume_points.push_back({k, uint16_t(64 - 5 * k)});
    in.bytes[3] = 2;   // loop start
    in.bytes[4] = 20;  // loop end
    in.bytes[8] = ENVELOPE_ON | ENVELOPE_LOOP;
    auto test = load_for_ticks(m);
    ASSERT_TRUE(test);
    EXPECT_EQ(instrument(*test, 1).volume_loop_end, 20);
    const std::vector<int> values =
        trace(*test, 16, 0, [](const MusicChannel& ch) { return ch.vol_env_value; });
    EXPECT_EQ(values[11], 9);  // the last point
    EXPECT_EQ(values[15], 9);
    EXPECT_EQ(channel(*test, 0).vol_env_done, 1);
}

}  // namespace
