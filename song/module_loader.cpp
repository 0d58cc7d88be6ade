// SPDX-License-Identifier: MIT
// The probe and the load of a module of any format.
#include "song/module_loader.h"

#include <algorithm>
#include <cstring>

#include "song/mod_loader.h"
#include "song/s3m_loader.h"
#include "song/xm_loader.h"

bool probe_module_bytes(const uint8_t* bytes, size_t size, ModuleFormat& format) {
    uint8_t head[PROBE_BYTES] = {};
    if (size > 0) std::memcpy(head, bytes, std::min<size_t>(size, PROBE_BYTES));
    if (has_xm_identification(bytes, size)) {
        format = ModuleFormat::xm;
    } else if (size >= S3M_SIGNATURE_OFFSET + 4 &&
               std::memcmp(head + S3M_SIGNATURE_OFFSET, "SCRM", 4) == 0) {
        format = ModuleFormat::s3m;
    } else if ((size >= PROBE_BYTES && mod_tag_channels(head + MOD_TAG_OFFSET) != 0) ||
               looks_like_15_sample_mod(head, static_cast<int64_t>(size))) {
        format = ModuleFormat::mod;
    } else {
        return false;
    }
    return true;
}

bool probe_module_format(const SongStream& stream, ModuleFormat& format) {
    ModuleReader in{stream, SampleFill{}, nullptr};
    in.measure();
    in.seek_to(0);
    uint8_t head[PROBE_BYTES];
    in.read(head, sizeof head);
    in.seek_to(0);
    return probe_module_bytes(
        head, static_cast<size_t>(std::min<int64_t>(in.stream_size, PROBE_BYTES)), format);
}

bool load_module(Song& song, const SongStream& stream, SampleFill fill, std::string* error) {
    ModuleFormat format = ModuleFormat::xm;
    if (!probe_module_format(stream, format)) {
        if (error) {
            *error = "not an XM, S3M or MOD module (none of their signatures is in its header)";
        }
        return false;
    }
    switch (format) {
    case ModuleFormat::mod: return load_mod(song, stream, fill, error);
    case ModuleFormat::s3m: return load_s3m(song, stream, fill, error);
    case ModuleFormat::xm: break;
    }
    return load_xm(song, stream, fill, error);
}

std::unique_ptr<Song> load_song(const SongStream& stream, SampleFill fill, const std::string& place,
                                std::string* error) {
    auto song = std::make_unique<Song>();
    std::string what;
    if (!load_module(*song, stream, fill, &what)) {
        if (error) *error = place + ": " + what;
        return nullptr;
    }
    return song;
}

std::unique_ptr<Song> load_song_memory(const uint8_t* data, int32_t size, SampleFill fill,
                                       const char* name, std::string* error) {
    MemoryStream bytes{data, size, 0};
    return load_song(memory_stream(bytes), fill, name != nullptr ? name : "module in memory",
                     error);
}

const char* module_format_name(ModuleFormat format) {
    switch (format) {
    case ModuleFormat::mod: return "MOD";
    case ModuleFormat::s3m: return "S3M";
    case ModuleFormat::xm: break;
    }
    return "XM";
}
