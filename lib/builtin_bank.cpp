#include "lib/builtin_bank.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "data/builtin_patch_sets.h"
#include "lib/cpu_count.h"
#include "synth/engine_state.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

const BuiltinStep SCHEDULE[] = {
    {patch_set_kit, 0},      {patch_set_tone, 0},     {patch_set_loop_fx, 15},
    {patch_set_phrase_1, 0}, {patch_set_loop_fx, 16}, {patch_set_phrase_2, 0},
    {patch_set_loop_fx, 17}, {patch_set_phrase_3, 0}, {patch_set_loop_fx, 18},
};
static_assert(std::size(SCHEDULE) == BUILTIN_STEPS);

}  // namespace

std::span<const BuiltinStep> builtin_steps() { return SCHEDULE; }

bool render_builtin_bank(SampleBank& bank, EngineState& engine, int threads, StepDone step_done,
                         void* context) {
    if (threads <= 0) threads = available_cpus();
    if (threads > 1) {
        RenderStep steps[std::size(SCHEDULE)];
        for (size_t k = 0; k < std::size(SCHEDULE); ++k) {
            const int park = SCHEDULE[k].park_in_slot;
            steps[k] = {SCHEDULE[k].patch_set().view(), park != 0 ? PHRASE_WORK_SLOT : 0, park};
        }
        bool stopped = false;
        struct Relay {
            StepDone step_done;
            void* context;
            bool* stopped;
        } relay{step_done, context, &stopped};
        const StepDone relay_step = [](int step, void* relay_context) {
            const Relay& r = *static_cast<const Relay*>(relay_context);
            if (r.step_done == nullptr || r.step_done(step, r.context)) return true;
            *r.stopped = true;
            return false;
        };
        if (render_steps_in_parallel(steps, static_cast<int>(std::size(steps)), bank, engine,
                                     threads, relay_step, &relay))
            return !stopped;
    }
    for (size_t k = 0; k < std::size(SCHEDULE); ++k) {
        const BuiltinStep& step = SCHEDULE[k];
        render_patch_set(step.patch_set().view(), bank, engine);
        if (step.park_in_slot != 0) move_slot(bank, PHRASE_WORK_SLOT, step.park_in_slot);
        if (step_done != nullptr && !step_done(static_cast<int>(k), context)) return false;
    }
    return true;
}
