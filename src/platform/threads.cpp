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

namespace {

// The worker'th CPU of the set, counted round; false for an empty set.
bool NthCpu(const cpu_set_t& allowed, int worker, cpu_set_t& one)
{
    const int count = CPU_COUNT(&allowed);
    if (count <= 0) return false;
    int wanted = worker % count;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || wanted-- > 0) continue;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return true;
    }
    return false;
}

}  // namespace

bool StartWorkerThread(std::thread& thread, void (*body)(void*), void* argument, int worker)
{
    if (!StartThreadWithoutSignals(thread, body, argument)) return false;
    cpu_set_t allowed, one;
    // A thread that cannot be pinned still works, only shared.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2 &&
        NthCpu(allowed, worker, one))
        pthread_setaffinity_np(thread.native_handle(), sizeof one, &one);
    return true;
}

int UsableCpus()
{
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
    const int count = CPU_COUNT(&cpus);
    return count > 0 ? count : 1;
}
