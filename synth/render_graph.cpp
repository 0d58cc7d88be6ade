// SPDX-License-Identifier: MIT
#include "synth/render_graph.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "synth/cpu_count.h"
#include "synth/engine_state.h"
#include "synth/op_data.h"
#include "synth/op_kinds.h"
#include "synth/ops.h"
#include "synth/render.h"
#include "synth/sample_bank.h"

namespace {

constexpr int NO_NODE = -1;

// One content of one slot: the bank's content at the start, or what one op renders. A version
// never changes once it is complete; a later op on the same slot makes a new one.
struct Version {
    std::vector<double> samples;
    int32_t length = 0;      // known from the length rules before anything renders
    int producer = NO_NODE;  // the op that renders it; NO_NODE: complete from the start
    int readers_left = 0;    // ops that have still to take it
    bool final = false;      // the slot holds it after the last step
};

struct SlotRead {
    int slot;
    int version;
};

struct Node {
    std::unique_ptr<OpData> op;
    int step = 0;
    std::vector<SlotRead> reads;
    int output = 0;            // version
    std::vector<int> readers;  // nodes that read the output
    int producers_left = 0;    // producers of its reads that have not finished
    int32_t write_pos = 0;     // delay_write_pos at its start in the sequential render
    double cost = 0;           // estimated render time of this op
    double priority = 0;       // estimated time from its start to the end of its longest chain
};

bool is_bank_slot(int slot) { return slot > SCRATCH_SLOT && slot < BANK_SLOTS; }

// The slots whose samples or length the op's rules read, next to its own target. False when the
// op names the scratch slot or a slot outside the bank: its result could then depend on the
// order in which the calls share the scratch slot, so the steps must run one after another.
bool slots_read(const OpData& op, std::vector<int>& slots) {
    slots.clear();
    if (!is_bank_slot(op.target)) return false;
    op_slots_read(op, slots);
    return std::all_of(slots.begin(), slots.end(), is_bank_slot);
}

struct Plan {
    std::vector<Node> nodes;
    std::vector<Version> versions;
    std::vector<int> nodes_per_step;
    std::array<int, BANK_SLOTS> final_version{};
    int32_t final_write_pos = 0;
};

int add_version(Plan& plan, int32_t length, int producer) {
    Version v;
    v.length = length;
    v.producer = producer;
    plan.versions.push_back(std::move(v));
    return static_cast<int>(plan.versions.size()) - 1;
}

// Walks the steps in order as the sequential render would, giving every op the versions of the
// slots it reads and a new version of its target.
bool build_plan(const RenderStep* steps, int count, SampleBank& bank, int32_t write_pos,
                Plan& plan) {
    std::array<int, BANK_SLOTS> current{};
    for (int s = 0; s < BANK_SLOTS; ++s)
        current[s] = add_version(plan, slot_length(bank, s), NO_NODE);
    const int empty = add_version(plan, 0, NO_NODE);
    plan.nodes_per_step.assign(static_cast<size_t>(count), 0);
    std::vector<int> slots;
    for (int k = 0; k < count; ++k) {
        const RenderStep& step = steps[k];
        StreamCursor cursor;
        for (int n = 0; n < step.set.op_count; ++n) {
            auto op = std::make_unique<OpData>();
            read_op(step.set, n, cursor, *op);
            if (!slots_read(*op, slots)) return false;
            if (op_kind(op->code).releases_target) {
                current[op->target] = empty;
                continue;
            }
            SlotLengths lengths;
            for (int s = 0; s < BANK_SLOTS; ++s) lengths[s] = plan.versions[current[s]].length;
            const int32_t len = std::max<int32_t>(op_length(*op, lengths), 0);
            const int id = static_cast<int>(plan.nodes.size());
            Node node;
            node.step = k;
            node.cost = len * op_kind(op->code).ns_per_sample;
            node.write_pos = write_pos;
            write_pos =
                static_cast<int32_t>((write_pos + static_cast<int64_t>(len)) % DELAY_LINE_LENGTH);
            for (int s : slots) {
                node.reads.push_back({s, current[s]});
                Version& v = plan.versions[current[s]];
                v.readers_left += 1;
                if (v.producer != NO_NODE) {
                    plan.nodes[v.producer].readers.push_back(id);
                    node.producers_left += 1;
                }
            }
            node.output = add_version(plan, len, id);
            current[op->target] = node.output;
            node.op = std::move(op);
            plan.nodes.push_back(std::move(node));
            plan.nodes_per_step[k] += 1;
        }
        if (step.move_from != 0) {
            if (!is_bank_slot(step.move_from) || !is_bank_slot(step.move_to)) return false;
            current[step.move_to] = current[step.move_from];
            current[step.move_from] = empty;
        }
    }
    plan.final_write_pos = write_pos;
    // After at least one render call the scratch slot is empty, as render_patch_set leaves it.
    if (count > 0) current[SCRATCH_SLOT] = empty;
    for (int s = 0; s < BANK_SLOTS; ++s) {
        plan.final_version[s] = current[s];
        plan.versions[current[s]].final = true;
    }
    // Readers come after their producers, so one backward pass gives every chain's length.
    for (int i = static_cast<int>(plan.nodes.size()) - 1; i >= 0; --i) {
        Node& node = plan.nodes[i];
        double longest = 0;
        for (int r : node.readers) longest = std::max(longest, plan.nodes[r].priority);
        node.priority = node.cost + longest;
    }
    for (int s = 0; s < BANK_SLOTS; ++s)
        plan.versions[s].samples = std::move(bank.slots[s]);  // the starting versions
    return true;
}

// The run: ready ops wait in `ready`; workers take the most urgent one, render it and release its
// readers. Everything but the rendering itself happens under `lock`.
struct Run {
    Plan& plan;
    std::mutex lock;
    std::condition_variable work_or_end;
    std::condition_variable progress;
    std::vector<int> ready;
    std::vector<int> step_nodes_left;
    int nodes_left = 0;
    bool stopped = false;
};

// Takes the highest-priority ready op, or NO_NODE once everything is done.
int take_ready(Run& run, std::unique_lock<std::mutex>& held) {
    run.work_or_end.wait(
        held, [&run] { return !run.ready.empty() || run.nodes_left == 0 || run.stopped; });
    if (run.ready.empty() || run.stopped) return NO_NODE;
    auto best = std::max_element(run.ready.begin(), run.ready.end(), [&run](int a, int b) {
        return run.plan.nodes[a].priority < run.plan.nodes[b].priority;
    });
    const int id = *best;
    run.ready.erase(best);
    return id;
}

// Puts the op's reads into the private bank: the last reader of a version that nobody needs
// afterwards takes its buffer, every other reader a copy.
void take_reads(Run& run, const Node& node, SampleBank& own) {
    for (const SlotRead& r : node.reads) {
        Version& v = run.plan.versions[r.version];
        v.readers_left -= 1;
        if (v.readers_left == 0 && !v.final) own.slots[r.slot] = std::move(v.samples);
        else own.slots[r.slot] = v.samples;
    }
}

void finish_node(Run& run, int id, std::vector<double>&& samples) {
    Plan& plan = run.plan;
    Node& node = plan.nodes[id];
    Version& out = plan.versions[node.output];
    if (out.readers_left > 0 || out.final) out.samples = std::move(samples);
    for (int r : node.readers)
        if (--plan.nodes[r].producers_left == 0) run.ready.push_back(r);
    run.step_nodes_left[node.step] -= 1;
    run.nodes_left -= 1;
}

void worker(Run& run, int helper_threads) {
    auto engine = std::make_unique<EngineState>();
    engine->helper_threads = helper_threads;
    auto work = std::make_unique<OpWork>();
    auto own = std::make_unique<SampleBank>();
    allocate_delay_lines(*engine);
    std::unique_lock<std::mutex> held(run.lock);
    for (;;) {
        const int id = take_ready(run, held);
        if (id == NO_NODE) break;
        const Node& node = run.plan.nodes[id];
        take_reads(run, node, *own);
        held.unlock();

        engine->delay_write_pos = node.write_pos;
        render_op(*node.op, *own, *engine, *work, OpCommit::move);
        std::vector<double> samples = std::move(own->slots[node.op->target]);
        for (std::vector<double>& slot : own->slots) slot = std::vector<double>();
        release_delay_pages(*engine);

        held.lock();
        finish_node(run, id, std::move(samples));
        run.work_or_end.notify_all();
        run.progress.notify_one();
    }
    release_delay_lines(*engine);
}

}  // namespace

bool render_steps_in_parallel(const RenderStep* steps, int count, SampleBank& bank,
                              EngineState& engine, int threads, StepDone step_done, void* context) {
    Plan plan;
    if (!build_plan(steps, count, bank, engine.delay_write_pos, plan)) return false;

    Run run{plan, {}, {}, {}, {}, plan.nodes_per_step, static_cast<int>(plan.nodes.size())};
    for (int i = 0; i < static_cast<int>(plan.nodes.size()); ++i)
        if (plan.nodes[i].producers_left == 0) run.ready.push_back(i);
    std::vector<std::thread> workers;
    const int worker_count = std::max(1, std::min(threads, static_cast<int>(plan.nodes.size())));
    // With CPUs to spare, an op may split off the part of its work that does not depend on its
    // signal (the comb reverb's modulation): the longest chains end with such ops.
    const int helpers = threads >= 12 ? 6 : threads >= 8 ? 3 : threads >= 4 ? 1 : 0;
    for (int t = 0; t < worker_count; ++t) workers.emplace_back(worker, std::ref(run), helpers);

    // Report the steps in order as they complete.
    {
        std::unique_lock<std::mutex> held(run.lock);
        for (int k = 0; k < count && !run.stopped; ++k) {
            run.progress.wait(held, [&run, k] { return run.step_nodes_left[k] == 0; });
            if (!step_done) continue;
            held.unlock();
            const bool go_on = step_done(k, context);
            held.lock();
            if (!go_on) {
                run.stopped = true;
                run.work_or_end.notify_all();
            }
        }
    }
    for (std::thread& t : workers) t.join();

    for (int s = 0; s < BANK_SLOTS; ++s)
        bank.slots[s] = std::move(plan.versions[plan.final_version[s]].samples);
    engine.delay_write_pos = plan.final_write_pos;
    return true;
}

bool render_steps(const RenderStep* steps, int count, SampleBank& bank, EngineState& engine,
                  int threads, StepDone step_done, void* context) {
    if (threads <= 0) threads = available_cpus();
    if (threads > 1) {
        // The parallel run reports a stop only through step_done: the relay notes it.
        struct Relay {
            StepDone step_done;
            void* context;
            bool stopped = false;
        } relay{step_done, context};
        const StepDone relay_step = [](int step, void* relay_context) {
            Relay& r = *static_cast<Relay*>(relay_context);
            if (r.step_done == nullptr || r.step_done(step, r.context)) return true;
            r.stopped = true;
            return false;
        };
        if (render_steps_in_parallel(steps, count, bank, engine, threads, relay_step, &relay))
            return !relay.stopped;
    }
    for (int k = 0; k < count; ++k) {
        render_patch_set(steps[k].set, bank, engine);
        if (steps[k].move_from != 0) move_slot(bank, steps[k].move_from, steps[k].move_to);
        if (step_done != nullptr && !step_done(k, context)) return false;
    }
    return true;
}
