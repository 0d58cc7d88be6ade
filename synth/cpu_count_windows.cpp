// SPDX-License-Identifier: MIT
#include "synth/cpu_count.h"

#include <windows.h>

#include <algorithm>
#include <bitset>

int available_cpus() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    return std::max<int>(1, static_cast<int>(std::bitset<sizeof process * 8>(process).count()));
}
