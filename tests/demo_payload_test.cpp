// SPDX-License-Identifier: MIT
// What a made demo carries after its program: the payload's round trip, the damaged forms it is
// refused in, and where an executable's image ends (this test program's own, on either platform).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/demo_payload.h"
#include "app/executable_image.h"
#include "app/own_executable.h"

namespace {

DemoPayload sample_payload() {
    DemoPayload payload;
    payload.title = "Title\nsecond line";
    payload.greetings = "one\ntwo";
    payload.song_name = "song.xm";
    payload.song = {'E', 'x', 't', 0, 1, 2, 255};
    payload.patches = {{"main.zpt", "slot kick 1\ninclude \"more.zpt\"\n"},
                       {"more.zpt", "# nothing\n"}};
    return payload;
}

TEST(DemoPayload, ReadsBackWhatWasWritten) {
    const DemoPayload payload = sample_payload();
    const std::vector<uint8_t> bytes = encode_demo_payload(payload);
    DemoPayload back;
    std::string error;
    ASSERT_EQ(decode_demo_payload(bytes.data(), static_cast<int64_t>(bytes.size()), &back, &error),
              PayloadFound::ok)
        << error;
    EXPECT_EQ(back.title, payload.title);
    EXPECT_EQ(back.greetings, payload.greetings);
    EXPECT_EQ(back.song_name, payload.song_name);
    EXPECT_EQ(back.song, payload.song);
    ASSERT_EQ(back.patches.size(), 2u);
    EXPECT_EQ(back.patches[1].name, "more.zpt");
    EXPECT_EQ(back.patches[0].text, payload.patches[0].text);
    // Nothing after a program: no payload, and no complaint.
    EXPECT_EQ(decode_demo_payload(bytes.data(), 0, &back, &error), PayloadFound::none);
}

TEST(DemoPayload, DamagedFormsAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = encode_demo_payload(sample_payload());
    const size_t n = good.size();
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"cut by one byte", [](auto& b) { b.pop_back(); }, "end marker"},
        {"cut to its header", [](auto& b) { b.resize(16); }, "cut short"},
        {"cut inside its magic", [](auto& b) { b.resize(5); }, "not a demo"},
        {"a byte added", [](auto& b) { b.push_back(0); }, "end marker"},
        {"a byte of the song changed", [n](auto& b) { b[n / 2] ^= 0x10; }, "checksum"},
        {"a byte of the title changed", [](auto& b) { b[16 + 8] ^= 1; }, "checksum"},
        {"the checksum changed", [n](auto& b) { b[n - 16] ^= 1; }, "checksum"},
        {"the body length changed", [n](auto& b) { b[n - 24] ^= 1; }, "trailer says"},
        {"another version", [](auto& b) { b[8] = 2; }, "another version"},
        {"foreign bytes", [](auto& b) { b.assign(100, 'x'); }, "not a demo"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        DemoPayload out;
        std::string error;
        EXPECT_EQ(
            decode_demo_payload(bytes.data(), static_cast<int64_t>(bytes.size()), &out, &error),
            PayloadFound::damaged)
            << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(DemoPayload, ChecksumIsTheStandardCrc32) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

// This test program's own file ends where its image does (it carries nothing after it), and that
// image is of this platform's format.
TEST(ExecutableImage, OwnProgramEndsWhereItsFileEnds) {
    std::string error;
    FILE* file = open_own_executable(&error);
    ASSERT_NE(file, nullptr) << error;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    const ExecutableImage image =
        executable_image(bytes.data(), static_cast<int64_t>(bytes.size()), &error);
#ifdef _WIN32
    EXPECT_EQ(image.format, ExecutableFormat::pe_i386) << error;
#else
    EXPECT_EQ(image.format, ExecutableFormat::elf) << error;
#endif
    EXPECT_EQ(image.size, static_cast<int64_t>(bytes.size()));
    // Appended bytes lie past the image; a file cut inside its image is no executable.
    std::vector<uint8_t> longer = bytes;
    longer.resize(bytes.size() + 1000, 0xAA);
    EXPECT_EQ(executable_image(longer.data(), static_cast<int64_t>(longer.size()), nullptr).size,
              image.size);
    EXPECT_EQ(executable_image(bytes.data(), image.size - 1, nullptr).format,
              ExecutableFormat::none);
    const uint8_t text[80] = {'#', '!'};
    EXPECT_EQ(executable_image(text, sizeof text, nullptr).format, ExecutableFormat::none);
}

}  // namespace
