// SPDX-License-Identifier: MIT
// The number of CPUs the process may run on (its affinity, e.g. under taskset), at least 1.
// Implemented by synth/cpu_count_linux.cpp (Linux) and synth/cpu_count_windows.cpp.
#pragma once

int available_cpus();
