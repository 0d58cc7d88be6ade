// SPDX-License-Identifier: MIT
// The program's commands, one source file each. Each returns the process exit status.
#pragma once

#include "app/options.h"

struct DemoPayload;

// Exit statuses (an interrupted run ends with 128 + the signal: console_interrupt_status).
inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_FAILED = 1;  // a file or the audio device cannot be used
inline constexpr int STATUS_USAGE = 2;   // a usage error: bad, missing or clashing options

int run_demo(const Options& options);            // app/driver.cpp
int run_export_samples(const Options& options);  // app/export_samples.cpp
int run_export_slot(const Options& options);     // --patches --slot --wav: app/export_samples.cpp
int run_export_xm(const Options& options);       // app/export_xm.cpp
int run_play(const Options& options);            // app/play_file.cpp
int run_info(const Options& options);            // app/module_info.cpp
int run_list_devices(const Options& options);    // app/list_devices.cpp
int run_make_demo(const Options& options);       // app/make_demo.cpp
// A made demo's own run, with the payload its program carries: app/made_demo.cpp.
int run_made_demo(const Options& options, const DemoPayload& payload);
int run_audition(const Options& options);  // --patches --audition: app/audition.cpp
