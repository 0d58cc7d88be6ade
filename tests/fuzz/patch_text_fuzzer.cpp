// SPDX-License-Identifier: MIT
// libFuzzer target: the input is a patch text. Whatever it holds, the reader either refuses it
// with a message that names where, or gives a set that passed the check; such a set written as
// text and read again must give the same streams and instrument table, and that text written again the same text.
// Any crash, sanitizer report or differing round trip is a fault. One include is served from
// memory ("part.zpt", a two-op text), so that include lines are reached too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "synth/patch_text.h"

namespace {

bool serve(const std::string& path, std::string* text) {
    if (path != "part.zpt") return false;
    *text =
        "slot kick 1\nnoise_tone kick duration=0.1 frequency=100 sine_level=1\n"
        "gain_envelope kick decades=1 shape=[0,1 1,0]\n";
    return true;
}

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "patch text round trip: %s\n%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PatchText read;
    std::string error;
    if (!read_patch_text(text, "in.zpt", serve, &read, &error)) {
        if (error.empty()) fault("refused without a message", std::string(text));
        return 0;
    }
    std::string written;
    if (!write_patch_text(read, &written, &error))
        fault("a set read from text cannot be written", error);
    PatchText again;
    if (!read_patch_text(written, "again.zpt", nullptr, &again, &error))
        fault("the written text does not read", error + "\n" + written);
    const PatchSetData& a = read.set;
    const PatchSetData& b = again.set;
    if (a.ops != b.ops || a.slots != b.slots || a.ints != b.ints || a.bytes != b.bytes)
        fault("other streams", written);
    if (read.instruments != again.instruments) fault("another instrument table", written);
    // Floats compared by bits: -0 and 0 differ in the stream.
    if (a.floats.size() != b.floats.size()) fault("other float count", written);
    for (size_t k = 0; k < a.floats.size(); ++k) {
        uint32_t x, y;
        __builtin_memcpy(&x, &a.floats[k], 4);
        __builtin_memcpy(&y, &b.floats[k], 4);
        if (x != y) fault("other float", written);
    }
    std::string twice;
    if (!write_patch_text(again, &twice, &error) || twice != written)
        fault("the text written twice differs", written + "\n----\n" + twice);
    return 0;
}
