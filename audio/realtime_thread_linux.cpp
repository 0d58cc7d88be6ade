// SPDX-License-Identifier: MIT
#include "audio/realtime_thread.h"

#include <pthread.h>

#include <chrono>
#include <thread>

#include "audio/alsa_device.h"

bool realtime_thread_start(RealtimeThread& thread, const char* name, void (*body)(void*),
                           void* argument) {
    auto* started = new std::thread([name, body, argument]() {
        raise_thread_priority();  // without permission the thread runs at normal priority
        pthread_setname_np(pthread_self(), name);
        body(argument);
    });
    thread.handle = started;
    return true;
}

bool realtime_thread_started(const RealtimeThread& thread) { return thread.handle != nullptr; }

void realtime_thread_join(RealtimeThread& thread) {
    auto* running = static_cast<std::thread*>(thread.handle);
    if (running == nullptr) return;
    running->join();
    delete running;
    thread.handle = nullptr;
}

void sleep_milliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
