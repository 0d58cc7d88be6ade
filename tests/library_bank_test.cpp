// SPDX-License-Identifier: MIT
// The library's banks (lib/zoramel.h): the built-in render is the demo's bank, a module takes its
// samples from a bank as the demo's song does, and a caller's patch set renders as the engine
// renders it, unless it breaks the format's limits: then nothing renders and the message names
// the op and the limit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/startup_render.h"
#include "data/builtin_patch_sets.h"
#include "data/demo.h"
#include "lib/handles.h"
#include "song/embedded_song.h"
#include "song/song_stream.h"
#include "song/xm_loader.h"
#include "song_test_support.h"
#include "synth/engine_state.h"
#include "synth/patch_set_check.h"
#include "synth/render.h"

namespace {

BankPtr new_bank() {
    zoramel_bank* bank = nullptr;
    EXPECT_EQ(zoramel_bank_create(&bank), ZORAMEL_OK);
    return BankPtr(bank);
}

std::vector<double> slot_of(const zoramel_bank* bank, int slot) {
    const double* samples = nullptr;
    size_t length = 0;
    EXPECT_EQ(zoramel_bank_get_slot(bank, slot, &samples, &length), ZORAMEL_OK);
    return samples == nullptr ? std::vector<double>()
                              : std::vector<double>(samples, samples + length);
}

// The demo's bank, rendered as the program renders it at its start.
const SampleBank& demo_bank() {
    static const std::unique_ptr<SampleBank> bank = [] {
        auto made = std::make_unique<SampleBank>();
        auto engine = std::make_unique<EngineState>();
        bank_setup(*made);
        startup_render(*made, *engine, false);
        return made;
    }();
    return *bank;
}

struct Progress {
    std::vector<int> steps;
    int stop_after = -1;
};

int note_progress(void* context, int done, int steps) {
    auto& progress = *static_cast<Progress*>(context);
    EXPECT_EQ(steps, ZORAMEL_BUILTIN_STEPS);
    progress.steps.push_back(done);
    return done == progress.stop_after ? 0 : 1;
}

TEST(LibraryBank, BuiltinRenderIsTheDemosBankOnAnyNumberOfThreads) {
    for (const int threads : {1, 4, 0}) {
        SCOPED_TRACE(threads);
        const BankPtr bank = new_bank();
        Progress progress;
        ASSERT_EQ(zoramel_bank_render_builtin(bank.get(), threads, note_progress, &progress),
                  ZORAMEL_OK);
        EXPECT_EQ(progress.steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        for (int slot = 0; slot < ZORAMEL_BANK_SLOTS; ++slot) {
            EXPECT_EQ(slot_of(bank.get(), slot), demo_bank().slots[slot]) << "slot " << slot;
        }
    }
}

TEST(LibraryBank, ProgressCanStopTheBuiltinRenderWhichKeepsWhatIsComplete) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const BankPtr bank = new_bank();
        Progress progress;
        progress.stop_after = 3;  // the kit, the tone and the first phrase, parked in slot 15
        EXPECT_EQ(zoramel_bank_render_builtin(bank.get(), threads, note_progress, &progress),
                  ZORAMEL_ERROR_CANCELLED);
        EXPECT_STREQ(zoramel_last_error(),
                     "zoramel_bank_render_builtin: stopped by its progress callback");
        EXPECT_EQ(progress.steps, (std::vector<int>{1, 2, 3}));
        for (const int slot : {1, 4, 14, 15}) {
            EXPECT_EQ(slot_of(bank.get(), slot), demo_bank().slots[slot]) << "slot " << slot;
        }
        // One after another, nothing of the later steps has rendered; side by side, the ops
        // under way when it stopped have finished. Either way no slot holds a part of a result.
        for (const int slot : {16, 17, 18}) {
            const std::vector<double> samples = slot_of(bank.get(), slot);
            if (threads == 1) {
                EXPECT_TRUE(samples.empty()) << slot;
            } else if (!samples.empty()) {
                EXPECT_EQ(samples, demo_bank().slots[slot]) << slot;
            }
        }
    }
}

TEST(LibraryBank, TheDemoSongTakesTheBanksSamplesAsTheDemoLoadsIt) {
    const BankPtr bank = new_bank();
    ASSERT_EQ(zoramel_bank_render_builtin(bank.get(), 0, nullptr, nullptr), ZORAMEL_OK);
    zoramel_module* module = nullptr;
    ASSERT_EQ(zoramel_module_load_memory_with_bank(
                  embedded_song_data(), static_cast<size_t>(embedded_song_size()), "embedded song",
                  bank.get(), demo_slot_table().data(), static_cast<int>(demo_slot_table().size()),
                  &module),
              ZORAMEL_OK)
        << zoramel_last_error();
    const ModulePtr owned(module);
    std::string error;
    SampleBank direct_bank = demo_bank();
    const std::unique_ptr<Song> direct =
        load_embedded_song(SampleFill{fill_demo_sample, &direct_bank}, &error);
    ASSERT_TRUE(direct) << error;
    song_test::expect_same_song(module_song(*module), *direct);
    for (size_t i = 0; i < direct->instruments.size(); ++i) {
        const Instrument& expected = direct->instruments[i];
        const Instrument& got = module_song(*module).instruments[i];
        for (int s = 0; s < expected.sample_count; ++s) {
            EXPECT_EQ(got.samples[s]->data, expected.samples[s]->data) << "instrument " << i;
        }
    }
}

// A module of one instrument with an 8-bit and a 16-bit sample takes both from the same slot, each
// in its width.
TEST(LibraryBank, SamplesOfEitherWidthTakeTheSlotInTheirWidth) {
    const BankPtr bank = new_bank();
    bank->bank.slots[5] = {0.5, -0.5, 1.5, -2.0, 0.25};
    song_test::XmModule m = song_test::small_module();
    song_test::XmSample eight;
    eight.type = 0;  // 8-bit, no loop
    eight.length_bytes = 6;
    eight.data.assign(6, 0x11);  // the module's own data, skipped
    song_test::XmSample sixteen = song_test::sample16({7, 7, 7, 7, 7, 7});
    m.instruments[0].samples = {eight, sixteen};
    const std::vector<uint8_t> bytes = song_test::build_xm(m);
    const int slots[] = {5};
    zoramel_module* module = nullptr;
    ASSERT_EQ(zoramel_module_load_memory_with_bank(bytes.data(), bytes.size(), "widths", bank.get(),
                                                   slots, 1, &module),
              ZORAMEL_OK)
        << zoramel_last_error();
    const ModulePtr owned(module);
    const Instrument& instrument = module_song(*module).instruments[0];
    // 8 bits: trunc(v * 127), played as the high byte; 16 bits: trunc(v * 32765); zeros past the
    // slot's end.
    const std::vector<int16_t> from_eight{63 << 8, -63 * 256, 127 << 8, -127 * 256, 31 << 8, 0};
    const std::vector<int16_t> from_sixteen{16382, -16382, 32765, -32765, 8191, 0};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(instrument.samples[0]->data[k], from_eight[k]) << k;
        EXPECT_EQ(instrument.samples[1]->data[k], from_sixteen[k]) << k;
    }
}

// --- Patch sets -----------------------------------------------------------------------------

zoramel_patch_set view_of(const PatchSetData& data, int32_t op_count) {
    zoramel_patch_set set{};
    set.op_count = op_count;
    set.ops = data.ops.data();
    set.slots = data.slots.data();
    set.floats = data.floats.data();
    set.float_count = data.floats.size();
    set.ints = data.ints.data();
    set.int_count = data.ints.size();
    set.bytes = data.bytes.data();
    set.byte_count = data.bytes.size();
    return set;
}

zoramel_patch_set view_of(const PatchSetData& data) {
    return view_of(data, static_cast<int32_t>(data.ops.size()));
}

// Appends ops to a set, each with its own share of the streams.
struct SetBuilder {
    PatchSetData data;
    SetBuilder& op(uint8_t code, uint8_t slot, std::vector<float> floats,
                   std::vector<uint8_t> bytes, std::vector<int32_t> ints = {}) {
        data.ops.push_back(code);
        data.slots.push_back(slot);
        data.floats.insert(data.floats.end(), floats.begin(), floats.end());
        data.bytes.insert(data.bytes.end(), bytes.begin(), bytes.end());
        data.ints.insert(data.ints.end(), ints.begin(), ints.end());
        return *this;
    }
    // A shaped sine (0x81) of `seconds` at note 57.
    SetBuilder& sine(uint8_t slot, float seconds = 0.05f, float level = 0.8f) {
        return op(OP_SHAPED_SINE, slot, {seconds, 0.5f, 0.5f, level}, {57});
    }
    // A gain envelope (0x57) of `points` points over the slot.
    SetBuilder& gain_envelope(uint8_t slot, uint8_t points, int points_given) {
        std::vector<float> floats{1.0f};
        for (int k = 0; k < points_given; ++k) {
            floats.push_back(static_cast<float>(k));
            floats.push_back(1.0f);
        }
        return op(OP_GAIN_ENVELOPE, slot, floats, {0, points});
    }
    // A note sequence (0x07) of empty events.
    SetBuilder& sequence(uint8_t slot, uint8_t channels, uint8_t rows, int32_t tempo) {
        return op(OP_SEQUENCE, slot, {},
                  [&] {
                      std::vector<uint8_t> bytes{channels, rows, 12};
                      bytes.resize(3 + 5 * static_cast<size_t>(channels) * rows, 0);
                      return bytes;
                  }(),
                  {tempo});
    }
};

TEST(LibraryPatchSet, AValidSetRendersAsTheEngineRendersIt) {
    SetBuilder set;
    set.sine(3).sine(4, 0.02f, 0.3f);
    set.op(OP_MIX, 5, {1, 0.5f, 0, 0, 0, 0, 0, 0}, {3, 4, 0, 0, 0, 0, 0, 0});
    set.gain_envelope(5, 2, 2);
    set.op(OP_COPY, 6, {}, {5});
    set.op(OP_CROP, 6, {}, {}, {10, 500});
    set.sequence(7, 2, 4, 108);
    const BankPtr bank = new_bank();
    const zoramel_patch_set view = view_of(set.data);
    ASSERT_EQ(zoramel_bank_render_patch_set(bank.get(), &view), ZORAMEL_OK) << zoramel_last_error();
    SampleBank direct;
    bank_setup(direct);
    auto engine = std::make_unique<EngineState>();
    render_patch_set(set.data.view(), direct, *engine);
    for (int slot = 0; slot < BANK_SLOTS; ++slot) {
        EXPECT_EQ(slot_of(bank.get(), slot), direct.slots[slot]) << "slot " << slot;
    }
    EXPECT_EQ(slot_of(bank.get(), 6).size(), 491u);
}

TEST(LibraryPatchSet, TheBuiltinSetsKeepToTheFormatsLimits) {
    SampleBank bank;
    bank_setup(bank);
    auto engine = std::make_unique<EngineState>();
    for (const DemoStep& step : demo_steps()) {
        SlotLengths lengths{};
        for (int slot = 0; slot < BANK_SLOTS; ++slot) lengths[slot] = slot_length(bank, slot);
        std::string error;
        EXPECT_TRUE(check_patch_set(step.patch_set().view(), lengths, &error)) << error;
        render_patch_set(step.patch_set().view(), bank, *engine);
        if (step.park_in_slot != 0) move_slot(bank, demo_slot::PHRASE, step.park_in_slot);
    }
}

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

struct Refusal {
    const char* what;
    std::function<void(SetBuilder&)> build;  // after a valid sine into slot 3
    const char* message;
    int32_t op_count = -2;  // -2: the ops built
};

const Refusal REFUSALS[] = {
    {"target slot 0", [](SetBuilder& s) { s.sine(0); },
     "op 1 (code 0x81): target slot 0 (must be 1..19)"},
    {"target slot 20", [](SetBuilder& s) { s.sine(20); }, "op 1 (code 0x81): target slot 20"},
    {"a copy of the scratch slot", [](SetBuilder& s) { s.op(OP_COPY, 4, {}, {0}); },
     "op 1 (code 0x08): source slot 0 (must be 1..19)"},
    {"a copy of a slot outside the bank", [](SetBuilder& s) { s.op(OP_COPY, 4, {}, {25}); },
     "source slot 25"},
    {"a mix of a slot outside the bank",
     [](SetBuilder& s) {
         s.op(OP_MIX, 4, {1, 1, 0, 0, 0, 0, 0, 0}, {3, 30, 0, 0, 0, 0, 0, 0});
     },
     "op 1 (code 0x09): source slot 30"},
    {"a cross-modulation by the scratch slot",
     [](SetBuilder& s) { s.op(OP_CROSS_MODULATE, 3, std::vector<float>(10, 0.5f), {0}); },
     "op 1 (code 0x15): modulator slot 0"},
    {"floats short",
     [](SetBuilder& s) {
         s.op(OP_SHAPED_SINE, 4, {0.1f, 0.5f, 0.5f}, {57});
     },
     "op 1 (code 0x81): the float stream ends before its values"},
    {"bytes short",
     [](SetBuilder& s) {
         s.op(OP_SHAPED_SINE, 4, {0.1f, 0.5f, 0.5f, 1}, {});
     },
     "op 1 (code 0x81): the byte stream ends before its values"},
    {"the tempo missing",
     [](SetBuilder& s) {
         s.op(OP_SEQUENCE, 4, {}, {1, 1, 12, 0, 0, 0, 0, 0});
     },
     "op 1 (code 0x07): the int stream ends before its values"},
    {"points short", [](SetBuilder& s) { s.gain_envelope(3, 3, 2); },
     "op 1 (code 0x57): the float stream ends before its values"},
    {"a NaN", [](SetBuilder& s) { s.sine(4, 0.1f, NOT_A_NUMBER); },
     "op 1 (code 0x81): float 3 of its share is nan (must be finite, at most 1e+06)"},
    {"an infinity", [](SetBuilder& s) { s.sine(4, 0.1f, -INFINITE); },
     "float 3 of its share is -inf"},
    {"a float too large", [](SetBuilder& s) { s.sine(4, 0.1f, 1e7f); },
     "float 3 of its share is 1e+07"},
    {"a table without points", [](SetBuilder& s) { s.gain_envelope(3, 0, 0); },
     "op 1 (code 0x57): a breakpoint table without points"},
    {"a sequence of no channels", [](SetBuilder& s) { s.sequence(4, 0, 4, 108); },
     "op 1 (code 0x07): a sequence of 0 channels (must be 1..16)"},
    {"a sequence of 17 channels", [](SetBuilder& s) { s.sequence(4, 17, 4, 108); },
     "a sequence of 17 channels"},
    {"too many events", [](SetBuilder& s) { s.sequence(4, 16, 100, 108); },
     "a sequence of 100 rows of 16 channels (at most 1600 events with an empty last row)"},
    {"a sequence tempo of 0", [](SetBuilder& s) { s.sequence(4, 1, 4, 0); },
     "a sequence tempo of 0 (must be positive)"},
    {"a negative sequence tempo", [](SetBuilder& s) { s.sequence(4, 1, 4, -5); },
     "a sequence tempo of -5"},
    {"eleven minutes", [](SetBuilder& s) { s.sine(4, 660.0f); },
     "op 1 (code 0x81): a length of 29106000 samples (must be 0..26460000)"},
    {"a negative duration", [](SetBuilder& s) { s.sine(4, -1.0f); }, "a length of -44100 samples"},
    {"a crop range too long",
     [](SetBuilder& s) {
         s.op(OP_CROP, 3, {}, {}, {0, 30000000});
     },
     "op 1 (code 0x1D): a length of 30000001 samples"},
    {"a crop range the wrong way",
     [](SetBuilder& s) {
         s.op(OP_CROP, 3, {}, {}, {10, 5});
     },
     "a length of -4 samples"},
    {"a crop range that overflows",
     [](SetBuilder& s) {
         s.op(OP_CROP, 3, {}, {}, {-2147483647 - 1, 2147483647});
     },
     "a length of 4294967296 samples"},
    {"a code beyond the per-kind tables", [](SetBuilder& s) { s.op(0x2C, 4, {}, {}); },
     "op 1 (code 0x2C): no op has this code (its table index 44 lies beyond the 32 entries)"},
    {"a bad op after good ones", [](SetBuilder& s) { s.sine(4).sine(5).sine(0); },
     "op 3 (code 0x81)"},
    {"a negative op count", [](SetBuilder&) {}, "-1 ops (must be 0..65536)", -1},
    {"more than twenty minutes in all", [](SetBuilder& s) { s.sine(4, 600.0f).sine(5, 600.0f); },
     "op 2 (code 0x81): the set would render 52922205 samples in all (at most 52920000: 20 "
     "minutes)"},
    {"nineteen ops of ten minutes",
     [](SetBuilder& s) {
         for (uint8_t slot = 1; slot <= 19; ++slot) s.sine(slot, 600.0f);
     },
     "op 2 (code 0x81): the set would render"},
};

TEST(LibraryPatchSet, SetsBeyondTheFormatsLimitsAreRefusedAndRenderNothing) {
    const BankPtr bank = new_bank();
    SetBuilder first;
    first.sine(2, 0.01f);
    const zoramel_patch_set before = view_of(first.data);
    ASSERT_EQ(zoramel_bank_render_patch_set(bank.get(), &before), ZORAMEL_OK);
    const std::vector<double> slot_2 = slot_of(bank.get(), 2);
    for (const Refusal& refusal : REFUSALS) {
        SCOPED_TRACE(refusal.what);
        SetBuilder set;
        set.sine(3);
        refusal.build(set);
        const zoramel_patch_set view =
            refusal.op_count == -2 ? view_of(set.data) : view_of(set.data, refusal.op_count);
        EXPECT_EQ(zoramel_bank_render_patch_set(bank.get(), &view), ZORAMEL_ERROR_FORMAT);
        const std::string message = zoramel_last_error();
        EXPECT_EQ(message.rfind("zoramel_bank_render_patch_set: ", 0), 0u) << message;
        EXPECT_NE(message.find(refusal.message), std::string::npos) << message;
        // Nothing rendered: not even the valid op before the bad one.
        for (const int slot : {3, 4, 5}) EXPECT_TRUE(slot_of(bank.get(), slot).empty()) << slot;
        EXPECT_EQ(slot_of(bank.get(), 2), slot_2);
    }
}

// The slots may hold thirty minutes together after any op, the bank's earlier slots and the
// scratch slot's copy of the op's result counted.
TEST(LibraryPatchSet, TheBanksSlotsHoldAtMostThirtyMinutesTogether) {
    SlotLengths lengths{};
    lengths[9] = lengths[10] = MAX_OP_SAMPLES;  // twenty minutes already held
    std::string error;
    SetBuilder fits;
    fits.sine(4, 300.0f);  // five minutes in slot 4 and five in the scratch slot
    EXPECT_TRUE(check_patch_set(fits.data.view(), lengths, &error)) << error;
    SetBuilder beyond;
    beyond.sine(4, 301.0f);
    EXPECT_FALSE(check_patch_set(beyond.data.view(), lengths, &error));
    EXPECT_EQ(error,
              "op 0 (code 0x81): the bank's slots would hold 79468200 samples together (at most "
              "79380000: 30 minutes, 635 MB)");
    // A slot emptied or overwritten no longer counts.
    SetBuilder freed;
    freed.op(OP_FREE, 9, {}, {}).sine(4, 301.0f);
    EXPECT_TRUE(check_patch_set(freed.data.view(), lengths, &error)) << error;
}

// The patch-set render with progress tells each op as it is done and stops after the op whose
// report returns 0, keeping what is complete; the call without progress renders the same.
TEST(LibraryPatchSet, ProgressFollowsTheOpsAndCanStopTheRender) {
    SetBuilder set;
    set.sine(3).sine(4, 0.02f).sine(5, 0.03f);
    const zoramel_patch_set view = view_of(set.data);
    struct Reports {
        std::vector<std::pair<int, int>> seen;
        int stop_after = 0;  // 0: never
    };
    const zoramel_progress_fn record = [](void* context, int done, int steps) {
        auto& reports = *static_cast<Reports*>(context);
        reports.seen.emplace_back(done, steps);
        return done == reports.stop_after ? 0 : 1;
    };
    const BankPtr whole = new_bank();
    Reports all;
    ASSERT_EQ(zoramel_bank_render_patch_set_with_progress(whole.get(), &view, record, &all),
              ZORAMEL_OK)
        << zoramel_last_error();
    EXPECT_EQ(all.seen, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    const BankPtr plain = new_bank();
    ASSERT_EQ(zoramel_bank_render_patch_set(plain.get(), &view), ZORAMEL_OK);
    ASSERT_EQ(
        zoramel_bank_render_patch_set_with_progress(new_bank().get(), &view, nullptr, nullptr),
        ZORAMEL_OK);
    for (int slot = 0; slot < BANK_SLOTS; ++slot) {
        EXPECT_EQ(slot_of(whole.get(), slot), slot_of(plain.get(), slot)) << slot;
    }

    const BankPtr stopped = new_bank();
    Reports two;
    two.stop_after = 2;
    EXPECT_EQ(zoramel_bank_render_patch_set_with_progress(stopped.get(), &view, record, &two),
              ZORAMEL_ERROR_CANCELLED);
    EXPECT_EQ(std::string(zoramel_last_error()),
              "zoramel_bank_render_patch_set_with_progress: stopped by its progress callback");
    EXPECT_EQ(two.seen.size(), 2u);
    EXPECT_EQ(slot_of(stopped.get(), 3), slot_of(plain.get(), 3));
    EXPECT_EQ(slot_of(stopped.get(), 4), slot_of(plain.get(), 4));
    EXPECT_TRUE(slot_of(stopped.get(), 5).empty());
    EXPECT_TRUE(slot_of(stopped.get(), 0).empty()) << "the scratch slot is left empty";
}

// Lengths that follow from the slots count what the ops before leave there.
TEST(LibraryPatchSet, LengthsFollowTheSlotsAsTheOpsBeforeLeaveThem) {
    SlotLengths lengths{};
    lengths[9] = MAX_OP_SAMPLES;
    SetBuilder set;
    set.op(OP_COPY, 4, {}, {9});  // a slot at the limit: allowed
    set.op(OP_FREE, 9, {}, {});   // emptied
    set.op(OP_MIX, 5, {1, 1, 0, 0, 0, 0, 0, 0}, {4, 9, 0, 0, 0, 0, 0, 0});
    std::string error;
    EXPECT_TRUE(check_patch_set(set.data.view(), lengths, &error)) << error;
    // An op reading a slot that an earlier op of the set filled past the limit cannot occur: the
    // earlier op is refused first.
    SetBuilder long_sine;
    long_sine.sine(4, 700.0f).op(OP_COPY, 5, {}, {4});
    EXPECT_FALSE(check_patch_set(long_sine.data.view(), SlotLengths{}, &error));
    EXPECT_EQ(error.rfind("op 0 (code 0x81): a length of", 0), 0u) << error;
}

}  // namespace
