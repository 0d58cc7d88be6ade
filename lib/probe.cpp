// SPDX-License-Identifier: MIT
// Telling a module's format from its first bytes, by the loader's own test, without loading it.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/errors.h"
#include "lib/handles.h"
#include "song/file_stream.h"
#include "song/module_loader.h"

namespace {

int format_of(const uint8_t* bytes, size_t size) {
    ModuleFormat format = ModuleFormat::xm;
    if (!probe_module_bytes(bytes, size, format)) return ZORAMEL_FORMAT_UNKNOWN;
    switch (format) {
    case ModuleFormat::mod: return ZORAMEL_FORMAT_MOD;
    case ModuleFormat::s3m: return ZORAMEL_FORMAT_S3M;
    case ModuleFormat::xm: break;
    }
    return ZORAMEL_FORMAT_XM;
}

}  // namespace

extern "C" {

zoramel_status zoramel_probe(const void* data, size_t size, int* format) {
    constexpr const char* call = "zoramel_probe";
    if (format == nullptr) return fail_null(call, "format");
    if (data == nullptr && size > 0) return fail_null(call, "data");
    *format =
        size == 0 ? ZORAMEL_FORMAT_UNKNOWN : format_of(static_cast<const uint8_t*>(data), size);
    return ZORAMEL_OK;
}

zoramel_status zoramel_module_get_format(const zoramel_module* module, int* format) {
    constexpr const char* call = "zoramel_module_get_format";
    if (module == nullptr) return fail_null(call, "module");
    if (format == nullptr) return fail_null(call, "format");
    int32_t found = ZORAMEL_FORMAT_XM;
    switch (module_song(*module).format) {
    case ModuleFormat::mod: found = ZORAMEL_FORMAT_MOD; break;
    case ModuleFormat::s3m: found = ZORAMEL_FORMAT_S3M; break;
    case ModuleFormat::xm: break;
    }
    *format = found;
    return ZORAMEL_OK;
}

zoramel_status zoramel_probe_file(const char* path, int* format) {
    constexpr const char* call = "zoramel_probe_file";
    if (format == nullptr) return fail_null(call, "format");
    if (path == nullptr) return fail_null(call, "path");
    errno = 0;
    FileStream* file = file_stream_open(path);
    if (file == nullptr) {
        const int error = errno;
        return fail(ZORAMEL_ERROR_FILE, std::string(path) + ": cannot open: " +
                                            (error != 0 ? std::strerror(error) : "unknown error"));
    }
    static_assert(ZORAMEL_PROBE_BYTES == PROBE_BYTES);
    uint8_t head[ZORAMEL_PROBE_BYTES];
    const int32_t got = file_stream_read(file, head, sizeof head);
    file_stream_close(file);
    *format = format_of(head, static_cast<size_t>(got > 0 ? got : 0));
    return ZORAMEL_OK;
}

}  // extern "C"
