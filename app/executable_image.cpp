// SPDX-License-Identifier: MIT
#include "app/executable_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint64_t little_endian(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int k = bytes; k-- > 0;) value = value << 8 | p[k];
    return value;
}

// A field of `bytes` bytes at `offset`, or nothing when the file does not hold it.
struct Reader {
    const ReadAt& read;
    int64_t file_size;
    bool ok = true;

    uint64_t field(int64_t offset, int bytes) {
        uint8_t buffer[8] = {};
        if (!ok || offset < 0 || offset + bytes > file_size || !read(offset, buffer, bytes)) {
            ok = false;
            return 0;
        }
        return little_endian(buffer, bytes);
    }
};

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

// ELF: the largest end of the file header, the program header table and its segments' file
// bytes, the section header table and its sections' file bytes (NOBITS sections hold none).
bool elf_end(Reader& in, int64_t& end, std::string* error) {
    constexpr uint64_t SECTION_NOBITS = 8;
    const bool wide = in.field(4, 1) == 2;  // ELFCLASS64
    if (in.field(5, 1) != 1) return fail(error, "a big-endian ELF file");
    const int word = wide ? 8 : 4;
    const uint64_t header_size = in.field(wide ? 0x34 : 0x28, 2);
    const uint64_t program_offset = in.field(wide ? 0x20 : 0x1C, word);
    const uint64_t section_offset = in.field(wide ? 0x28 : 0x20, word);
    const uint64_t program_entry = in.field(wide ? 0x36 : 0x2A, 2);
    const uint64_t program_count = in.field(wide ? 0x38 : 0x2C, 2);
    const uint64_t section_entry = in.field(wide ? 0x3A : 0x2E, 2);
    uint64_t section_count = in.field(wide ? 0x3C : 0x30, 2);
    if (!in.ok) return fail(error, "a truncated ELF header");
    uint64_t last = header_size;
    // More than 0xff00 sections: the count is in the first section header's size field.
    if (section_count == 0 && section_offset != 0) {
        section_count = in.field(static_cast<int64_t>(section_offset) + (wide ? 0x20 : 0x14), word);
    }
    last = std::max(last, program_offset + program_count * program_entry);
    last = std::max(last, section_offset + section_count * section_entry);
    if (!in.ok || last > static_cast<uint64_t>(in.file_size)) {
        return fail(error, "ELF header tables past the end of the file");
    }
    for (uint64_t k = 0; k < program_count; ++k) {
        const auto at = static_cast<int64_t>(program_offset + k * program_entry);
        last = std::max(
            last, in.field(at + (wide ? 8 : 4), word) + in.field(at + (wide ? 0x20 : 0x10), word));
    }
    for (uint64_t k = 0; k < section_count; ++k) {
        const auto at = static_cast<int64_t>(section_offset + k * section_entry);
        if (in.field(at + 4, 4) == SECTION_NOBITS) continue;
        last = std::max(last, in.field(at + (wide ? 0x18 : 0x10), word) +
                                  in.field(at + (wide ? 0x20 : 0x14), word));
    }
    if (!in.ok || last > static_cast<uint64_t>(in.file_size)) {
        return fail(error, "ELF segments or sections past the end of the file");
    }
    end = static_cast<int64_t>(last);
    return true;
}

// PE: the largest end of the headers, each section's raw data, the COFF symbol table with the
// string table after it, and the certificate table (whose place is a file offset).
bool pe_end(Reader& in, int64_t& end, uint16_t& machine, std::string* error) {
    constexpr int COFF_SYMBOL_BYTES = 18;
    constexpr int SECTION_HEADER_BYTES = 40;
    const auto pe = static_cast<int64_t>(in.field(0x3C, 4));
    if (!in.ok || in.field(pe, 4) != 0x00004550) return fail(error, "an MZ file that is no PE");
    machine = static_cast<uint16_t>(in.field(pe + 4, 2));
    const uint64_t section_count = in.field(pe + 6, 2);
    const uint64_t symbols = in.field(pe + 12, 4);
    const uint64_t symbol_count = in.field(pe + 16, 4);
    const uint64_t optional_size = in.field(pe + 20, 2);
    const int64_t optional = pe + 24;
    const uint64_t magic = in.field(optional, 2);
    uint64_t last = in.field(optional + 60, 4);  // SizeOfHeaders
    // The certificate table, the fifth data directory (its address is a file offset).
    const int64_t directories = optional + (magic == 0x20B ? 112 : 96);
    const uint64_t directory_count = in.field(directories - 4, 4);
    if (directory_count > 4 &&
        static_cast<uint64_t>(directories + 5 * 8 - optional) <= optional_size) {
        last = std::max(last, in.field(directories + 32, 4) + in.field(directories + 36, 4));
    }
    const int64_t table = optional + static_cast<int64_t>(optional_size);
    last = std::max(last, static_cast<uint64_t>(table) + section_count * SECTION_HEADER_BYTES);
    for (uint64_t k = 0; k < section_count && in.ok; ++k) {
        const int64_t at = table + static_cast<int64_t>(k) * SECTION_HEADER_BYTES;
        const uint64_t raw_size = in.field(at + 16, 4);
        if (raw_size != 0) last = std::max(last, in.field(at + 20, 4) + raw_size);
    }
    if (symbols != 0) {
        const uint64_t strings = symbols + symbol_count * COFF_SYMBOL_BYTES;
        last = std::max(last, strings + in.field(static_cast<int64_t>(strings), 4));
    }
    if (!in.ok || last > static_cast<uint64_t>(in.file_size)) {
        return fail(error, "PE headers or sections past the end of the file");
    }
    end = static_cast<int64_t>(last);
    return true;
}

}  // namespace

ExecutableImage executable_image(const ReadAt& read, int64_t file_size, std::string* error) {
    Reader in{read, file_size};
    uint8_t magic[4] = {};
    if (file_size < 64 || !read(0, magic, 4)) {
        fail(error, "too short for an executable");
        return {};
    }
    ExecutableImage image;
    if (std::memcmp(magic,
                    "\x7f"
                    "ELF",
                    4) == 0) {
        if (elf_end(in, image.size, error)) image.format = ExecutableFormat::elf;
    } else if (magic[0] == 'M' && magic[1] == 'Z') {
        uint16_t machine = 0;
        if (pe_end(in, image.size, machine, error)) {
            image.format =
                machine == 0x14C ? ExecutableFormat::pe_i386 : ExecutableFormat::pe_other;
        }
    } else {
        fail(error, "neither an ELF nor a PE executable");
    }
    if (image.format == ExecutableFormat::none) image.size = 0;
    return image;
}

ExecutableImage executable_image(const uint8_t* bytes, int64_t size, std::string* error) {
    const ReadAt read = [&](int64_t offset, uint8_t* out, int64_t count) {
        if (offset < 0 || count < 0 || offset + count > size) return false;
        std::memcpy(out, bytes + offset, static_cast<size_t>(count));
        return true;
    };
    return executable_image(read, size, error);
}
