// SPDX-License-Identifier: MIT
// The embedded module on Windows: the resource of type "xm" with id 104 in the program's own
// executable (cmake/zoramel.rc.in), found, loaded and locked through the resource functions. Its
// bytes belong to the loaded image and stay mapped while the program runs.
#include <windows.h>

#include "song/embedded_song.h"

namespace {

constexpr WORD SONG_RESOURCE_ID = 104;
const wchar_t* const SONG_RESOURCE_TYPE = L"xm";

struct Resource {
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

Resource find_song_resource() {
    HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(SONG_RESOURCE_ID), SONG_RESOURCE_TYPE);
    if (info == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, info);
    if (loaded == nullptr) return {};
    const void* bytes = LockResource(loaded);
    const DWORD size = SizeofResource(nullptr, info);
    if (bytes == nullptr || size == 0 || size > INT32_MAX) return {};
    return {static_cast<const uint8_t*>(bytes), static_cast<int32_t>(size)};
}

}  // namespace

const uint8_t* embedded_song_data() { return find_song_resource().data; }

int32_t embedded_song_size() { return find_song_resource().size; }
