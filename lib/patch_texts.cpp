// SPDX-License-Identifier: MIT
// Patch texts: read from memory or files into a patch set, its slot names and its instrument
// table, and patch sets written as text.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/errors.h"
#include "lib/handles.h"
#include "lib/sized.h"
#include "synth/patch_text.h"

namespace {

constexpr size_t INSTRUMENT_SLOT_SIZE_1_1 = sizeof(zoramel_instrument_slot);

zoramel_status read_text(const char* call, zoramel_patch_text** patches, bool from_file,
                         const char* source, std::string_view text, const std::string& name) {
    return guarded(call, [&] {
        auto made = std::make_unique<zoramel_patch_text>();
        std::string error;
        const bool read = from_file ? read_patch_file(source, &made->text, &error)
                                    : read_patch_text(text, name, nullptr, &made->text, &error);
        if (!read) {
            // A file that cannot be opened at all is a file error; anything inside a text (an
            // included file that cannot be read too) a format error at its place.
            const bool unreadable =
                from_file && error == std::string(source) + ": cannot read the file";
            return fail(unreadable ? ZORAMEL_ERROR_FILE : ZORAMEL_ERROR_FORMAT,
                        std::string(call) + ": " + error);
        }
        *patches = made.release();
        return ZORAMEL_OK;
    });
}

}  // namespace

extern "C" {

zoramel_status zoramel_patch_text_parse(const char* text, size_t size, const char* name,
                                        zoramel_patch_text** patches) {
    constexpr const char* call = "zoramel_patch_text_parse";
    if (patches == nullptr) return fail_null(call, "patches");
    *patches = nullptr;
    if (text == nullptr && size > 0) return fail_null(call, "text");
    return read_text(call, patches, false, nullptr, std::string_view(text ? text : "", size),
                     name ? name : "patch text");
}

zoramel_status zoramel_patch_text_load_file(const char* path, zoramel_patch_text** patches) {
    constexpr const char* call = "zoramel_patch_text_load_file";
    if (patches == nullptr) return fail_null(call, "patches");
    *patches = nullptr;
    if (path == nullptr) return fail_null(call, "path");
    return read_text(call, patches, true, path, {}, path);
}

void zoramel_patch_text_free(zoramel_patch_text* patches) { delete patches; }

zoramel_status zoramel_patch_text_get_set(const zoramel_patch_text* patches,
                                          zoramel_patch_set* set) {
    constexpr const char* call = "zoramel_patch_text_get_set";
    if (patches == nullptr) return fail_null(call, "patches");
    if (set == nullptr) return fail_null(call, "set");
    const PatchSetData& data = patches->text.set;
    *set = zoramel_patch_set{static_cast<int32_t>(data.ops.size()),
                             data.ops.data(),
                             data.slots.data(),
                             data.floats.data(),
                             data.floats.size(),
                             data.ints.data(),
                             data.ints.size(),
                             data.bytes.data(),
                             data.bytes.size()};
    return ZORAMEL_OK;
}

zoramel_status zoramel_patch_text_get_slot_name(const zoramel_patch_text* patches, int slot,
                                                const char** name) {
    constexpr const char* call = "zoramel_patch_text_get_slot_name";
    if (patches == nullptr) return fail_null(call, "patches");
    if (name == nullptr) return fail_null(call, "name");
    if (slot < 1 || slot >= BANK_SLOTS) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": slot " + std::to_string(slot) + " (must be 1..19)");
    }
    const std::string& text = patches->text.names[slot];
    *name = text.empty() ? nullptr : text.c_str();
    return ZORAMEL_OK;
}

zoramel_status zoramel_patch_text_get_instrument_count(const zoramel_patch_text* patches,
                                                       int* count) {
    constexpr const char* call = "zoramel_patch_text_get_instrument_count";
    if (patches == nullptr) return fail_null(call, "patches");
    if (count == nullptr) return fail_null(call, "count");
    *count = static_cast<int>(patches->text.instruments.size());
    return ZORAMEL_OK;
}

zoramel_status zoramel_patch_text_get_instrument(const zoramel_patch_text* patches, int index,
                                                 zoramel_instrument_slot* entry) {
    constexpr const char* call = "zoramel_patch_text_get_instrument";
    if (patches == nullptr) return fail_null(call, "patches");
    const zoramel_status sized = check_size(call, "entry", entry, INSTRUMENT_SLOT_SIZE_1_1);
    if (sized != ZORAMEL_OK) return sized;
    const std::vector<InstrumentSlot>& table = patches->text.instruments;
    if (index < 0 || index >= static_cast<int>(table.size())) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": entry " + std::to_string(index) +
                                                " of " + std::to_string(table.size()));
    }
    const InstrumentSlot& source = table[static_cast<size_t>(index)];
    zoramel_instrument_slot out{};
    out.size = sizeof out;
    out.instrument = source.instrument;
    out.sample = source.sample;
    out.slot = source.slot;
    write_sized(entry, out);
    return ZORAMEL_OK;
}

zoramel_status zoramel_patch_set_write_text(const zoramel_patch_set* set,
                                            const char* const* slot_names, char* buffer,
                                            size_t capacity, size_t* length) {
    constexpr const char* call = "zoramel_patch_set_write_text";
    if (length == nullptr) return fail_null(call, "length");
    PatchSet patches;
    if (const zoramel_status status = patch_set_of(call, set, &patches); status != ZORAMEL_OK)
        return status;
    return guarded(call, [&] {
        SlotNames names;
        if (slot_names != nullptr) {
            for (int slot = 0; slot < BANK_SLOTS; ++slot)
                if (slot_names[slot] != nullptr) names[slot] = slot_names[slot];
        }
        std::string text, error;
        if (!write_patch_text(patches, names, &text, &error))
            return fail(ZORAMEL_ERROR_FORMAT, std::string(call) + ": " + error);
        if (buffer != nullptr && capacity <= text.size()) {
            return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": a capacity of " +
                                                    std::to_string(capacity) + " for a text of " +
                                                    std::to_string(text.size()) + " bytes");
        }
        *length = text.size();
        if (buffer != nullptr) std::memcpy(buffer, text.c_str(), text.size() + 1);
        return ZORAMEL_OK;
    });
}

}  // extern "C"
