// SPDX-License-Identifier: MIT
// Banks: the synthesiser's sample slots, filled by the demo's built-in render or by a caller's
// patch set (checked first), and read back by the caller.
#include <string>

#include "data/demo.h"
#include "lib/errors.h"
#include "lib/handles.h"
#include "synth/patch_set_check.h"
#include "synth/render.h"

static_assert(ZORAMEL_BUILTIN_STEPS == DEMO_STEPS);

namespace {

struct ProgressRelay {
    zoramel_progress_fn progress;
    void* context;
};

bool report_step(int step, void* context) {
    const auto& relay = *static_cast<const ProgressRelay*>(context);
    return relay.progress == nullptr ||
           relay.progress(relay.context, step + 1, ZORAMEL_BUILTIN_STEPS) != 0;
}

SlotLengths lengths_of(const SampleBank& bank) {
    SlotLengths lengths{};
    for (int slot = 0; slot < BANK_SLOTS; ++slot) lengths[slot] = slot_length(bank, slot);
    return lengths;
}

}  // namespace

zoramel_status patch_set_of(const char* call, const zoramel_patch_set* set, PatchSet* out) {
    if (set == nullptr) return fail_null(call, "set");
    if (set->op_count > 0 && set->ops == nullptr) return fail_null(call, "set->ops");
    if (set->op_count > 0 && set->slots == nullptr) return fail_null(call, "set->slots");
    if (set->float_count > 0 && set->floats == nullptr) return fail_null(call, "set->floats");
    if (set->int_count > 0 && set->ints == nullptr) return fail_null(call, "set->ints");
    if (set->byte_count > 0 && set->bytes == nullptr) return fail_null(call, "set->bytes");
    *out = PatchSet{set->op_count,
                    set->ops,
                    set->slots,
                    {set->floats, set->float_count},
                    {set->ints, set->int_count},
                    {set->bytes, set->byte_count}};
    return ZORAMEL_OK;
}

extern "C" {

zoramel_status zoramel_bank_create(zoramel_bank** bank) {
    constexpr const char* call = "zoramel_bank_create";
    if (bank == nullptr) return fail_null(call, "bank");
    *bank = nullptr;
    return guarded(call, [&] {
        auto made = std::make_unique<zoramel_bank>();
        bank_setup(made->bank);
        *bank = made.release();
        return ZORAMEL_OK;
    });
}

void zoramel_bank_free(zoramel_bank* bank) { delete bank; }

zoramel_status zoramel_bank_render_builtin(zoramel_bank* bank, int threads,
                                           zoramel_progress_fn progress, void* context) {
    constexpr const char* call = "zoramel_bank_render_builtin";
    if (bank == nullptr) return fail_null(call, "bank");
    if (threads < 0) {
        return fail(ZORAMEL_ERROR_ARGUMENT,
                    std::string(call) + ": " + std::to_string(threads) + " threads");
    }
    return guarded(call, [&] {
        ProgressRelay relay{progress, context};
        if (!render_demo_bank(bank->bank, bank->engine, threads, report_step, &relay)) {
            return fail(ZORAMEL_ERROR_CANCELLED,
                        std::string(call) + ": stopped by its progress callback");
        }
        return ZORAMEL_OK;
    });
}

namespace {

// Relays the render core's count of ops done to the caller's progress callback.
struct OpProgress {
    zoramel_progress_fn progress;
    void* context;
    int ops;
};

bool report_op(int ops_done, void* context) {
    const auto& relay = *static_cast<const OpProgress*>(context);
    return relay.progress == nullptr || relay.progress(relay.context, ops_done, relay.ops) != 0;
}

zoramel_status render_set(const char* call, zoramel_bank* bank, const zoramel_patch_set* set,
                          zoramel_progress_fn progress, void* context) {
    if (bank == nullptr) return fail_null(call, "bank");
    PatchSet patches;
    if (const zoramel_status status = patch_set_of(call, set, &patches); status != ZORAMEL_OK)
        return status;
    return guarded(call, [&] {
        std::string error;
        if (!check_patch_set(patches, lengths_of(bank->bank), &error)) {
            return fail(ZORAMEL_ERROR_FORMAT, std::string(call) + ": " + error);
        }
        OpProgress relay{progress, context, set->op_count};
        if (!render_patch_set(patches, bank->bank, bank->engine, report_op, &relay)) {
            return fail(ZORAMEL_ERROR_CANCELLED,
                        std::string(call) + ": stopped by its progress callback");
        }
        return ZORAMEL_OK;
    });
}

}  // namespace

zoramel_status zoramel_bank_render_patch_set(zoramel_bank* bank, const zoramel_patch_set* set) {
    return render_set("zoramel_bank_render_patch_set", bank, set, nullptr, nullptr);
}

zoramel_status zoramel_bank_render_patch_set_with_progress(zoramel_bank* bank,
                                                           const zoramel_patch_set* set,
                                                           zoramel_progress_fn progress,
                                                           void* context) {
    return render_set("zoramel_bank_render_patch_set_with_progress", bank, set, progress, context);
}

zoramel_status zoramel_patch_set_check(const zoramel_bank* bank, const zoramel_patch_set* set) {
    constexpr const char* call = "zoramel_patch_set_check";
    PatchSet patches;
    if (const zoramel_status status = patch_set_of(call, set, &patches); status != ZORAMEL_OK)
        return status;
    return guarded(call, [&] {
        std::string error;
        const SlotLengths lengths = bank ? lengths_of(bank->bank) : SlotLengths{};
        if (!check_patch_set(patches, lengths, &error))
            return fail(ZORAMEL_ERROR_FORMAT, std::string(call) + ": " + error);
        return ZORAMEL_OK;
    });
}

zoramel_status zoramel_bank_render_patch_text(zoramel_bank* bank, const zoramel_patch_text* patches,
                                              zoramel_progress_fn progress, void* context) {
    constexpr const char* call = "zoramel_bank_render_patch_text";
    if (patches == nullptr) return fail_null(call, "patches");
    zoramel_patch_set set;
    zoramel_patch_text_get_set(patches, &set);
    return render_set(call, bank, &set, progress, context);
}

zoramel_status zoramel_bank_get_slot(const zoramel_bank* bank, int slot, const double** samples,
                                     size_t* length) {
    constexpr const char* call = "zoramel_bank_get_slot";
    if (bank == nullptr) return fail_null(call, "bank");
    if (samples == nullptr) return fail_null(call, "samples");
    if (length == nullptr) return fail_null(call, "length");
    if (slot < 0 || slot >= BANK_SLOTS) {
        return fail(ZORAMEL_ERROR_ARGUMENT, std::string(call) + ": slot " + std::to_string(slot) +
                                                " (must be 0.." + std::to_string(BANK_SLOTS - 1) +
                                                ")");
    }
    const std::vector<double>& samples_of_slot = bank->bank.slots[slot];
    *samples = samples_of_slot.empty() ? nullptr : samples_of_slot.data();
    *length = samples_of_slot.size();
    return ZORAMEL_OK;
}

}  // extern "C"
