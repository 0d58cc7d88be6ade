// SPDX-License-Identifier: MIT
// The streaming thread's host: a thread at the highest priority a normal process may give it
// (time-critical on Windows; nice -20 on Linux where permitted, else normal), and the sleep its
// loop waits with. Implemented by audio/realtime_thread_linux.cpp (Linux) and
// audio/realtime_thread_windows.cpp (CreateThread, SetThreadPriority, Sleep).
#pragma once

struct RealtimeThread {
    void* handle = nullptr;  // the platform's thread object; null when none runs
};

// Starts body(argument) on a new thread named `name` (where the system keeps names) and raises
// its priority. False when no thread could be created.
bool realtime_thread_start(RealtimeThread& thread, const char* name, void (*body)(void*),
                           void* argument);
// True from a successful start until the join.
bool realtime_thread_started(const RealtimeThread& thread);
// Waits for the thread to end and forgets it.
void realtime_thread_join(RealtimeThread& thread);

void sleep_milliseconds(int milliseconds);
