#include "app/render_schedule.h"

#include <iterator>

#include "app/console.h"
#include "lib/builtin_bank.h"

namespace {

// Fictional groups, greeted after each step of the start-up render (lib/builtin_bank.h); markers
// padded so the text starts in column 15.
const char* const GREETINGS[] = {
    "(....10) Greetings and hi's to:\n",
    "(....20)      Quadrant Fusion, Nightfall Collective\n",
    "(....30)      the Saffron Array, Kobold Sound Works\n",
    "(....40)      Mirrorwave, Lantern & Tide,\n"
    "              Oscillatrix and the Tin Choir\n",
    "(....50)      Parsec Rangers, Velvet Division\n",
    "(....60)      Glasshouse Cartel, Byteforge\n",
    "(....70)      Halcyon Loopers, Orbital Weavers,\n"
    "              Cinder Crew, Polychrome Tigers,\n"
    "              Dustmoth, the Mainframe Mystics\n"
    "              and the Ninth Harbour Demo Club\n",
    "(....80)      \n",
    "(....100)     and everyone still coding at four in the morning!\n",
};
static_assert(std::size(GREETINGS) == BUILTIN_STEPS);

// Called in step order as the render completes the steps; false stops it.
bool step_done(int step, void* context) {
    if (*static_cast<bool*>(context)) console_print("%s", GREETINGS[step]);
    return console_interrupt_signal() == 0;
}

}  // namespace

bool render_schedule(SampleBank& bank, EngineState& engine, bool print_progress, int threads) {
    if (console_interrupt_signal() != 0) return false;
    return render_builtin_bank(bank, engine, threads, step_done, &print_progress);
}
