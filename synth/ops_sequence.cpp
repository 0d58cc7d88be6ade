// SPDX-License-Identifier: MIT
// Ops that build a result from other bank slots: the offline note sequencer, slot copy and
// weighted slot mix. The source slots keep their content throughout the op.
#include <algorithm>
#include <cmath>

#include "synth/engine_state.h"
#include "synth/ops.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

constexpr int UNPITCHED_NOTE = 48;
constexpr int MIX_SOURCES = 8;

int channel_count(const Sequence& s) { return std::min<int>(s.channels, SEQUENCE_CHANNELS); }

// The event of (row, channel). Rows are `channels` events wide; the row after the last reads as
// empty.
SequenceEvent event_at(const Sequence& s, int32_t row, int channel) {
    const size_t index = static_cast<size_t>(row) * s.channels + channel;
    if (index >= s.events.size()) return {};
    return s.events[index];
}

double event_level(int volume) { return (volume - 1) / 99.0; }

// Decodes row `row` for every channel: note starts and volume changes from its own events, and
// each channel's level at the end of the row from the events of the row after it.
void enter_row(OpRun& run, const Sequence& s, int32_t row) {
    SequenceWork& w = work_of<SequenceWork>(run.work);
    w.current_row = row;
    for (int c = 0; c < channel_count(s); ++c) {
        SequenceChannel& ch = w.channels[c];
        const SequenceEvent e = event_at(s, row, c);
        const SequenceEvent next = event_at(s, row + 1, c);
        if (e.note != 0) {
            // A slot outside the bank cannot be played; it silences the channel like slot 0.
            ch.active = e.slot > 0 && e.slot < BANK_SLOTS;
            ch.slot = e.slot;
            ch.note = e.note;
            w.channel_speed[c] = std::pow(2.0, (ch.note - UNPITCHED_NOTE) / 12.0);
            run.engine.phase_block[c] = 0;
            ch.start_volume = e.volume != 0 ? event_level(e.volume) : 1.0;
        } else if (e.volume != 0) {
            ch.start_volume = event_level(e.volume);  // the playing note goes on at the new level
        }
        if (next.note != 0) ch.end_volume = 0;  // fade out before the next note starts
        else if (next.volume != 0) ch.end_volume = event_level(next.volume);
        else ch.end_volume = ch.start_volume;
    }
}

}  // namespace

// (ticks * 44100 * 60) / (tempo * 4 * 6): 12250 for 12 ticks at tempo 108.
double sequence_samples_per_row(const Sequence& s) {
    return (s.ticks_per_row * 2646000.0) / (s.tempo * 4.0 * 6.0);
}

void setup_sequence(OpRun& run) {
    SequenceWork& w = start_work<SequenceWork>(run.work);
    w.samples_per_row = sequence_samples_per_row(params_of<Sequence>(run.op));
    w.current_row = -1;  // so that sample 0 always decodes row 0
    for (int c = 0; c < SEQUENCE_CHANNELS; ++c) {
        w.channels[c] = SequenceChannel{false, 0, 0, 0, 0};
        w.channel_speed[c] = 1;
    }
}

// Channel c reads its slot at phase_block[c] (samples, advanced by 2^((note - 48) / 12) per
// sample) with a level gliding linearly from the row's start volume to its end volume.
double step_sequence(OpRun& run, int32_t i, double) {
    const Sequence& s = params_of<Sequence>(run.op);
    SequenceWork& w = work_of<SequenceWork>(run.work);
    const double row_position = i / w.samples_per_row;
    const auto row = static_cast<int32_t>(std::floor(row_position));
    if (row != w.current_row) enter_row(run, s, row);
    const double f = row_position - w.current_row;

    double out = 0;
    const int channels = channel_count(s);
    for (int c = 0; c < channels; ++c) {
        const SequenceChannel& ch = w.channels[c];
        if (!ch.active) continue;
        double& position = run.engine.phase_block[c];
        const double v = slot_read_linear(run.bank, ch.slot, position);
        position += w.channel_speed[c];
        out += ((1 - f) * ch.start_volume + f * ch.end_volume) * v;
    }
    return out;
}

// LEN is the source's length, so every index is inside it.
double step_copy(OpRun& run, int32_t i, double) {
    return run.bank.slots[params_of<SlotCopy>(run.op).source][i];
}

// out = sum of source j's sample i times weight j over the named sources (source j != 0). LEN is
// the longest named slot; a shorter one contributes silence past its end and is never read there.
double step_mix(OpRun& run, int32_t i, double) {
    const SlotMix& p = params_of<SlotMix>(run.op);
    double out = 0;
    for (int j = 0; j < MIX_SOURCES; ++j) {
        const int slot = p.source[j];
        if (slot == 0 || i >= slot_length(run.bank, slot)) continue;
        out += run.bank.slots[slot][i] * p.weight[j];
    }
    return out;
}
