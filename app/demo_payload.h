// SPDX-License-Identifier: MIT
// What a made demo carries (zoramel --make-demo): its title and greetings, its song and its patch
// text, appended to a program file after the executable's image (app/executable_image.h).
//
// The layout, little-endian throughout:
//   header   8 bytes "ZRMLDEMO", u32 version (DEMO_PAYLOAD_VERSION), u32 0
//   body     sections, each a u32 tag, a u32 length and that many bytes:
//              "TITL" the title (UTF-8, lines split by "\n")
//              "GRTS" the greetings (UTF-8 lines; may be empty)
//              "SNAM" the song's name in messages (its file name when it was made)
//              "SONG" the XM module, its sample data zeroed
//              "PTCH" a patch text file: u32 name length, the name as include lines reach it,
//                     the text; the first one is the patch file, the others what it includes
//   trailer  u64 body length, u32 CRC-32 (IEEE) of header and body, u32 version, 8 bytes
//            "ZRMLDEND"
// A program file with nothing after its image carries no demo; anything else after it must be a
// whole payload of this version, or the program refuses to play it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t DEMO_PAYLOAD_VERSION = 1;
inline constexpr int64_t DEMO_PAYLOAD_HEADER_BYTES = 16;
inline constexpr int64_t DEMO_PAYLOAD_TRAILER_BYTES = 24;
// The most a payload may hold: the largest song the loader takes and patch texts beside it.
inline constexpr int64_t MAX_DEMO_PAYLOAD_BYTES = int64_t{288} << 20;
inline constexpr int64_t MAX_PATCH_FILE_BYTES = int64_t{16} << 20;
inline constexpr int64_t MAX_GREETINGS_BYTES = int64_t{64} << 10;

// A patch text file as the payload keeps it.
struct DemoPatchFile {
    std::string name;  // the first: the patch file's own name; the others: as included
    std::string text;
};

struct DemoPayload {
    std::string title;
    std::string greetings;
    std::string song_name;
    std::vector<uint8_t> song;
    std::vector<DemoPatchFile> patches;
};

// CRC-32 (IEEE 802.3, reflected, as zip and PNG compute it) of `size` bytes, continuing `crc`.
uint32_t crc32(const uint8_t* bytes, size_t size, uint32_t crc = 0);

// The payload's bytes: header, body, trailer.
std::vector<uint8_t> encode_demo_payload(const DemoPayload& payload);

enum class PayloadFound {
    none,     // nothing after the image: a program as any other
    ok,       // a whole payload, in *out
    damaged,  // something after the image that is not a whole payload (*error says what)
};

// Reads the `size` bytes after a program's image.
PayloadFound decode_demo_payload(const uint8_t* bytes, int64_t size, DemoPayload* out,
                                 std::string* error);

// The running program's own payload. A program whose own file cannot be read counts as one
// without (none).
PayloadFound read_own_demo_payload(DemoPayload* out, std::string* error);

// The running program's own executable image, without any payload after it: the stub that a
// made demo for this platform starts from. False with the reason in *error.
bool read_own_executable_image(std::vector<uint8_t>* image, std::string* error);
