// The number of CPUs the process may run on (its affinity, e.g. under taskset), at least 1.
// Implemented by app/cpu_count.cpp (Linux) and app/cpu_count_windows.cpp.
#pragma once

int available_cpus();
