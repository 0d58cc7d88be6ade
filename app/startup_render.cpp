// SPDX-License-Identifier: MIT
#include "app/startup_render.h"

#include "app/console.h"
#include "data/demo.h"

namespace {

// Called in step order as the render completes the steps; false stops it.
bool step_done(int step, void* context) {
    if (*static_cast<bool*>(context)) console_print("%s", demo_steps()[step].greeting);
    return console_interrupt_signal() == 0;
}

}  // namespace

bool startup_render(SampleBank& bank, EngineState& engine, bool greet, int threads) {
    if (console_interrupt_signal() != 0) return false;
    return render_demo_bank(bank, engine, threads, step_done, &greet);
}
