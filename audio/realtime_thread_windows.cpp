// SPDX-License-Identifier: MIT
#include "audio/realtime_thread.h"

#include <windows.h>

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* argument;
};

DWORD WINAPI run_thread(LPVOID parameter) {
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    start.body(start.argument);
    return 0;
}

}  // namespace

// The name stays unused: setting one (SetThreadDescription) needs Windows 10.
bool realtime_thread_start(RealtimeThread& thread, const char* /*name*/, void (*body)(void*),
                           void* argument) {
    auto* start = new ThreadStart{body, argument};
    // Created suspended, so that it runs at time-critical priority from its first instruction.
    HANDLE handle = CreateThread(nullptr, 0, run_thread, start, CREATE_SUSPENDED, nullptr);
    if (handle == nullptr) {
        delete start;
        return false;
    }
    SetThreadPriority(handle, THREAD_PRIORITY_TIME_CRITICAL);
    ResumeThread(handle);
    thread.handle = handle;
    return true;
}

bool realtime_thread_started(const RealtimeThread& thread) { return thread.handle != nullptr; }

void realtime_thread_join(RealtimeThread& thread) {
    if (thread.handle == nullptr) return;
    WaitForSingleObject(thread.handle, INFINITE);
    CloseHandle(thread.handle);
    thread.handle = nullptr;
}

void sleep_milliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }
