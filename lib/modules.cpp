// SPDX-License-Identifier: MIT
// Modules: loading from a file or from memory (with the module's own samples or the bank's), what
// a module holds, and its release with the last of its players.
#include <cstdint>
#include <cstring>

#include "lib/errors.h"
#include "lib/handles.h"
#include "lib/sized.h"
#include "song/file_stream.h"
#include "song/xm_loader.h"
#include "synth/slot_fill.h"

namespace {

constexpr const char* MEMORY_MODULE_NAME = "module in memory";
constexpr const char* STREAM_MODULE_NAME = "module in a stream";

// The caller's stream (zoramel_stream) as a song stream: positions kept within 0..INT32_MAX,
// and the first failing call remembered, so that the load can say the stream failed rather than
// that the module is broken.
struct CallerStream {
    const zoramel_stream* stream = nullptr;
    const char* failure = nullptr;  // the first call that failed, or null
    void failed(const char* call) {
        if (failure == nullptr) failure = call;
    }
};

int32_t caller_read(void* context, uint8_t* destination, int32_t count) {
    auto& caller = *static_cast<CallerStream*>(context);
    if (count <= 0) return 0;
    const int32_t got = caller.stream->read(caller.stream->context, destination, count);
    if (got < 0) {
        caller.failed("read");
        return 0;
    }
    return got > count ? count : got;
}

int64_t caller_tell_raw(CallerStream& caller) {
    const int64_t position = caller.stream->tell(caller.stream->context);
    if (position < 0) caller.failed("tell");
    return position;
}

void caller_seek(void* context, int32_t offset, int mode) {
    auto& caller = *static_cast<CallerStream*>(context);
    int whence = 0;
    int64_t target = offset;
    if (mode == SEEK_FROM_END) {
        whence = 2;
    } else if (mode == SEEK_FROM_CURRENT) {
        target += caller_tell_raw(caller);  // the loader never asks for this; kept for the rule
    }
    if (target < 0) target = 0;
    if (caller.stream->seek(caller.stream->context, target, whence) != 0) caller.failed("seek");
}

int32_t caller_tell(void* context) {
    auto& caller = *static_cast<CallerStream*>(context);
    const int64_t position = caller_tell_raw(caller);
    if (position > INT32_MAX) caller.failed("size");
    return position < 0 ? 0 : static_cast<int32_t>(position > INT32_MAX ? INT32_MAX : position);
}

// Where a load reads from: a file's path, bytes in memory, or the caller's stream.
struct ModuleSource {
    const char* path = nullptr;
    const void* data = nullptr;
    size_t size = 0;
    const zoramel_stream* stream = nullptr;
    const char* name = nullptr;  // for messages about bytes in memory or a stream
};

zoramel_status load_module(const char* call, const ModuleSource& source, SampleFill fill,
                           zoramel_module** module) {
    *module = nullptr;
    if (source.path == nullptr && source.stream == nullptr && source.data == nullptr &&
        source.size > 0) {
        return fail_null(call, "data");
    }
    const char* name = source.name != nullptr     ? source.name
                       : source.stream != nullptr ? STREAM_MODULE_NAME
                                                  : MEMORY_MODULE_NAME;
    if (source.path == nullptr && source.stream == nullptr &&
        source.size > static_cast<size_t>(INT32_MAX)) {
        return fail(ZORAMEL_ERROR_FORMAT,
                    std::string(name) + ": larger than the 2 GiB a module may be");
    }
    std::string error;
    std::unique_ptr<Song> song;
    bool could_not_open = false;
    if (source.path != nullptr) {
        song = load_song_file(source.path, fill, &error, &could_not_open);
    } else if (source.stream != nullptr) {
        CallerStream caller{source.stream};
        const SongStream stream{caller_read, caller_seek, caller_tell, &caller};
        song = load_song(stream, fill, name, &error);
        if (caller.failure != nullptr) {
            const std::string what =
                std::string(caller.failure) == "size"
                    ? "the stream is 2 GiB or more"
                    : std::string("the stream's ") + caller.failure + " failed";
            return fail(
                std::string(caller.failure) == "size" ? ZORAMEL_ERROR_FORMAT : ZORAMEL_ERROR_FILE,
                std::string(name) + ": " + what);
        }
    } else {
        static const uint8_t no_bytes = 0;
        const auto* bytes =
            source.data != nullptr ? static_cast<const uint8_t*>(source.data) : &no_bytes;
        song = load_song_memory(bytes, static_cast<int32_t>(source.size), fill, name, &error);
    }
    if (!song) return fail(could_not_open ? ZORAMEL_ERROR_FILE : ZORAMEL_ERROR_FORMAT, error);
    *module = module_from_song(std::move(song));
    if (*module == nullptr) {
        return fail(ZORAMEL_ERROR_MEMORY, std::string(call) + ": out of memory");
    }
    return ZORAMEL_OK;
}

// Copies a NUL-terminated text into a field of `size` bytes, cut and terminated.
void copy_text(char* field, size_t size, const char* text) {
    const size_t length = strnlen(text, size - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// Instrument `instrument` of the song, or null (with the call's message kept) when there is none.
const Instrument* instrument_of(const char* call, const Song& song, int instrument) {
    if (instrument >= 0 && instrument < static_cast<int>(song.instruments.size())) {
        return &song.instruments[static_cast<size_t>(instrument)];
    }
    fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": instrument " + std::to_string(instrument) +
                                     " of " + std::to_string(song.instruments.size()));
    return nullptr;
}

int loop_of(const Sample& sample) {
    if (sample.loop_mode == LOOP_FORWARD) return ZORAMEL_LOOP_FORWARD;
    if (sample.loop_mode == LOOP_PINGPONG) return ZORAMEL_LOOP_PINGPONG;
    return ZORAMEL_LOOP_NONE;
}

}  // namespace

zoramel_module* module_from_song(std::unique_ptr<const Song> song) noexcept {
    auto* module = new (std::nothrow) zoramel_module;
    if (module != nullptr) {
        module->song = song.get();
        module->owned = std::move(song);
    }
    return module;
}

zoramel_module* module_borrowing(const Song& song) noexcept {
    auto* module = new (std::nothrow) zoramel_module;
    if (module != nullptr) module->song = &song;
    return module;
}

void hold_module(const zoramel_module& module) {
    module.references.fetch_add(1, std::memory_order_relaxed);
}

void release_module(const zoramel_module* module) {
    if (module == nullptr) return;
    // The last holder sees every other holder's use of the module before it deletes it.
    if (module->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete module;
}

extern "C" {

zoramel_status zoramel_module_load_file(const char* path, zoramel_module** module) {
    constexpr const char* call = "zoramel_module_load_file";
    if (module == nullptr) return fail_null(call, "module");
    *module = nullptr;
    if (path == nullptr) return fail_null(call, "path");
    return guarded(call, [&] {
        ModuleSource source;
        source.path = path;
        return load_module(call, source, SampleFill{}, module);
    });
}

zoramel_status zoramel_module_load_memory(const void* data, size_t size, const char* name,
                                          zoramel_module** module) {
    constexpr const char* call = "zoramel_module_load_memory";
    if (module == nullptr) return fail_null(call, "module");
    *module = nullptr;
    return guarded(call, [&] {
        ModuleSource source;
        source.data = data;
        source.size = size;
        source.name = name;
        return load_module(call, source, SampleFill{}, module);
    });
}

zoramel_status zoramel_module_load_callbacks(const zoramel_stream* stream, const char* name,
                                             zoramel_module** module) {
    constexpr const char* call = "zoramel_module_load_callbacks";
    if (module == nullptr) return fail_null(call, "module");
    *module = nullptr;
    const zoramel_status sized = check_size(call, "stream", stream, sizeof(zoramel_stream));
    if (sized != ZORAMEL_OK) return sized;
    if (stream->read == nullptr) return fail_null(call, "stream->read");
    if (stream->seek == nullptr) return fail_null(call, "stream->seek");
    if (stream->tell == nullptr) return fail_null(call, "stream->tell");
    return guarded(call, [&] {
        ModuleSource source;
        source.stream = stream;
        source.name = name;
        return load_module(call, source, SampleFill{}, module);
    });
}

zoramel_status zoramel_module_load_memory_with_bank(const void* data, size_t size, const char* name,
                                                    const zoramel_bank* bank,
                                                    const int* slot_of_instrument, int instruments,
                                                    zoramel_module** module) {
    constexpr const char* call = "zoramel_module_load_memory_with_bank";
    if (module == nullptr) return fail_null(call, "module");
    *module = nullptr;
    if (bank == nullptr) return fail_null(call, "bank");
    if (instruments < 0) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": " + std::to_string(instruments) + " instruments");
    }
    if (instruments > 0 && slot_of_instrument == nullptr) {
        return fail_null(call, "slot_of_instrument");
    }
    for (int i = 0; i < instruments; ++i) {
        const int slot = slot_of_instrument[i];
        if (slot >= 0 && (slot == SCRATCH_SLOT || slot >= BANK_SLOTS)) {
            return fail(ZORAMEL_ERROR_ARGUMENT,
                        std::string(call) + ": instrument " + std::to_string(i) + " names slot " +
                            std::to_string(slot) + " (must be negative or 1..19)");
        }
    }
    return guarded(call, [&] {
        SlotFill slots{&bank->bank, slot_of_instrument, instruments};
        ModuleSource source;
        source.data = data;
        source.size = size;
        source.name = name;
        return load_module(call, source, SampleFill{fill_sample_from_slots, &slots}, module);
    });
}

zoramel_status zoramel_module_load_memory_with_patch_text(const void* data, size_t size,
                                                          const char* name,
                                                          const zoramel_bank* bank,
                                                          const zoramel_patch_text* patches,
                                                          zoramel_module** module) {
    constexpr const char* call = "zoramel_module_load_memory_with_patch_text";
    if (module == nullptr) return fail_null(call, "module");
    *module = nullptr;
    if (bank == nullptr) return fail_null(call, "bank");
    if (patches == nullptr) return fail_null(call, "patches");
    return guarded(call, [&] {
        // The reader gives only entries of slots 1..19.
        SlotFill slots{&bank->bank, nullptr, 0, patches->text.instruments};
        ModuleSource source;
        source.data = data;
        source.size = size;
        source.name = name;
        return load_module(call, source, SampleFill{fill_sample_from_slots, &slots}, module);
    });
}

void zoramel_module_free(zoramel_module* module) { release_module(module); }

zoramel_status zoramel_module_get_info(const zoramel_module* module, zoramel_module_info* info) {
    constexpr const char* call = "zoramel_module_get_info";
    if (module == nullptr) return fail_null(call, "module");
    if (info == nullptr) return fail_null(call, "info");
    const Song& song = module_song(*module);
    zoramel_module_info out{};
    copy_text(out.title, sizeof out.title, song.name);
    copy_text(out.tracker, sizeof out.tracker, song.tracker);
    out.channels = song.channel_count;
    out.orders = song.song_length;
    out.restart_order = song.restart_position;
    std::memcpy(out.order_list, song.orders, sizeof out.order_list);
    out.patterns = song.pattern_count;
    out.instruments = song.instrument_count;
    out.linear_frequencies = (song.flags & SONG_FLAG_LINEAR) != 0 ? 1 : 0;
    out.speed = song.default_speed;
    out.bpm = song.default_bpm;
    *info = out;
    return ZORAMEL_OK;
}

zoramel_status zoramel_module_get_instrument(const zoramel_module* module, int instrument,
                                             zoramel_instrument_info* info) {
    constexpr const char* call = "zoramel_module_get_instrument";
    if (module == nullptr) return fail_null(call, "module");
    if (info == nullptr) return fail_null(call, "info");
    const Instrument* source = instrument_of(call, module_song(*module), instrument);
    if (source == nullptr) return ZORAMEL_ERROR_ARGUMENT;
    zoramel_instrument_info out{};
    copy_text(out.name, sizeof out.name, source->name);
    out.samples = source->sample_count;
    *info = out;
    return ZORAMEL_OK;
}

zoramel_status zoramel_module_get_sample(const zoramel_module* module, int instrument, int sample,
                                         zoramel_sample_info* info) {
    constexpr const char* call = "zoramel_module_get_sample";
    if (module == nullptr) return fail_null(call, "module");
    if (info == nullptr) return fail_null(call, "info");
    const Instrument* owner = instrument_of(call, module_song(*module), instrument);
    if (owner == nullptr) return ZORAMEL_ERROR_ARGUMENT;
    if (sample < 0 || sample >= owner->sample_count || !owner->samples[sample]) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": sample " +
                                                std::to_string(sample) + " of " +
                                                std::to_string(owner->sample_count) +
                                                " of instrument " + std::to_string(instrument));
    }
    const Sample& source = *owner->samples[sample];
    zoramel_sample_info out{};
    copy_text(out.name, sizeof out.name, source.name);
    out.frames = source.length;
    out.bits = source.file_bits;
    out.loop = loop_of(source);
    out.loop_start = source.loop_start;
    out.loop_length = source.loop_length;
    out.volume = source.volume;
    out.finetune = source.finetune;
    out.relative_note = source.relative_note;
    out.panning = source.panning;
    *info = out;
    return ZORAMEL_OK;
}

}  // extern "C"
