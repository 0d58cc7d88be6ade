// SPDX-License-Identifier: MIT
// Stand-alone probe for bench/run: renders the start-up schedule and prints either its wall and
// CPU time per run or the digest of the resulting bank. It uses only the schedule's entry point,
// so bench/run can build it against any revision of the engine, the baseline included.
//
//   render_probe --time N   N renders; one line "wall_ms cpu_ms" per render
//   render_probe --digest   one render; the FNV-1a digest of the bank, as the digest test forms it
//
// The number of render threads follows the CPUs the process may run on: under `taskset -c 0`
// the engine takes its sequential path.
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "synth/engine_state.h"
// The bank's header moved from app/ to synth/, and the start-up render's entry point was once
// render_schedule; the probe also builds against older revisions.
#if __has_include("synth/sample_bank.h")
#include "synth/sample_bank.h"
#else
#include "app/sample_bank.h"
#endif
#if __has_include("app/startup_render.h")
#include "app/startup_render.h"
inline void render_bank(SampleBank& bank, EngineState& engine) {
    startup_render(bank, engine, false);
}
#else
#include "app/render_schedule.h"
inline void render_bank(SampleBank& bank, EngineState& engine) {
    render_schedule(bank, engine, false);
}
#endif

#include "bank_digest.h"

namespace {

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--digest") == 0) {
        auto bank = std::make_unique<SampleBank>();
        auto engine = std::make_unique<EngineState>();
        render_bank(*bank, *engine);
        std::printf("0x%016" PRIx64 "\n", bank_digest(*bank));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--time") == 0) {
        const int runs = std::atoi(argv[2]);
        for (int r = 0; r < runs; ++r) {
            auto bank = std::make_unique<SampleBank>();
            auto engine = std::make_unique<EngineState>();
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = cpu_ms();
            render_bank(*bank, *engine);
            const double c1 = cpu_ms();
            const auto t1 = std::chrono::steady_clock::now();
            std::printf("%.2f %.2f\n", std::chrono::duration<double, std::milli>(t1 - t0).count(),
                        c1 - c0);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: render_probe --digest | --time N\n");
    return 2;
}
