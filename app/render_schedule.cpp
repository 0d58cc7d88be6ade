#include "app/render_schedule.h"

#include <sched.h>

#include <algorithm>
#include <iterator>

#include "app/console.h"
#include "data/builtin_patch_sets.h"
#include "synth/engine_state.h"
#include "synth/render.h"
#include "synth/render_graph.h"
#include "synth/sample_bank.h"

namespace {

// The work slot of the phrase pipeline: every phrase set leaves its sequence here and the loop
// effects process it in place.
constexpr int PHRASE_WORK_SLOT = 7;

struct ScheduleStep {
    const PatchSetData& (*patch_set)();
    const char* progress;  // printed after the call; markers padded so the text starts in column 15
    int park_in_slot;      // 0: no move after this step
};

// Fictional groups, greeted while the samples render.
// clang-format off
const ScheduleStep SCHEDULE[] = {
    {patch_set_kit, "(....10) Greetings and hi's to:\n", 0},
    {patch_set_tone, "(....20)      Quadrant Fusion, Nightfall Collective\n", 0},
    {patch_set_loop_fx, "(....30)      the Saffron Array, Kobold Sound Works\n", 15},
    {patch_set_phrase_1,
     "(....40)      Mirrorwave, Lantern & Tide,\n"
     "              Oscillatrix and the Tin Choir\n", 0},
    {patch_set_loop_fx, "(....50)      Parsec Rangers, Velvet Division\n", 16},
    {patch_set_phrase_2, "(....60)      Glasshouse Cartel, Byteforge\n", 0},
    {patch_set_loop_fx,
     "(....70)      Halcyon Loopers, Orbital Weavers,\n"
     "              Cinder Crew, Polychrome Tigers,\n"
     "              Dustmoth, the Mainframe Mystics\n"
     "              and the Ninth Harbour Demo Club\n", 17},
    {patch_set_phrase_3, "(....80)      \n", 0},
    {patch_set_loop_fx, "(....100)     and everyone still coding at four in the morning!\n", 18},
};
// clang-format on

int available_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Called in step order as the parallel render completes the steps; false stops it.
bool step_done(int step, void* context) {
    if (*static_cast<bool*>(context)) console_print("%s", SCHEDULE[step].progress);
    return console_interrupt_signal() == 0;
}

}  // namespace

bool render_schedule(SampleBank& bank, EngineState& engine, bool print_progress, int threads) {
    if (threads <= 0) threads = available_cpus();
    if (threads > 1) {
        if (console_interrupt_signal() != 0) return false;
        RenderStep steps[std::size(SCHEDULE)];
        for (size_t k = 0; k < std::size(SCHEDULE); ++k) {
            const int park = SCHEDULE[k].park_in_slot;
            steps[k] = {SCHEDULE[k].patch_set().view(), park != 0 ? PHRASE_WORK_SLOT : 0, park};
        }
        if (render_steps_in_parallel(steps, static_cast<int>(std::size(steps)), bank, engine,
                                     threads, step_done, &print_progress))
            return console_interrupt_signal() == 0;
    }
    for (const ScheduleStep& step : SCHEDULE) {
        if (console_interrupt_signal() != 0) return false;
        render_patch_set(step.patch_set().view(), bank, engine);
        if (print_progress) console_print("%s", step.progress);
        if (step.park_in_slot != 0) move_slot(bank, PHRASE_WORK_SLOT, step.park_in_slot);
    }
    return true;
}
