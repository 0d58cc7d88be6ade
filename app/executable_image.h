// SPDX-License-Identifier: MIT
// Where an executable's own image ends. Data appended to a program file (the payload of a made
// demo) lies after every byte the loader or a tool reads: the ELF program and section headers and
// the sections they point at; the PE headers, sections, COFF symbol and string tables and the
// certificate table. Only what lies beyond that end is the program's appended data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum class ExecutableFormat {
    none,      // neither: too short, or not an executable this reads
    elf,       // ELF, 32- or 64-bit, little-endian
    pe_i386,   // PE for 32-bit x86 Windows
    pe_other,  // PE for another machine
};

struct ExecutableImage {
    ExecutableFormat format = ExecutableFormat::none;
    int64_t size = 0;  // bytes from the file's start to the image's end
};

// Reads `count` bytes at `offset` of the file into `out`; false when the file does not hold them.
using ReadAt = std::function<bool(int64_t offset, uint8_t* out, int64_t count)>;

// The image of the executable that `read` serves (`file_size` bytes long). format none when it is
// no ELF or PE file, or its headers point past the end of the file (*error says which).
ExecutableImage executable_image(const ReadAt& read, int64_t file_size, std::string* error);

// The same over bytes in memory.
ExecutableImage executable_image(const uint8_t* bytes, int64_t size, std::string* error);
