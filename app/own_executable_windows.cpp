// SPDX-License-Identifier: MIT
// The own executable on Windows: the file name of the process's own module, opened by its wide
// name (any characters), read while it runs (the loader shares it for reading).
#include <windows.h>

#include <cstdio>
#include <vector>

#include "app/own_executable.h"

namespace {

std::wstring module_file_name() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return std::wstring();
        if (length < name.size()) return std::wstring(name.data(), length);
        if (name.size() >= 32768) return std::wstring();
        name.resize(name.size() * 2);
    }
}

}  // namespace

std::string own_executable_path() {
    const std::wstring wide = module_file_name();
    if (wide.empty()) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), path.data(), bytes,
                        nullptr, nullptr);
    return path;
}

FILE* open_own_executable(std::string* error) {
    const std::wstring name = module_file_name();
    FILE* file = name.empty() ? nullptr : _wfopen(name.c_str(), L"rb");
    if (file == nullptr && error) *error = "cannot read the program's own executable";
    return file;
}
