// The built-in sounds. Every number here is a sound-design choice; the op codes, target slots and
// the number of values each op takes are fixed by the patch-set format.
//
// Slots: 1 kick, 2 noise tick, 4 snare, 6 shaped tone (played at pitch by the sequences),
// 7 phrase work slot, 8 noise sweep, 9 riff texture, 11 filtered snare, 14 bass tone.
// Sequence notes: 48 plays a slot at its own speed; slot 6 sounds C2 there, so the phrases are
// written in C major / A minor like the song.
#include "data/builtin_patch_sets.h"

#include "data/patch_set_builder.h"

namespace {

constexpr uint8_t KICK = 1, TICK = 2, SNARE = 4, TONE = 6, PHRASE = 7, SWEEP = 8, RIFF = 9,
                  SNARE_FILTERED = 11, BASS = 14;

const Table IDENTITY_2 = {{0, 0}, {1, 1}};
const Table IDENTITY_4 = {{0, 0}, {0.33f, 0.33f}, {0.66f, 0.66f}, {1, 1}};
const Equalizer FLAT_EQ = {{200, 200, 200, 200, 200, 200, 200, 200, 200, 200}};

PatchSetData build_kit() {
    PatchSetBuilder b;
    // --- Kick: a sine that falls in pitch with its envelope, over a short noise click.
    b.noise_tone(KICK, {.duration = 0.5f, .frequency = 256.6f, .tone_decay = 0.044f,
                        .tone_fall = 0.5f, .tone_sustain = 0.122f, .filter_attack = 0,
                        .filter_fall_root = 0.154f, .lowpass_knob = 0.426f,
                        .highpass_knob = 0.357f, .lowpass_env_amount = 0,
                        .highpass_env_amount = 0, .resonance = 0, .noise_level = 0.2f,
                        .sine_level = 0.5f, .sine_multiplier = 1, .noise_multiplier = 1,
                        .sine_routing = 0, .filter_order = 1});
    b.curve_resonator(KICK, {.damping_knob = 0, .stiffness_knob = 0,
                             .force_curve = IDENTITY_2, .damping_curve = {{0, 0}, {1, 0}},
                             .input_curve = IDENTITY_4});
    b.ring_reverb(KICK, {.shape_a = 0.5f, .shape_b = 0.9f, .shape_c = 0.3f, .feedback = 0.5f,
                         .size = 700, .wet = 0.06f, .sign_mode = 0});
    b.band_compressor(KICK, {.envelope_scale = 1, .release_knob = 0.6f, .upper_knob = 0.6f,
                             .lower_knob = 0.1f, .gain = 1,
                             .level_curve = {{0, 0}, {0.4f, 0.45f}, {0.7f, 0.72f},
                                             {0.9f, 0.88f}, {1, 0.95f}}});
    b.ensemble(KICK, {.depth_ms = 0.2f, .spacing_ms = 0.8f, .level_wander = 0.1f,
                      .wander_range = 0.5f, .feedback = 0, .wet = 0.05f, .voices = 6});
    // Pre-delay feedback exp(-6 P4 / (P3 / 2 + P7)) = e^-6: the cascade of combs alone makes the
    // room; a stronger pre-delay loop would ring up through the cascade's gain.
    b.comb_reverb(KICK, {.size_a_ms = 29, .size_b_ms = 35, .size_c_ms = 41, .decay_ms = 250,
                         .predelay_ms = 10, .high_cut = 0.7f, .low_cut = 0.3f,
                         .predelay_feedback_ms = 10 - 125, .wet = 0.04f});
    // --- Tick: a short burst of bright noise.
    b.noise_tone(TICK, {.duration = 0.12f, .frequency = 0, .tone_decay = 0.01f,
                        .tone_fall = 0.5f, .tone_sustain = 0, .filter_attack = 0.001f,
                        .filter_fall_root = 0.02f, .lowpass_knob = 0.95f,
                        .highpass_knob = 0.85f, .lowpass_env_amount = 0,
                        .highpass_env_amount = 0, .resonance = 0.2f, .noise_level = 0.6f,
                        .sine_level = 0, .sine_multiplier = 0, .noise_multiplier = 1,
                        .sine_routing = 0, .filter_order = 1});
    // --- Tone: a sine at C2 rounded towards a square, five seconds long so that notes two
    // octaves up still last over a second; the sequences shape it with their volume glides.
    b.shaped_sine(OP_SHAPED_SINE_2, TONE, {.duration = 5.0f, .skew = 0.5f, .shape = 0.62f,
                                           .level = 0.55f, .note = 24});
    // --- Kit phrase (slot 7 -> 15 after the loop effects): 16 eighths, C - Am.
    b.sequence(PHRASE, 5, 12, 108, {
        // ch0 bass       ch1 mid        ch2 chord      ch3 high       ch4 tick
        "C-4 6 ..  | C-5 6 12  | --- . ..  | C-6 6 56  | C-3 2 45",
        "--- . ..  | --- . ..  | G-5 6 20  | --- . ..  | C-3 2 20",
        "--- . ..  | E-5 6 14  | --- . ..  | --- . ..  | C-3 2 40",
        "--- . 30  | --- . ..  | --- . ..  | G-5 6 30  | C-3 2 20",
        "C-4 6 50  | --- . ..  | E-5 6 20  | --- . ..  | C-3 2 45",
        "--- . ..  | G-4 6 14  | --- . ..  | --- . ..  | C-3 2 20",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 40  | C-3 2 40",
        "--- . 20  | --- . ..  | --- . ..  | --- . ..  | C-3 2 20",
        "A-3 6 ..  | A-4 6 12  | --- . ..  | A-5 6 50  | C-3 2 45",
        "--- . ..  | --- . ..  | E-5 6 20  | --- . ..  | C-3 2 20",
        "--- . ..  | C-5 6 14  | --- . ..  | --- . ..  | C-3 2 40",
        "--- . 30  | --- . ..  | --- . ..  | E-5 6 30  | C-3 2 20",
        "A-3 6 50  | --- . ..  | C-5 6 20  | --- . ..  | C-3 2 45",
        "--- . ..  | E-4 6 14  | --- . ..  | --- . ..  | C-3 2 20",
        "--- . 1   | --- . 1   | --- . 1   | --- . 1   | --- . 1 ",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
    });
    // --- Riff (slot 9): two seconds of sixteenths on the tone, washed into a texture.
    b.sequence(RIFF, 2, 6, 120, {
        "A-4 6 50  | E-5 6 30",
        "C-5 6 40  | --- . ..",
        "E-5 6 45  | A-5 6 25",
        "C-5 6 35  | --- . ..",
        "A-4 6 50  | E-5 6 30",
        "C-5 6 40  | --- . ..",
        "G-5 6 45  | C-6 6 25",
        "E-5 6 35  | --- . ..",
        "F-4 6 50  | C-5 6 30",
        "A-4 6 40  | --- . ..",
        "C-5 6 45  | F-5 6 25",
        "A-4 6 35  | --- . ..",
        "G-4 6 50  | D-5 6 30",
        "--- . 1   | --- . 1 ",
        "--- . ..  | --- . ..",
        "--- . ..  | --- . ..",
    });
    b.ring_reverb(RIFF, {.shape_a = 0.6f, .shape_b = 0.93f, .shape_c = 0.4f, .feedback = 0.5f,
                         .size = 2500, .wet = 0.35f, .sign_mode = 1});
    b.band_compressor(RIFF, {.envelope_scale = 1, .release_knob = 0.5f, .upper_knob = 0.8f,
                             .lower_knob = 0.2f, .gain = 3.2f,
                             .level_curve = {{0, 0}, {0.2f, 0.25f}, {0.4f, 0.45f},
                                             {0.55f, 0.6f}, {0.7f, 0.72f}, {0.8f, 0.8f},
                                             {0.9f, 0.86f}, {1, 0.9f}}});
    b.band_shaper(RIFF, {.upper_knob = 0.9f, .lower_knob = 0.5f, .gain = 1,
                         .transfer_curve = {{0, 0}, {0.2f, 0.2f}, {0.4f, 0.42f},
                                            {0.6f, 0.62f}, {0.8f, 0.8f}, {1, 0.95f}}});
    b.equalizer(RIFF, {{200, 200, 200, 204, 204, 200, 198, 195, 190, 185}});
    // --- Snare: tone plus noise, the noise enveloped and band-limited.
    b.noise_tone(SNARE, {.duration = 0.5f, .frequency = 190, .tone_decay = 0.03f,
                         .tone_fall = 0.3f, .tone_sustain = 0.6f, .filter_attack = 0.001f,
                         .filter_fall_root = 0.2f, .lowpass_knob = 0.9f,
                         .highpass_knob = 0.55f, .lowpass_env_amount = 0.1f,
                         .highpass_env_amount = 0, .resonance = 0.1f, .noise_level = 0.7f,
                         .sine_level = 0.5f, .sine_multiplier = 1, .noise_multiplier = 1,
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
    // --- Sweep (slot 8): 2.5 s of noise under a rising highpass.
    b.shaped_noise(SWEEP, {.duration = 2.5f, .skew = 0.5f, .shape = 0.5f, .level = 0.8f,
                           .note = 48});
    b.swept_filter(SWEEP, {.highpass = 1, .cutoff = {{0, 0.3f}, {0.7f, 0.75f}, {1, 0.9f}},
                           .resonance = {{0, 0.3f}, {1, 0.6f}}});
    b.gain_envelope(SWEEP, {.decades = 1,
                            .shape = {{0, 0}, {0.6f, 0.7f}, {0.9f, 1}, {1, 0}}});
    b.ensemble(SWEEP, {.depth_ms = 2, .spacing_ms = 4, .level_wander = 0.3f,
                       .wander_range = 0.6f, .feedback = 0.2f, .wet = 0.4f, .voices = 6});
    b.gain_envelope(SWEEP, {.decades = 1,
                            .shape = {{0, 1}, {0.05f, 1}, {0.95f, 1}, {1, 0}}});
    b.ring_reverb(SWEEP, {.shape_a = 0.6f, .shape_b = 0.92f, .shape_c = 0.4f, .feedback = 0.5f,
                          .size = 2000, .wet = 0.3f, .sign_mode = 1});
    b.equalizer(SWEEP, {{0, 100, 170, 195, 200, 205, 205, 200, 195, 180}});
    b.band_compressor(SWEEP, {.envelope_scale = 1, .release_knob = 0.5f, .upper_knob = 1,
                              .lower_knob = 0.3f, .gain = 2.2f,
                              .level_curve = {{0, 0}, {0.5f, 0.55f}, {0.8f, 0.8f}, {1, 0.9f}}});
    b.gain_envelope(SNARE, {.decades = 1.2f, .shape = {{0, 1}, {1, 0}}});
    // --- Filtered snare (slot 11): the snare through a closing lowpass.
    b.copy(SNARE_FILTERED, SNARE);
    b.swept_filter(SNARE_FILTERED, {.highpass = 0, .cutoff = {{0, 0.8f}, {1, 0.4f}},
                                    .resonance = {{0, 0.4f}, {1, 0.2f}}});
    // --- Final kick dynamics.
    // An expander below -30 dB pulls the kick's low tail down to silence by its end.
    b.band_compressor(KICK, {.envelope_scale = 1, .release_knob = 0.6f, .upper_knob = 0.5f,
                             .lower_knob = 0, .gain = 2.4f,
                             .level_curve = {{0, 0}, {0.4f, 0.1f}, {0.7f, 0.68f}, {1, 0.95f}}});
    b.trailing_int(0);  // the kit's int stream carries a third value that no op reads
    return b.take();
}

PatchSetData build_tone() {
    PatchSetBuilder b;
    // A 1.3 s bass tone at C2 (note 24): a near-square wave under a resonant lowpass that closes
    // from bright to below the fundamental, which is also its fade-out.
    b.shaped_sine(OP_SHAPED_SINE_3, BASS, {.duration = 1.3f, .skew = 0.5f, .shape = 0.8f,
                                           .level = 0.6f, .note = 24});
    b.swept_filter(BASS, {.highpass = 0,
                          .cutoff = {{0, 0.62f}, {0.15f, 0.5f}, {0.6f, 0.33f}, {1, 0.08f}},
                          .resonance = {{0, 0.4f}, {1, 0.2f}}});
    b.band_shaper(BASS, {.upper_knob = 0.6f, .lower_knob = 0.1f, .gain = 1.2f,
                         .transfer_curve = {{0, 0}, {0.5f, 0.56f}, {0.85f, 0.86f}, {1, 0.92f}}});
    b.equalizer(BASS, {{200, 200, 200, 198, 195, 192, 188, 184, 178, 170}});
    return b.take();
}

PatchSetData build_loop_fx() {
    PatchSetBuilder b;
    b.ensemble(PHRASE, {.depth_ms = 1.5f, .spacing_ms = 5, .level_wander = 0.2f,
                        .wander_range = 0.5f, .feedback = 0.15f, .wet = 0.35f, .voices = 3});
    b.ring_reverb(PHRASE, {.shape_a = 0.6f, .shape_b = 0.92f, .shape_c = 0.4f, .feedback = 0.5f,
                           .size = 3000, .wet = 0.25f, .sign_mode = 1});
    b.band_compressor(PHRASE, {.envelope_scale = 1, .release_knob = 0.5f, .upper_knob = 0.9f,
                               .lower_knob = 0.2f, .gain = 1.9f,
                               .level_curve = {{0, 0}, {0.5f, 0.55f}, {0.8f, 0.8f}, {1, 0.9f}}});
    b.band_shaper(PHRASE, {.upper_knob = 0.95f, .lower_knob = 0.6f, .gain = 1,
                           .transfer_curve = {{0, 0}, {0.4f, 0.42f}, {0.8f, 0.82f}, {1, 0.95f}}});
    b.equalizer(PHRASE, {{200, 200, 200, 200, 200, 200, 200, 198, 195, 190}});
    b.comb_reverb(PHRASE, {.size_a_ms = 33, .size_b_ms = 39, .size_c_ms = 46, .decay_ms = 600,
                           .predelay_ms = 25, .high_cut = 0.75f, .low_cut = 0.35f,
                           .predelay_feedback_ms = 25 - 300, .wet = 0.18f});
    return b.take();
}

// Phrase 1: 31 eighths over C - Am - F - G, with ticks.
PatchSetData build_phrase_1() {
    PatchSetBuilder b;
    b.sequence(PHRASE, 5, 12, 108, {
        // ch0 bass       ch1 chord      ch2 chord      ch3 melody     ch4 tick
        "C-4 6 50  | E-5 6 20  | G-5 6 20  | C-6 6 45  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | C-3 2 15",
        "--- . 30  | --- . ..  | --- . ..  | D-6 6 35  | C-3 2 30",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 40  | C-3 2 15",
        "A-3 6 50  | E-5 6 20  | A-5 6 20  | --- . ..  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | C-6 6 35  | C-3 2 15",
        "--- . 30  | --- . ..  | --- . ..  | --- . ..  | C-3 2 30",
        "--- . ..  | --- . ..  | --- . ..  | A-5 6 40  | C-3 2 15",
        "F-3 6 50  | F-5 6 20  | A-5 6 20  | --- . ..  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | C-6 6 35  | C-3 2 15",
        "--- . 30  | --- . ..  | --- . ..  | F-6 6 40  | C-3 2 30",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | C-3 2 15",
        "G-3 6 50  | D-5 6 20  | G-5 6 20  | E-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | D-6 6 35  | C-3 2 15",
        "--- . 30  | --- . ..  | --- . ..  | B-5 6 35  | C-3 2 30",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | C-3 2 15",
        "C-4 6 50  | E-5 6 20  | G-5 6 20  | G-6 6 45  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | C-3 2 15",
        "--- . 30  | --- . ..  | --- . ..  | E-6 6 35  | C-3 2 30",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | C-3 2 15",
        "A-3 6 50  | C-5 6 20  | E-5 6 20  | A-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 35  | C-3 2 15",
        "--- . 30  | --- . ..  | --- . ..  | E-6 6 35  | C-3 2 30",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | C-3 2 15",
        "F-3 6 50  | C-5 6 20  | A-5 6 20  | F-6 6 40  | C-3 2 40",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 35  | C-3 2 15",
        "G-3 6 50  | B-4 6 20  | D-5 6 20  | D-6 6 40  | C-3 2 30",
        "--- . ..  | --- . ..  | --- . ..  | B-5 6 35  | C-3 2 15",
        "C-4 6 56  | E-5 6 25  | G-5 6 25  | C-6 6 50  | C-3 2 45",
        "--- . 1   | --- . 1   | --- . 1   | --- . 1   | --- . 1 ",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
    });
    return b.take();
}

// Phrase 2: 16 eighths of arpeggio over Am - F.
PatchSetData build_phrase_2() {
    PatchSetBuilder b;
    b.sequence(PHRASE, 5, 12, 108, {
        "A-3 6 45  | A-4 6 30  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | C-5 6 30  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | E-5 6 30  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | A-5 6 30",
        "--- . 30  | E-5 6 28  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | C-5 6 28  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | A-4 6 28  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | E-5 6 28",
        "F-3 6 45  | F-4 6 30  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | A-4 6 30  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | C-5 6 30  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | F-5 6 30",
        "G-3 6 45  | G-4 6 28  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | B-4 6 28  | --- . ..  | --- . ..",
        "--- . 1   | --- . 1   | --- . 1   | --- . 1   | --- . 1 ",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
    });
    return b.take();
}

// Phrase 3: 35 eighths, the theme over C - G - Am - F and a held ending.
PatchSetData build_phrase_3() {
    PatchSetBuilder b;
    b.sequence(PHRASE, 5, 12, 108, {
        "C-4 6 45  | E-5 6 18  | G-5 6 18  | E-6 6 45  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 40  | --- . ..",
        "--- . 30  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "G-3 6 45  | D-5 6 18  | G-5 6 18  | D-6 6 45  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | B-5 6 40  | --- . ..",
        "--- . 30  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "A-3 6 45  | C-5 6 18  | E-5 6 18  | C-6 6 45  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 40  | --- . ..",
        "--- . 30  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "F-3 6 45  | C-5 6 18  | F-5 6 18  | A-6 6 45  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 40  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | F-6 6 40  | --- . ..",
        "--- . 30  | --- . ..  | --- . ..  | E-6 6 40  | --- . ..",
        "C-4 6 45  | E-5 6 18  | G-5 6 18  | D-6 6 45  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | C-6 6 40  | --- . ..",
        "--- . 30  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "G-3 6 45  | D-5 6 18  | B-5 6 18  | D-6 6 45  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | G-6 6 40  | --- . ..",
        "--- . 30  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "A-3 6 45  | C-5 6 18  | E-5 6 18  | A-6 6 45  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 40  | --- . ..",
        "--- . 30  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
        "F-3 6 45  | A-4 6 18  | C-5 6 18  | F-6 6 45  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | E-6 6 40  | --- . ..",
        "G-3 6 45  | B-4 6 18  | D-5 6 18  | D-6 6 40  | --- . ..",
        "--- . ..  | --- . ..  | --- . ..  | B-5 6 40  | --- . ..",
        "C-4 6 50  | E-5 6 22  | G-5 6 22  | C-6 6 50  | C-3 2 40",
        "--- . 1   | --- . 1   | --- . 1   | --- . 1   | --- . 1 ",
        "--- . ..  | --- . ..  | --- . ..  | --- . ..  | --- . ..",
    });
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
