// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <system_error>

bool StartThreadWithoutSignals(std::thread& thread, void (*body)(void*), void* argument)
{
    // The new thread keeps the mask it starts with.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
        thread = std::thread(body, argument);
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

int UsableCpus()
{
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
    const int count = CPU_COUNT(&cpus);
    return count > 0 ? count : 1;
}
