// SPDX-License-Identifier: MIT
#include "app/demo_payload.h"

#include <array>
#include <cstring>
#include <memory>

#include "app/executable_image.h"
#include "app/own_executable.h"

namespace {

// Turns a DemoPayload into bytes and back, and finds such bytes behind the running program's own
// executable image. Encoding appends header, sections and trailer to one growing buffer, so the
// trailer can measure and checksum what precedes it. Decoding goes the other way: it checks the
// frame from the outside in, and reads the sections once length and checksum agree. For the
// running program, the image's size says where the payload starts, and the bytes from there to the
// file's end go through the same decoder.
constexpr char HEADER_MAGIC[8] = {'Z', 'R', 'M', 'L', 'D', 'E', 'M', 'O'};
constexpr char TRAILER_MAGIC[8] = {'Z', 'R', 'M', 'L', 'D', 'E', 'N', 'D'};

// The first letter lands in the lowest byte, so put() writes the letters in reading order:
// tag("TITL") is 0x4C544954, stored as 54 49 54 4C. Going through uint8_t keeps a negative char
// from spreading its sign into the higher bytes.
constexpr uint32_t tag(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}
constexpr uint32_t TAG_TITLE = tag("TITL");
constexpr uint32_t TAG_GREETINGS = tag("GRTS");
constexpr uint32_t TAG_SONG_NAME = tag("SNAM");
constexpr uint32_t TAG_SONG = tag("SONG");
constexpr uint32_t TAG_PATCH = tag("PTCH");

// Entry n is the remainder of the single byte n after eight shifts, lowest bit first. For n = 128
// seven shifts bring the bit down to 1, and the eighth shifts it out and leaves 0xEDB88320.
constexpr std::array<uint32_t, 256> CRC_TABLE = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Lowest byte first, whatever the machine's own byte order: put(out, 258, 4) appends 02 01 00 00.
void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

void put_bytes(std::vector<uint8_t>& out, const void* bytes, size_t size) {
    // An empty vector's data() may be null, which memcpy must not be given even for no bytes.
    if (size == 0) return;
    const size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, bytes, size);
}

void put_section(std::vector<uint8_t>& out, uint32_t section, const void* bytes, size_t size) {
    put(out, section, 4);
    put(out, size, 4);
    put_bytes(out, bytes, size);
}

uint64_t get(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    // Runs from the highest byte down, so that the byte at p ends up lowest: 02 01 00 00 gives 258
    // again, the inverse of put().
    for (int k = bytes; k-- > 0;) value = value << 8 | p[k];
    return value;
}

// Always returns false, so that a caller can report and fail in one statement. A null error drops
// the text.
bool damaged(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

// The body's sections into *out; false with what is wrong.
bool read_sections(const uint8_t* p, int64_t size, DemoPayload* out, std::string* error) {
    // Filled aside and moved into *out at the very end, so a failure halfway leaves the caller's
    // payload as it was.
    DemoPayload payload;
    bool has_song = false;
    bool has_title = false;
    for (int64_t at = 0; at < size;) {
        if (size - at < 8) return damaged(error, "a section is cut short");
        const auto section = static_cast<uint32_t>(get(p + at, 4));
        const auto length = static_cast<int64_t>(get(p + at + 4, 4));
        at += 8;
        // Compared with what is left rather than by adding to `at`; from here on the section's
        // bytes are known to lie inside the body.
        if (length > size - at) return damaged(error, "a section runs past the end");
        const auto* bytes = reinterpret_cast<const char*>(p + at);
        if (section == TAG_TITLE) {
            // A repeated title, greetings, name or song section replaces the earlier one, while
            // patch sections add up in their order in the body.
            payload.title.assign(bytes, static_cast<size_t>(length));
            has_title = true;
        } else if (section == TAG_GREETINGS) {
            payload.greetings.assign(bytes, static_cast<size_t>(length));
        } else if (section == TAG_SONG_NAME) {
            payload.song_name.assign(bytes, static_cast<size_t>(length));
        } else if (section == TAG_SONG) {
            payload.song.assign(p + at, p + at + length);
            has_song = true;
        } else if (section == TAG_PATCH) {
            if (length < 4) return damaged(error, "a patch file's section is cut short");
            const auto name_length = static_cast<int64_t>(get(p + at, 4));
            // The section's length counts the name's length field too: a 5-byte name with 10 bytes
            // of text gives 19, and the text's size comes back as 19 - 4 - 5 = 10. A name longer
            // than the rest would make that negative.
            if (name_length > length - 4) return damaged(error, "a patch file's name runs past it");
            payload.patches.push_back({std::string(bytes + 4, static_cast<size_t>(name_length)),
                                       std::string(bytes + 4 + name_length,
                                                   static_cast<size_t>(length - 4 - name_length))});
        } else {
            return damaged(error, "it holds a section this program does not know");
        }
        at += length;
    }
    // Greetings and song name may be absent and stay empty. A song section of length 0 still
    // counts as present here.
    if (!has_title || !has_song || payload.patches.empty()) {
        return damaged(error, "its title, song or patch file is missing");
    }
    *out = std::move(payload);
    return true;
}

}  // namespace

uint32_t crc32(const uint8_t* bytes, size_t size, uint32_t crc) {
    // Inverting on entry undoes the inversion on return, so a result passed back as `crc` carries
    // on as if both pieces were one run of bytes.
    crc = ~crc;
    for (size_t k = 0; k < size; ++k) crc = CRC_TABLE[(crc ^ bytes[k]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<uint8_t> encode_demo_payload(const DemoPayload& payload) {
    std::vector<uint8_t> out;
    put_bytes(out, HEADER_MAGIC, sizeof HEADER_MAGIC);
    put(out, DEMO_PAYLOAD_VERSION, 4);
    put(out, 0, 4);
    put_section(out, TAG_TITLE, payload.title.data(), payload.title.size());
    put_section(out, TAG_GREETINGS, payload.greetings.data(), payload.greetings.size());
    put_section(out, TAG_SONG_NAME, payload.song_name.data(), payload.song_name.size());
    put_section(out, TAG_SONG, payload.song.data(), payload.song.size());
    for (const DemoPatchFile& file : payload.patches) {
        put(out, TAG_PATCH, 4);
        put(out, 4 + file.name.size() + file.text.size(), 4);
        put(out, file.name.size(), 4);
        put_bytes(out, file.name.data(), file.name.size());
        put_bytes(out, file.text.data(), file.text.size());
    }
    // Both values are taken before the trailer's first byte is appended: the length leaves out the
    // header, while the checksum covers header and body.
    const uint64_t body = out.size() - DEMO_PAYLOAD_HEADER_BYTES;
    const uint32_t check = crc32(out.data(), out.size());
    put(out, body, 8);
    put(out, check, 4);
    put(out, DEMO_PAYLOAD_VERSION, 4);
    put_bytes(out, TRAILER_MAGIC, sizeof TRAILER_MAGIC);
    return out;
}

PayloadFound decode_demo_payload(const uint8_t* bytes, int64_t size, DemoPayload* out,
                                 std::string* error) {
    if (size == 0) return PayloadFound::none;
    auto fail = [&](const std::string& what) {
        damaged(error, what);
        return PayloadFound::damaged;
    };
    constexpr int64_t frame = DEMO_PAYLOAD_HEADER_BYTES + DEMO_PAYLOAD_TRAILER_BYTES;
    // The size test comes first so that memcmp stays inside the buffer. Foreign bytes are told
    // apart here from a payload that begins properly but is cut short.
    if (size < static_cast<int64_t>(sizeof HEADER_MAGIC) ||
        std::memcmp(bytes, HEADER_MAGIC, sizeof HEADER_MAGIC) != 0) {
        return fail("the " + std::to_string(size) +
                    " bytes after the program are not a demo made by zoramel --make-demo");
    }
    if (size < frame) return fail("it is cut short (" + std::to_string(size) + " bytes)");
    const uint64_t version = get(bytes + 8, 4);
    // Checked before the trailer is touched, because another version may lay out the rest
    // differently.
    if (version != DEMO_PAYLOAD_VERSION) {
        return fail("it was made by another version of zoramel (its data version is " +
                    std::to_string(version) + "; this program reads version " +
                    std::to_string(DEMO_PAYLOAD_VERSION) + ")");
    }
    const uint8_t* trailer = bytes + size - DEMO_PAYLOAD_TRAILER_BYTES;
    // The marker follows the body length (8 bytes), the checksum (4) and the version (4), hence
    // offset 16.
    if (std::memcmp(trailer + 16, TRAILER_MAGIC, sizeof TRAILER_MAGIC) != 0) {
        return fail("it is cut short or has bytes added at its end (its end marker is missing)");
    }
    const uint64_t body = get(trailer, 8);
    // The frame is 16 + 24 = 40 bytes, so 140 bytes must declare a body of 100. The earlier size
    // check keeps the difference from going negative.
    if (body != static_cast<uint64_t>(size - frame)) {
        return fail("it is cut short or has bytes added (" + std::to_string(size - frame) +
                    " bytes where its trailer says " + std::to_string(body) + ")");
    }
    if (get(trailer + 8, 4) !=
        crc32(bytes, static_cast<size_t>(size - DEMO_PAYLOAD_TRAILER_BYTES))) {
        return fail("its checksum does not match: its bytes have been changed");
    }
    if (!read_sections(bytes + DEMO_PAYLOAD_HEADER_BYTES, size - frame, out, error)) {
        return PayloadFound::damaged;
    }
    return PayloadFound::ok;
}

namespace {

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The own executable's size and image; false when it cannot be read or is no executable.
bool own_image(FILE* file, int64_t& file_size, ExecutableImage& image, std::string* error) {
    if (std::fseek(file, 0, SEEK_END) != 0) return damaged(error, "cannot seek in the program");
    file_size = std::ftell(file);
    // Each read seeks for itself and succeeds only with the full count. It moves the file's
    // position, which is why read_range seeks again.
    const ReadAt read = [file](int64_t offset, uint8_t* out, int64_t count) {
        return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
               std::fread(out, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
    };
    std::string why;
    image = executable_image(read, file_size, &why);
    if (image.format == ExecutableFormat::none) {
        return damaged(error, "the program's own file is not an executable it can read: " + why);
    }
    return true;
}

bool read_range(FILE* file, int64_t offset, int64_t count, std::vector<uint8_t>& bytes) {
    bytes.resize(static_cast<size_t>(count));
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

PayloadFound read_own_demo_payload(DemoPayload* out, std::string* error) {
    const std::unique_ptr<FILE, FileClose> file(open_own_executable(nullptr));
    if (!file) return PayloadFound::none;
    int64_t file_size = 0;
    ExecutableImage image;
    // Passing no error text is deliberate: up to here a failure means no demo, not a damaged one,
    // so the caller's *error stays untouched.
    if (!own_image(file.get(), file_size, image, nullptr)) return PayloadFound::none;
    const int64_t after = file_size - image.size;
    if (after == 0) return PayloadFound::none;
    // Tested before read_range sizes its buffer, so a huge tail is refused without allocating
    // memory for it.
    if (after > MAX_DEMO_PAYLOAD_BYTES) {
        damaged(error, "the " + std::to_string(after) + " bytes after the program are too many");
        return PayloadFound::damaged;
    }
    std::vector<uint8_t> bytes;
    if (!read_range(file.get(), image.size, after, bytes)) {
        damaged(error, "the program's own file cannot be read");
        return PayloadFound::damaged;
    }
    return decode_demo_payload(bytes.data(), after, out, error);
}

bool read_own_executable_image(std::vector<uint8_t>* image_bytes, std::string* error) {
    const std::unique_ptr<FILE, FileClose> file(open_own_executable(error));
    if (!file) return false;
    int64_t file_size = 0;
    ExecutableImage image;
    if (!own_image(file.get(), file_size, image, error)) return false;
    // Stops at the image's end, so a program that already carries a demo yields its bare image.
    if (!read_range(file.get(), 0, image.size, *image_bytes)) {
        return damaged(error, "the program's own file cannot be read");
    }
    return true;
}
