// The program's commands, one source file each. Each returns the process exit status.
#pragma once

#include "app/options.h"

int run_demo(const Options& options);            // app/driver.cpp
int run_export_samples(const Options& options);  // app/export_samples.cpp
int run_export_xm(const Options& options);       // app/export_xm.cpp
int run_play(const Options& options);            // app/play_file.cpp
