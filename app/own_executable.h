// SPDX-License-Identifier: MIT
// The running program's own executable file: where it is and its bytes, for the data a made demo
// carries after its image (app/demo_payload.h). The platform's (app/own_executable_linux.cpp:
// /proc/self/exe; app/own_executable_windows.cpp: the module file name of the process).
#pragma once

#include <cstdio>
#include <string>

// The executable's path (UTF-8); empty when the system does not tell it.
std::string own_executable_path();

// The executable opened for binary reading, or null with the reason in *error.
FILE* open_own_executable(std::string* error);
