// SPDX-License-Identifier: MIT
// The built-in sounds. Every number here is a sound-design choice; the op codes, target slots and
// the number of values each op takes are fixed by the patch-set format.
//
// Slots (data/demo_slots.h): 1 kick, 2 noise tick, 4 snare, 6 shaped tone (played at pitch by the
// sequences), 7 phrase work slot, 8 cymbals (a closed hat, and a crash from 3072 samples), 9 lead
// tone, 11 tom, 14 bass tone.
// Sequence notes: 48 plays a slot at its own speed; slot 6 sounds C2 there, so a note sounds two
// octaves below its name (C-6 is C4) and the highest, 87, is D#5. The phrases are written in
// C major / A minor like the song and keep above 100 Hz, where the bass and the kick play.
#include "data/builtin_patch_sets.h"

#include "data/demo_slots.h"
#include "data/patch_set_builder.h"

namespace {

using namespace demo_slot;

const Table IDENTITY_2 = {{0, 0}, {1, 1}};
const Table IDENTITY_4 = {{0, 0}, {0.33f, 0.33f}, {0.66f, 0.66f}, {1, 1}};

PatchSetData build_kit() {
    PatchSetBuilder b;
    // clang-format off
    // --- Kick: a sine that drops from 180 Hz to 65 Hz in 20 ms and then glides slowly towards
    // 48 Hz (its pitch and level follow one envelope), over a short noise click; slightly
    // saturated, a touch of room, and gated at the end of its body (the last op of the set).
    b.noise_tone(KICK, {.duration = 0.5f, .frequency = 180, .tone_decay = 0.02f,
                        .tone_fall = 0.68f, .tone_sustain = 0.4f, .filter_attack = 0,
                        .filter_fall_root = 0.00001f, .lowpass_knob = 0.85f,
                        .highpass_knob = 0.55f, .lowpass_env_amount = 0,
                        .highpass_env_amount = 0, .resonance = 0, .noise_level = 0.6f,
                        .sine_level = 1.5f, .sine_multiplier = 1, .noise_multiplier = 1,
                        .sine_routing = 0, .filter_order = 1});
    b.curve_resonator(KICK, {.damping_knob = 0, .stiffness_knob = 0,
                             .force_curve = IDENTITY_2, .damping_curve = {{0, 0}, {1, 0}},
                             .input_curve = {{0, 0}, {0.6f, 0.64f}, {0.9f, 0.93f}, {1, 0.97f}}});
    b.ring_reverb(KICK, {.shape_a = 0.5f, .shape_b = 0.9f, .shape_c = 0.3f, .feedback = 0.5f,
                         .size = 700, .wet = 0.04f, .sign_mode = 0});
    b.band_compressor(KICK, {.envelope_scale = 1, .release_knob = 0.95f, .upper_knob = 1,
                             .lower_knob = 0, .gain = 1,
                             .level_curve = {{0, 0}, {0.5f, 0.5f}, {0.75f, 0.75f},
                                             {0.9f, 0.9f}, {1, 1}}});
    b.ensemble(KICK, {.depth_ms = 0.2f, .spacing_ms = 0.8f, .level_wander = 0.1f,
                      .wander_range = 0.5f, .feedback = 0, .wet = 0.03f, .voices = 6});
    // Pre-delay feedback exp(-6 P4 / (P3 / 2 + P7)) = e^-6: the cascade of combs alone makes the
    // room; a stronger pre-delay loop would ring up through the cascade's gain.
    b.comb_reverb(KICK, {.size_a_ms = 29, .size_b_ms = 35, .size_c_ms = 41, .decay_ms = 250,
                         .predelay_ms = 10, .high_cut = 0.7f, .low_cut = 0.3f,
                         .predelay_feedback_ms = 10 - 125, .wet = 0.03f});
    // --- Tick: a short burst of bright noise.
    b.noise_tone(TICK, {.duration = 0.12f, .frequency = 0, .tone_decay = 0.01f,
                        .tone_fall = 0.5f, .tone_sustain = 0, .filter_attack = 0.001f,
                        .filter_fall_root = 0.02f, .lowpass_knob = 0.95f,
                        .highpass_knob = 0.85f, .lowpass_env_amount = 0,
                        .highpass_env_amount = 0, .resonance = 0.2f, .noise_level = 0.6f,
                        .sine_level = 0, .sine_multiplier = 0, .noise_multiplier = 1,
                        .sine_routing = 0, .filter_order = 1});
    // --- Tone (slot 6): C2 with its phase bent towards the sixth power and its peaks rounded,
    // close to a sawtooth (H2 -3 dB, H3 -7 dB): ten seconds long, so that notes three octaves
    // up still last over a second; the sequences shape it with their volume glides.
    b.shaped_sine(OP_SHAPED_SINE_2, TONE, {.duration = 10.0f, .skew = 0.88f, .shape = 0.6f,
                                           .level = 0.5f, .note = 24});
    // --- Kit phrase (slot 7 -> 15 after the loop effects): 16 eighths of chord stabs, C | Am
    // with G on the last one, under a moving top line and a tick on every eighth (the lower
    // ones, at half speed, on the beats). The low C2 of the first row fades at once.
    b.sequence(PHRASE, 5, 12, 108, {
        // ch0 low        ch1 chord      ch2 chord      ch3 top line   ch4 tick
        "C-4 6 ..  | C-5 6 12  | --- . ..  | C-6 6 56  | C-3 2 45",
        "--- . 1   | E-6 6 44  | G-6 6 44  | --- . 22  | C-4 2 20",
        "--- . ..  | --- . 12  | --- . 12  | D-7 6 40  | C-4 2 32",
        "--- . ..  | E-6 6 46  | G-6 6 46  | C-7 6 48  | C-3 2 45",
        "--- . ..  | --- . 12  | --- . 12  | --- . 20  | C-4 2 20",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 40  | C-4 2 32",
        "--- . ..  | E-6 6 46  | G-6 6 46  | C-7 6 48  | C-3 2 45",
        "--- . ..  | --- . 10  | --- . 10  | D-7 6 38  | C-4 2 26",
        "A-5 6 34  | C-6 6 44  | E-6 6 44  | A-6 6 50  | C-3 2 45",
        "--- . 12  | --- . 12  | --- . 12  | --- . 22  | C-4 2 20",
        "--- . ..  | --- . ..  | --- . ..  | C-7 6 40  | C-4 2 32",
        "A-5 6 30  | C-6 6 46  | E-6 6 46  | A-6 6 48  | C-3 2 45",
        "--- . 10  | --- . 12  | --- . 12  | --- . 20  | C-4 2 20",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 40  | C-4 2 32",
        "G-5 6 30  | B-5 6 40  | D-6 6 40  | G-6 6 44  | C-3 2 40",
        "--- . 1   | --- . 1   | --- . 1   | --- . 1   | --- . 1 ",
    });
    // --- Lead (slot 9): one held C4 on the tone with its octave above, a little ring and
    // saturation; steady from 0.3 s to 1.25 s (the octave lasts that long), where the song loops
    // it over whole periods of C4; then it fades.
    b.sequence(LEAD, 2, 6, 120, {
        "C-6 6 56  | C-7 6 12",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . 1   | --- . 1 ",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
    });
    b.ring_reverb(LEAD, {.shape_a = 0.6f, .shape_b = 0.93f, .shape_c = 0.4f, .feedback = 0.4f,
                         .size = 400, .wet = 0.15f, .sign_mode = 1});
    b.band_compressor(LEAD, {.envelope_scale = 1, .release_knob = 0.8f, .upper_knob = 1,
                             .lower_knob = 0, .gain = 2.2f,
                             .level_curve = {{0, 0}, {0.2f, 0.2f}, {0.4f, 0.4f},
                                             {0.55f, 0.55f}, {0.7f, 0.7f}, {0.8f, 0.8f},
                                             {0.9f, 0.9f}, {1, 1}}});
    b.band_shaper(LEAD, {.upper_knob = 0.85f, .lower_knob = 0.45f, .gain = 1,
                         .transfer_curve = {{0, 0}, {0.2f, 0.24f}, {0.4f, 0.46f},
                                            {0.6f, 0.66f}, {0.8f, 0.84f}, {1, 0.95f}}});
    b.equalizer(LEAD, {{200, 200, 200, 204, 206, 194, 176, 140, 100, 80}});
    // --- Snare: a tone gliding from 230 Hz to 175 Hz over 120 ms and then dying away, through
    // a highpass low enough to keep it, under a burst of bright noise that falls by about 20 dB
    // in 150 ms.
    b.noise_tone(SNARE, {.duration = 0.5f, .frequency = 230, .tone_decay = 0.12f,
                         .tone_fall = 0.004f, .tone_sustain = 0.76f, .filter_attack = 0.0005f,
                         .filter_fall_root = 0.17f, .lowpass_knob = 0.95f,
                         .highpass_knob = 0.12f, .lowpass_env_amount = 0,
                         .highpass_env_amount = 0, .resonance = 0.1f, .noise_level = 1.3f,
                         .sine_level = 0.4f, .sine_multiplier = 1, .noise_multiplier = 1,
                         .sine_routing = 1, .filter_order = 1});
    b.curve_resonator(SNARE, {.damping_knob = 0, .stiffness_knob = 0,
                              .force_curve = IDENTITY_2, .damping_curve = {{0, 0}, {1, 0}},
                              .input_curve = IDENTITY_4});
    b.ring_reverb(SNARE, {.shape_a = 0.5f, .shape_b = 0.9f, .shape_c = 0.3f, .feedback = 0.5f,
                          .size = 1200, .wet = 0.2f, .sign_mode = 1});
    b.band_compressor(SNARE, {.envelope_scale = 1, .release_knob = 0.6f, .upper_knob = 0.9f,
                              .lower_knob = 0.3f, .gain = 1,
                              .level_curve = {{0, 0}, {0.5f, 0.55f}, {0.8f, 0.8f}, {1, 0.9f}}});
    b.comb_reverb(SNARE, {.size_a_ms = 31, .size_b_ms = 37, .size_c_ms = 43, .decay_ms = 400,
                          .predelay_ms = 15, .high_cut = 0.8f, .low_cut = 0.4f,
                          .predelay_feedback_ms = 15 - 200, .wet = 0.12f});
    // --- Cymbals (slot 8): a closed hat from the start, 60 ms long, and from 70 ms a crash
    // (the song reaches it with sample offset 0C, 3072 samples, and cuts the hat's notes before
    // it), decaying by about 20 dB a second to silence at 2.5 s. Bright noise under a highpass
    // at about 7 kHz for the hat and 3 kHz for the crash; the first gain envelope draws the
    // crash's decay in straight pieces, the second fades the hat in and out and the crash in.
    b.shaped_noise(CYMBALS, {.duration = 2.5f, .skew = 0.5f, .shape = 0.4f, .level = 0.9f,
                             .note = 48});
    b.swept_filter(CYMBALS, {.highpass = 1,
                             .cutoff = {{0, 0.76f}, {0.026f, 0.58f}, {1, 0.66f}},
                             .resonance = {{0, 0.3f}, {1, 0.45f}}});
    b.gain_envelope(CYMBALS, {.decades = 1,
                              .shape = {{0, 1}, {0.028f, 1}, {0.1f, 0.75f}, {0.25f, 0.45f},
                                        {0.45f, 0.2f}, {0.65f, 0.08f}, {0.85f, 0.025f},
                                        {0.97f, 0.004f}, {1, 0}}});
    b.ensemble(CYMBALS, {.depth_ms = 1, .spacing_ms = 2, .level_wander = 0.3f,
                         .wander_range = 0.6f, .feedback = 0.3f, .wet = 0.45f, .voices = 6});
    b.gain_envelope(CYMBALS, {.decades = 1,
                              .shape = {{0, 0}, {0.0004f, 1}, {0.025f, 0}, {0.028f, 0},
                                        {0.032f, 1}, {1, 1}}});
    b.ring_reverb(CYMBALS, {.shape_a = 0.6f, .shape_b = 0.92f, .shape_c = 0.4f,
                            .feedback = 0.5f, .size = 600, .wet = 0.15f, .sign_mode = 1});
    b.equalizer(CYMBALS, {{0, 0, 20, 60, 120, 170, 195, 205, 205, 195}});
    b.band_compressor(CYMBALS, {.envelope_scale = 1, .release_knob = 0.5f, .upper_knob = 1,
                                .lower_knob = 0.3f, .gain = 2.2f,
                                .level_curve = {{0, 0}, {0.5f, 0.55f}, {0.8f, 0.8f},
                                                {1, 0.9f}}});
    b.gain_envelope(SNARE, {.decades = 1.2f, .shape = {{0, 1}, {1, 0}}});
    // --- Tom (slot 11): the snare through a resonant lowpass whose peak falls from about
    // 180 Hz to 50 Hz across the sample, so that the noise rings as a pitched drum.
    b.copy(TOM, SNARE);
    b.swept_filter(TOM, {.highpass = 0, .cutoff = {{0, 0.3f}, {1, 0.22f}},
                         .resonance = {{0, 0.85f}, {1, 0.7f}}});
    // --- Final kick dynamics: a gate. Below an envelope of about -5 dB the level curve falls
    // steeply (to -51 dB at -8 dB), so the body, which glides only slowly downwards, stops after
    // about 200 ms, once it has sunk that far.
    b.band_compressor(KICK, {.envelope_scale = 1, .release_knob = 0.95f, .upper_knob = 1,
                             .lower_knob = 0, .gain = 1.18f,
                             .level_curve = {{0, 0}, {0.845f, 0.02f}, {0.905f, 0.9f}, {1, 0.97f}}});
    b.trailing_int(0);  // the kit's int stream carries a third value that no op reads
    // clang-format on
    return b.take();
}

PatchSetData build_tone() {
    PatchSetBuilder b;
    // clang-format off
    // A 1.3 s bass tone at C2 (note 24): a sine rounded towards a square (H3 -11 dB), under a
    // resonant lowpass that opens bright at the start, holds at 2.2 kHz from 0.1 s to 0.8 s
    // (where the song loops it) and then closes below the fundamental, which is its fade-out.
    b.shaped_sine(OP_SHAPED_SINE_3, BASS, {.duration = 1.3f, .skew = 0.5f, .shape = 1.0f,
                                           .level = 0.6f, .note = 24});
    b.swept_filter(BASS, {.highpass = 0,
                          .cutoff = {{0, 0.66f}, {0.08f, 0.56f}, {0.6f, 0.56f}, {1, 0.02f}},
                          .resonance = {{0, 0.35f}, {1, 0.35f}}});
    b.band_shaper(BASS, {.upper_knob = 0.7f, .lower_knob = 0.35f, .gain = 1,
                         .transfer_curve = {{0, 0}, {0.5f, 0.56f}, {0.85f, 0.88f}, {1, 0.95f}}});
    b.equalizer(BASS, {{200, 202, 205, 205, 202, 198, 190, 180, 170, 160}});
    // clang-format on
    return b.take();
}

PatchSetData build_loop_fx() {
    PatchSetBuilder b;
    // clang-format off
    b.ensemble(PHRASE, {.depth_ms = 1.5f, .spacing_ms = 5, .level_wander = 0.2f,
                        .wander_range = 0.5f, .feedback = 0.15f, .wet = 0.35f, .voices = 3});
    b.ring_reverb(PHRASE, {.shape_a = 0.6f, .shape_b = 0.92f, .shape_c = 0.4f, .feedback = 0.5f,
                           .size = 1200, .wet = 0.2f, .sign_mode = 1});
    b.band_compressor(PHRASE, {.envelope_scale = 1, .release_knob = 0.5f, .upper_knob = 0.9f,
                               .lower_knob = 0.2f, .gain = 1.9f,
                               .level_curve = {{0, 0}, {0.5f, 0.55f}, {0.8f, 0.8f}, {1, 0.9f}}});
    b.band_shaper(PHRASE, {.upper_knob = 0.95f, .lower_knob = 0.6f, .gain = 1,
                           .transfer_curve = {{0, 0}, {0.4f, 0.42f}, {0.8f, 0.82f}, {1, 0.95f}}});
    // A lift around 1-4 kHz and a gentle fall above. The lows stay flat: the filter is
    // zero-phase, so a cut there would ring out before each phrase's first note; the phrases keep
    // above 100 Hz by their notes instead.
    b.equalizer(PHRASE, {{200, 200, 200, 200, 204, 206, 204, 198, 190, 180}});
    b.comb_reverb(PHRASE, {.size_a_ms = 33, .size_b_ms = 39, .size_c_ms = 46, .decay_ms = 600,
                           .predelay_ms = 25, .high_cut = 0.75f, .low_cut = 0.35f,
                           .predelay_feedback_ms = 25 - 300, .wet = 0.18f});
    // clang-format on
    return b.take();
}

// Phrase 1: 31 eighths over C | Am | F | G: a held chord, a plucked eighth-note figure above it and
// ticks; the G bar has six eighths and a silent one.
PatchSetData build_phrase_1() {
    PatchSetBuilder b;
    // clang-format off
    b.sequence(PHRASE, 5, 12, 108, {
        // ch0 bass       ch1 chord      ch2 chord      ch3 melody     ch4 tick
        "C-5 6 32  | E-6 6 26  | G-6 6 26  | C-7 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 30  | C-4 2 22",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 30  | C-4 2 22",
        "--- . 24  | --- . 20  | --- . 20  | C-7 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 30  | C-4 2 22",
        "--- . ..  | --- . ..  | --- . ..  | D-7 6 40  | C-3 2 40",
        "--- . 16  | --- . 14  | --- . 14  | C-7 6 30  | C-4 2 22",
        "A-5 6 32  | E-6 6 26  | A-6 6 26  | A-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 30  | C-4 2 22",
        "--- . ..  | --- . ..  | --- . ..  | C-7 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 30  | C-4 2 22",
        "--- . 24  | --- . 20  | --- . 20  | A-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 30  | C-4 2 22",
        "--- . ..  | --- . ..  | --- . ..  | C-7 6 40  | C-3 2 40",
        "--- . 16  | --- . 14  | --- . 14  | B-6 6 30  | C-4 2 22",
        "F-5 6 32  | F-6 6 26  | A-6 6 26  | A-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | F-6 6 30  | C-4 2 22",
        "--- . ..  | --- . ..  | --- . ..  | C-7 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | F-6 6 30  | C-4 2 22",
        "--- . 24  | --- . 20  | --- . 20  | A-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | F-6 6 30  | C-4 2 22",
        "--- . ..  | --- . ..  | --- . ..  | C-7 6 40  | C-3 2 40",
        "--- . 16  | --- . 14  | --- . 14  | A-6 6 30  | C-4 2 22",
        "G-5 6 32  | D-6 6 26  | B-6 6 26  | B-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 30  | C-4 2 22",
        "--- . ..  | --- . ..  | --- . ..  | D-7 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 30  | C-4 2 22",
        "--- . 24  | --- . 20  | --- . 20  | B-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | D-7 6 30  | C-4 2 22",
        "--- . 1   | --- . 1   | --- . 1   | --- . 1   | --- . 1 ",
    });
    // clang-format on
    return b.take();
}

// Phrase 2: 16 eighths of a ringing arpeggio (each note on its own channel, fading over four
// eighths) over Am | F and their held roots.
PatchSetData build_phrase_2() {
    PatchSetBuilder b;
    // clang-format off
    b.sequence(PHRASE, 5, 12, 108, {
        "A-5 6 40  | E-6 6 50  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . 32  | A-6 6 50  | --- . ..  | --- . ..",
        "--- . ..  | --- . 18  | --- . 32  | C-7 6 50  | --- . ..",
        "--- . ..  | --- . 8   | --- . 18  | --- . 32  | D-7 6 50",
        "--- . 32  | C-7 6 50  | --- . 8   | --- . 18  | --- . 32",
        "--- . ..  | --- . 32  | A-6 6 50  | --- . 8   | --- . 18",
        "--- . ..  | --- . 18  | --- . 32  | E-6 6 50  | --- . 8 ",
        "--- . 22  | --- . 8   | --- . 18  | --- . 32  | A-6 6 50",
        "F-5 6 40  | F-6 6 50  | --- . 8   | --- . 18  | --- . 32",
        "--- . ..  | --- . 32  | A-6 6 50  | --- . 8   | --- . 18",
        "--- . ..  | --- . 18  | --- . 32  | C-7 6 50  | --- . 8 ",
        "--- . ..  | --- . 8   | --- . 18  | --- . 32  | D-7 6 50",
        "--- . 32  | C-7 6 50  | --- . 8   | --- . 18  | --- . 32",
        "--- . ..  | --- . 32  | A-6 6 50  | --- . 8   | --- . 18",
        "--- . 18  | --- . 18  | --- . 32  | F-6 6 50  | --- . 8 ",
        "--- . 1   | --- . 1   | --- . 1   | --- . 1   | --- . 1 ",
    });
    // clang-format on
    return b.take();
}

// Phrase 3: 35 eighths, a G pickup (G4 B4 D5) and F | G | E | Am over a pulse of eighths and
// offbeat stabs; the Am bar ends with the pickup again and a silent eighth, so that the phrase can
// follow itself three eighths before its end.
PatchSetData build_phrase_3() {
    PatchSetBuilder b;
    // clang-format off
    b.sequence(PHRASE, 5, 12, 108, {
        "G-5 6 26  | --- . ..  | --- . ..  | G-6 6 36  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | B-6 6 40  | --- . ..",
        "--- . 20  | --- . ..  | --- . ..  | D-7 6 44  | --- . ..",
        "F-5 6 30  | F-6 6 24  | A-6 6 24  | C-7 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | F-6 6 34  | A-6 6 34",
        "--- . ..  | --- . ..  | --- . ..  | A-6 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | C-7 6 34  | A-6 6 34",
        "--- . 24  | --- . 20  | --- . 20  | F-6 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | A-6 6 34  | A-6 6 34",
        "--- . ..  | --- . ..  | --- . ..  | C-7 6 44  | --- . 4 ",
        "--- . 18  | --- . 16  | --- . 16  | A-6 6 34  | A-6 6 34",
        "G-5 6 30  | G-6 6 24  | B-6 6 24  | D-7 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 34  | B-6 6 34",
        "--- . ..  | --- . ..  | --- . ..  | B-6 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | D-7 6 34  | B-6 6 34",
        "--- . 24  | --- . 20  | --- . 20  | G-6 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | B-6 6 34  | B-6 6 34",
        "--- . ..  | --- . ..  | --- . ..  | D-7 6 44  | --- . 4 ",
        "--- . 18  | --- . 16  | --- . 16  | B-6 6 34  | B-6 6 34",
        "E-5 6 30  | E-6 6 24  | G#6 6 24  | B-6 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 34  | G#6 6 34",
        "--- . ..  | --- . ..  | --- . ..  | G#6 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | B-6 6 34  | G#6 6 34",
        "--- . 24  | --- . 20  | --- . 20  | E-6 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | G#6 6 34  | G#6 6 34",
        "--- . ..  | --- . ..  | --- . ..  | B-6 6 44  | --- . 4 ",
        "--- . 18  | --- . 16  | --- . 16  | G#6 6 34  | G#6 6 34",
        "A-5 6 30  | E-6 6 24  | A-6 6 24  | C-7 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 34  | C-7 6 34",
        "--- . ..  | --- . ..  | --- . ..  | A-6 6 44  | --- . 4 ",
        "--- . ..  | --- . ..  | --- . ..  | C-7 6 34  | C-7 6 34",
        "--- . 24  | --- . 20  | --- . 20  | E-6 6 44  | --- . 4 ",
        "G-5 6 26  | --- . 12  | --- . 12  | B-6 6 40  | --- . 1 ",
        "--- . ..  | --- . 6   | --- . 6   | D-7 6 44  | --- . ..",
        "--- . 1   | --- . 1   | --- . 1   | --- . 1   | --- . 1 ",
    });
    // clang-format on
    return b.take();
}

}  // namespace

const PatchSetData& patch_set_kit() {
    static const PatchSetData set = build_kit();
    return set;
}
const PatchSetData& patch_set_tone() {
    static const PatchSetData set = build_tone();
    return set;
}
const PatchSetData& patch_set_loop_fx() {
    static const PatchSetData set = build_loop_fx();
    return set;
}
const PatchSetData& patch_set_phrase_1() {
    static const PatchSetData set = build_phrase_1();
    return set;
}
const PatchSetData& patch_set_phrase_2() {
    static const PatchSetData set = build_phrase_2();
    return set;
}
const PatchSetData& patch_set_phrase_3() {
    static const PatchSetData set = build_phrase_3();
    return set;
}
