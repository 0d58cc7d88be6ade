// SPDX-License-Identifier: MIT
#include "data/demo.h"

#include <iterator>

#include "data/builtin_patch_sets.h"
#include "synth/slot_fill.h"

namespace {

using namespace demo_slot;

// Fictional groups, greeted as the steps complete; the markers padded so that the text starts in
// column 15.
const DemoStep STEPS[] = {
    {patch_set_kit, 0, "(....10) Greetings and hi's to:\n"},
    {patch_set_tone, 0, "(....20)      Quadrant Fusion, Nightfall Collective\n"},
    {patch_set_loop_fx, KIT_PHRASE, "(....30)      the Saffron Array, Kobold Sound Works\n"},
    {patch_set_phrase_1, 0,
     "(....40)      Mirrorwave, Lantern & Tide,\n"
     "              Oscillatrix and the Tin Choir\n"},
    {patch_set_loop_fx, PHRASE_1, "(....50)      Parsec Rangers, Velvet Division\n"},
    {patch_set_phrase_2, 0, "(....60)      Glasshouse Cartel, Byteforge\n"},
    {patch_set_loop_fx, PHRASE_2,
     "(....70)      Halcyon Loopers, Orbital Weavers,\n"
     "              Cinder Crew, Polychrome Tigers,\n"
     "              Dustmoth, the Mainframe Mystics\n"
     "              and the Ninth Harbour Demo Club\n"},
    {patch_set_phrase_3, 0, "(....80)      \n"},
    {patch_set_loop_fx, PHRASE_3,
     "(....100)     and everyone still coding at four in the morning!\n"},
};
static_assert(std::size(STEPS) == DEMO_STEPS);

// Song instrument -> bank slot. Instrument 2 deliberately has none: its sample stays silent.
constexpr int SLOT_OF_INSTRUMENT[] = {
    KIT_PHRASE, PHRASE_1, -1, PHRASE_2, PHRASE_3, KICK, SNARE, LEAD, CYMBALS, TOM, BASS,
};

}  // namespace

std::span<const DemoStep> demo_steps() { return STEPS; }

std::span<const int> demo_slot_table() { return SLOT_OF_INSTRUMENT; }

int demo_slot_for_instrument(int instrument_index) {
    if (instrument_index < 0 || instrument_index >= static_cast<int>(std::size(SLOT_OF_INSTRUMENT)))
        return -1;
    return SLOT_OF_INSTRUMENT[instrument_index];
}

void fill_demo_sample(void* context, uint8_t* destination, int32_t byte_count, int bits,
                      int instrument_index, int sample_index) {
    SlotFill fill{static_cast<const SampleBank*>(context), SLOT_OF_INSTRUMENT,
                  static_cast<int>(std::size(SLOT_OF_INSTRUMENT))};
    fill_sample_from_slots(&fill, destination, byte_count, bits, instrument_index, sample_index);
}

bool render_demo_bank(SampleBank& bank, EngineState& engine, int threads, StepDone step_done,
                      void* context) {
    RenderStep steps[DEMO_STEPS];
    for (int k = 0; k < DEMO_STEPS; ++k) {
        const int park = STEPS[k].park_in_slot;
        steps[k] = {STEPS[k].patch_set().view(), park != 0 ? PHRASE : 0, park};
    }
    return render_steps(steps, DEMO_STEPS, bank, engine, threads, step_done, context);
}

SlotNames demo_slot_names() {
    using namespace demo_slot;
    SlotNames names;
    names[KICK] = "kick";
    names[TICK] = "tick";
    names[SNARE] = "snare";
    names[TONE] = "tone";
    names[PHRASE] = "phrase";
    names[CYMBALS] = "cymbals";
    names[LEAD] = "lead";
    names[TOM] = "tom";
    names[BASS] = "bass";
    names[KIT_PHRASE] = "kit_phrase";
    names[PHRASE_1] = "phrase_1";
    names[PHRASE_2] = "phrase_2";
    names[PHRASE_3] = "phrase_3";
    return names;
}
