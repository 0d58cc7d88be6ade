// SPDX-License-Identifier: MIT
// The embedded song as a Windows resource: type "xm", id 104, holding exactly the module that the
// song compiler made from data/song.xmt, and served by the resource stream.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "song/embedded_song.h"
#include "song/xm_loader.h"

namespace {

std::vector<uint8_t> compiled_module() {
    std::ifstream in(ZORAMEL_SONG_XM, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowsResource, TheXmResource104HoldsTheCompiledModule) {
    HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(104), L"xm");
    ASSERT_NE(info, nullptr);
    const std::vector<uint8_t> module = compiled_module();
    ASSERT_GT(module.size(), 3000000u);
    ASSERT_EQ(SizeofResource(nullptr, info), module.size());
    const void* bytes = LockResource(LoadResource(nullptr, info));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(0, std::memcmp(bytes, module.data(), module.size()));

    ASSERT_EQ(embedded_song_size(), static_cast<int32_t>(module.size()));
    EXPECT_EQ(embedded_song_data(), bytes);
}

TEST(WindowsResource, OtherTypesAndIdsAreNotThere) {
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(105), L"xm"), nullptr);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(104), L"mod"), nullptr);
}

TEST(WindowsResource, TheDemoLoadsItsSongFromTheResource) {
    std::string error;
    const std::unique_ptr<Song> song = load_embedded_song(SampleFill{}, &error);
    ASSERT_NE(song, nullptr) << error;
    EXPECT_EQ(song->instrument_count, 11);
}

}  // namespace
