// SPDX-License-Identifier: MIT
// zoramel --make-demo: a program of its own from a song and a patch file, made and run here. It
// renders as --play SONG --patches FILE does, byte for byte; it shows its title and greetings;
// it refuses a damaged payload; it carries the song with its sample data zeroed and the patch
// file's includes; a demo made by a made demo is the same program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/demo_payload.h"
#include "app/executable_image.h"
#include "cli_support.h"

namespace {

using namespace cli_test;
using namespace song_test;
using test_support::file_exists;

// Two instruments with one 16-bit sample each (non-zero data, which the program must not carry),
// a kick on channel 0 and a bass note on channel 1, eight rows at speed 3.
std::vector<uint8_t> two_instrument_song() {
    XmModule m;
    m.speed = 3;
    XmPattern p;
    p.rows = 8;
    for (int row = 0; row < 8; ++row) {
        for (int channel = 0; channel < 2; ++channel) {
            const bool kick = channel == 0 && row % 4 == 0;
            const bool bass = channel == 1 && row % 4 == 2;
            if (!kick && !bass) {
                p.packed.push_back(0x80);
                continue;
            }
            p.packed.insert(p.packed.end(), {0x83, static_cast<uint8_t>(bass ? 37 : NOTE_C4),
                                             static_cast<uint8_t>(bass ? 2 : 1)});
        }
    }
    m.patterns.push_back(p);
    for (int k = 0; k < 2; ++k) {
        XmInstrument in;
        std::vector<int16_t> values(6000, static_cast<int16_t>(1000 + 3000 * k));
        in.samples.push_back(sample16(values));
        in.samples.back().relative_note = 29;
        in.samples.back().finetune = -28;
        m.instruments.push_back(in);
    }
    return build_xm(m);
}

const char* const PATCHES =
    "slot kick 1\n"
    "slot bass 2\n"
    "instrument 01 kick\n"
    "instrument 02 bass\n"
    "include \"bass.zpt\"\n"
    "noise_tone kick duration=0.15 frequency=160 tone_decay=0.02 tone_fall=0.6 sine_level=1\n"
    "  sine_multiplier=1 noise_multiplier=1 lowpass_knob=0.8 filter_order=1\n";
const char* const BASS = "shaped_sine_3 bass duration=0.2 skew=0.5 shape=1 level=0.6 note=24\n";

struct Made {
    std::string song, patches, greetings, program;
};

Made write_inputs(const ScratchDir& dir) {
    Made made{dir.file("song.xm"), dir.file("kick-and-bass.zpt"), dir.file("greetings.txt"),
              dir.file("demo")};
    write_file(made.song, two_instrument_song());
    write_file(made.patches, PATCHES);
    write_file(dir.file("bass.zpt"), BASS);
    write_file(made.greetings, "first of the greetings\r\nand the second\n");
    return made;
}

// The made program run with `args` (as zoramel would be).
Result run_made(const ScratchDir& dir, const std::string& program,
                const std::vector<std::string>& args, Launch launch = {}) {
    launch.through_shell = "exec '" + program + "' \"$@\"";
    return run(dir, args, launch);
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    const std::string text = read_file(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The payload of a made program, decoded.
DemoPayload payload_of(const std::string& program) {
    const std::vector<uint8_t> bytes = file_bytes(program);
    const ExecutableImage image =
        executable_image(bytes.data(), static_cast<int64_t>(bytes.size()), nullptr);
    DemoPayload payload;
    std::string error;
    EXPECT_EQ(
        decode_demo_payload(bytes.data() + image.size,
                            static_cast<int64_t>(bytes.size()) - image.size, &payload, &error),
        PayloadFound::ok)
        << error;
    return payload;
}

TEST(MakeDemo, RendersAsPlayWithThePatchesByteForByte) {
    ScratchDir dir;
    const Made made = write_inputs(dir);
    const Result make = run(dir, {"--make-demo", made.program, "--song", made.song, "--patches",
                                  made.patches, "--title", "Test Demo"});
    ASSERT_EQ(make.status, 0) << make.err;
    EXPECT_NE(make.err.find("made \"" + made.program + "\" (Linux program"), std::string::npos)
        << make.err;
    const Result demo = run_made(dir, made.program, {"--wav", dir.file("demo.wav"), "--quiet"});
    ASSERT_EQ(demo.status, 0) << demo.err;
    const Result play = run(dir, {"--play", made.song, "--patches", made.patches, "--wav",
                                  dir.file("play.wav"), "--quiet"});
    ASSERT_EQ(play.status, 0) << play.err;
    const std::vector<uint8_t> rendered = file_bytes(dir.file("demo.wav"));
    EXPECT_GT(rendered.size(), 44100u);
    EXPECT_TRUE(rendered == file_bytes(dir.file("play.wav")));
    // Not the module's own samples: those play otherwise.
    run(dir, {"--play", made.song, "--wav", dir.file("own.wav"), "--quiet"});
    EXPECT_FALSE(rendered == file_bytes(dir.file("own.wav")));
    // The same by another rule set and rate, and through standard output.
    const Result st3 = run_made(
        dir, made.program,
        {"--wav", dir.file("demo-demo.wav"), "--rules", "demo", "--rate", "22050", "--quiet"});
    ASSERT_EQ(st3.status, 0) << st3.err;
    run(dir, {"--play", made.song, "--patches", made.patches, "--rules", "demo", "--rate", "22050",
              "--wav", dir.file("play-demo.wav"), "--quiet"});
    EXPECT_TRUE(file_bytes(dir.file("demo-demo.wav")) == file_bytes(dir.file("play-demo.wav")));
}

TEST(MakeDemo, ShowsItsTitleAndAGreetingLineAsEachShareOfTheRenderCompletes) {
    ScratchDir dir;
    const Made made = write_inputs(dir);
    ASSERT_EQ(run(dir, {"--make-demo", made.program, "--song", made.song, "--patches", made.patches,
                        "--greetings", made.greetings, "--quiet"})
                  .status,
              0);
    const Result demo = run_made(dir, made.program, {"--wav", dir.file("demo.wav"), "--quiet"});
    ASSERT_EQ(demo.status, 0) << demo.err;
    const std::vector<std::string> lines = lines_of(demo.out);
    // The banner: the song's name as the title (none given), centred in the rule's 73 columns.
    ASSERT_GE(lines.size(), 9u) << demo.out;
    EXPECT_EQ(lines[0], std::string(73, '='));
    EXPECT_EQ(lines[2], std::string(31, ' ') + "test module");
    EXPECT_EQ(lines[4], "        Rendering samples... Please wait.");
    EXPECT_EQ(lines[6], std::string(73, '='));
    // Two ops, two lines: one after each.
    EXPECT_EQ(lines[8], "(....50)      first of the greetings");
    EXPECT_EQ(lines[9], "(....100)     and the second");
    // On the device: the same, then the rule and the demo's status line (one line per order
    // when not on a terminal) until the song's end has been heard.
    const Result played =
        run_made(dir, made.program, {}, Launch::with_env({{"ALSA_CONFIG_PATH", null_device(dir)}}));
    ASSERT_EQ(played.status, 0) << played.err;
    const std::vector<std::string> shown = lines_of(played.out);
    ASSERT_GE(shown.size(), 12u) << played.out;
    EXPECT_TRUE(std::equal(lines.begin(), lines.begin() + 10, shown.begin())) << played.out;
    EXPECT_EQ(shown[10], std::string(73, '='));
    EXPECT_EQ(shown[11].rfind("ord  0 row  0 seconds ", 0), 0u) << played.out;
    // The song is 8 rows of 3 ticks at 125 BPM: 0.48 s; the last line is at or past its end.
    const std::string& last = shown.back();
    ASSERT_EQ(last.rfind("ord  0 row ", 0), 0u) << played.out;
    EXPECT_GE(std::stod(last.substr(last.find("seconds") + 8)), 0.40) << last;
}

TEST(MakeDemo, RefusesADamagedPayloadAndPlaysNothing) {
    ScratchDir dir;
    const Made made = write_inputs(dir);
    ASSERT_EQ(run(dir, {"--make-demo", made.program, "--song", made.song, "--patches", made.patches,
                        "--quiet"})
                  .status,
              0);
    const std::vector<uint8_t> good = file_bytes(made.program);
    const ExecutableImage image =
        executable_image(good.data(), static_cast<int64_t>(good.size()), nullptr);
    const size_t middle = static_cast<size_t>(image.size) + (good.size() - image.size) / 2;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 100);
    std::vector<uint8_t> flipped = good;
    flipped[middle] ^= 0x01;
    std::vector<uint8_t> longer = good;
    longer.push_back('\n');
    const Case cases[] = {{"cut short", cut, "end marker is missing"},
                          {"one bit changed", flipped, "checksum does not match"},
                          {"a byte added", longer, "end marker is missing"}};
    for (const Case& c : cases) {
        const std::string program = dir.file("damaged");
        write_file(program, c.bytes);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const std::string wav = dir.file("damaged.wav");
        const Result r = run_made(dir, program, {"--wav", wav});
        EXPECT_EQ(r.status, 1) << c.name;
        expect_one_error_line(r, "the demo this program carries is damaged");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(file_exists(wav)) << c.name;
    }
}

TEST(MakeDemo, CarriesTheSongZeroedAndEveryIncludedFile) {
    ScratchDir dir;
    const Made made = write_inputs(dir);
    ASSERT_EQ(run(dir, {"--make-demo", made.program, "--song", made.song, "--patches", made.patches,
                        "--quiet"})
                  .status,
              0);
    const DemoPayload payload = payload_of(made.program);
    const std::vector<uint8_t> song = file_bytes(made.song);
    ASSERT_EQ(payload.song.size(), song.size());
    // Each instrument is its header (263 bytes), its sample's header (40) and its data (6000
    // 16-bit values): the data of both is zero, every other byte the module's own.
    const size_t data_bytes = 12000;
    const size_t second = song.size() - data_bytes;
    const size_t first = second - 303 - data_bytes;
    for (size_t k = 0; k < song.size(); ++k) {
        const bool data = (k >= first && k < first + data_bytes) || k >= second;
        ASSERT_EQ(payload.song[k], data ? 0 : song[k]) << "byte " << k;
    }
    ASSERT_EQ(payload.patches.size(), 2u);
    EXPECT_EQ(payload.patches[0].name, "kick-and-bass.zpt");
    EXPECT_EQ(payload.patches[1].name, "bass.zpt");
    EXPECT_EQ(payload.patches[1].text, BASS);
    EXPECT_EQ(payload.title, "test module");
}

TEST(MakeDemo, AMadeDemoMakesTheSameProgram) {
    ScratchDir dir;
    const Made made = write_inputs(dir);
    const std::vector<std::string> make = {"--song",  made.song, "--patches", made.patches,
                                           "--title", "Same",    "--quiet"};
    std::vector<std::string> first = {"--make-demo", made.program};
    first.insert(first.end(), make.begin(), make.end());
    ASSERT_EQ(run(dir, first).status, 0);
    std::vector<std::string> second = {"--make-demo", dir.file("again")};
    second.insert(second.end(), make.begin(), make.end());
    const Result again = run_made(dir, made.program, second);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(file_bytes(made.program) == file_bytes(dir.file("again")));
}

TEST(MakeDemo, RefusesWhatItCannotMake) {
    ScratchDir dir;
    const Made made = write_inputs(dir);
    write_file(dir.file("bad.zpt"), "slot kick 1\nnoise_tone kick durration=1\n");
    write_file(dir.file("text.xm"), "not a module at all, just text of some length............");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::string out = dir.file("out");
    const Case cases[] = {
        {{"--make-demo", out, "--song", dir.file("text.xm"), "--patches", made.patches},
         1,
         "not an XM module"},
        {{"--make-demo", out, "--song", made.song, "--patches", dir.file("bad.zpt")},
         1,
         "bad.zpt:2:"},
        {{"--make-demo", out, "--song", dir.file("none.xm"), "--patches", made.patches},
         1,
         "none.xm: cannot read the file"},
        {{"--make-demo", out, "--song", made.song, "--patches", made.patches, "--greetings",
          dir.file("none.txt")},
         1,
         "none.txt: cannot read the file"},
        // The Linux build's own program is no Windows stub, and none is installed beside it.
        {{"--make-demo", out, "--song", made.song, "--patches", made.patches, "--windows"},
         1,
         "share/zoramel/windows/zoramel.exe"},
        {{"--make-demo", out, "--song", made.song, "--patches", made.patches, "--windows", "--stub",
          ZORAMEL_BINARY},
         1,
         "not a 32-bit Windows program"},
        {{"--make-demo", out, "--patches", made.patches}, 2, "--make-demo needs --song"},
        {{"--make-demo", out, "--song", made.song}, 2, "--make-demo needs --patches"},
        {{"--song", made.song, "--wav", dir.file("x.wav")}, 2, "--song needs --make-demo"},
        {{"--make-demo", out, "--song", made.song, "--patches", made.patches, "--stub", "x"},
         2,
         "--stub needs --windows"},
        {{"--make-demo", out, "--song", made.song, "--patches", made.patches, "--wav", "x.wav"},
         2,
         "--wav cannot be used with --make-demo"},
    };
    for (const Case& c : cases) {
        const Result r = run(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(out)) << c.message;
    }
    // Without --windows' stub the message names both ways to give it.
    const Result windows =
        run(dir, {"--make-demo", out, "--song", made.song, "--patches", made.patches, "--windows"});
    EXPECT_NE(windows.err.find("--stub FILE"), std::string::npos) << windows.err;
}

}  // namespace
