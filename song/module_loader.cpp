// The probe and the load of a module of any format.
#include "song/module_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "song/mod_loader.h"
#include "song/s3m_loader.h"
#include "song/xm_loader.h"

namespace {

constexpr int MOD_TAG_OFFSET = 1080;

std::string where(const void* name, const char* display_name) {
    if (display_name) return display_name;
    if (!name) return "embedded song";
    return static_cast<const char*>(name);
}

}  // namespace

bool probe_module_bytes(const uint8_t* bytes, size_t size, ModuleFormat& format) {
    uint8_t head[PROBE_BYTES] = {};
    std::memcpy(head, bytes, std::min<size_t>(size, PROBE_BYTES));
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

bool probe_module_format(SongFile* file, ModuleFormat& format) {
    ModuleReader in{file, SampleFill{}, nullptr};
    in.measure();
    in.seek_to(0);
    uint8_t head[PROBE_BYTES];
    in.read(head, sizeof head);
    in.seek_to(0);
    return probe_module_bytes(head, static_cast<size_t>(std::min<int64_t>(in.stream_size, PROBE_BYTES)),
                              format);
}

bool load_module(Song& song, SongFile* file, SampleFill fill, std::string* error) {
    ModuleFormat format = ModuleFormat::xm;
    if (!probe_module_format(file, format)) {
        if (error) {
            *error = "not an XM, S3M or MOD module (none of their signatures is in its header)";
        }
        return false;
    }
    switch (format) {
    case ModuleFormat::mod: return load_mod(song, file, fill, error);
    case ModuleFormat::s3m: return load_s3m(song, file, fill, error);
    case ModuleFormat::xm: break;
    }
    return load_xm(song, file, fill, error);
}

std::unique_ptr<Song> load_song(const void* name, SampleFillCallback sample_fill,
                                void* fill_context, std::string* error, const char* display_name) {
    errno = 0;
    SongFile* file = song_file_open(name);
    if (!file) {
        const int open_errno = errno;  // as the open callback left it
        if (error) {
            const std::string place = where(name, display_name);
            if (!stream_callbacks_installed()) {
                *error = place + ": cannot open: no song stream is installed";
            } else if (open_errno != 0) {
                *error = place + ": cannot open: " + std::strerror(open_errno);
            } else {
                *error = place + ": cannot open the module";
            }
        }
        return nullptr;
    }
    auto song = std::make_unique<Song>();
    std::string what;
    const bool loaded = load_module(*song, file, SampleFill{sample_fill, fill_context}, &what);
    song_file_close(file);
    if (!loaded) {
        if (error) *error = where(name, display_name) + ": " + what;
        return nullptr;
    }
    return song;
}

const char* module_format_name(ModuleFormat format) {
    switch (format) {
    case ModuleFormat::mod: return "MOD";
    case ModuleFormat::s3m: return "S3M";
    case ModuleFormat::xm: break;
    }
    return "XM";
}
