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

// The worker's share of the allowed CPUs: every workers'th of them from
// the worker'th (counted round when there are fewer CPUs than workers).
cpu_set_t ShareOf(const cpu_set_t& allowed, int worker, int workers)
{
    const int count = CPU_COUNT(&allowed);
    const int shares = workers < count ? workers : count;
    cpu_set_t share;
    CPU_ZERO(&share);
    for (int cpu = 0, index = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        if (index++ % shares == worker % shares) CPU_SET(cpu, &share);
    }
    return share;
}

}  // namespace

bool StartWorkerThread(std::thread& thread, void (*body)(void*), void* argument, int worker, int workers)
{
    if (!StartThreadWithoutSignals(thread, body, argument)) return false;
    cpu_set_t allowed;
    // A thread that cannot be pinned still works, only shared.
    if (workers >= 2 && sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2) {
        const cpu_set_t share = ShareOf(allowed, worker, workers);
        pthread_setaffinity_np(thread.native_handle(), sizeof share, &share);
    }
    return true;
}

int UsableCpus()
{
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
    const int count = CPU_COUNT(&cpus);
    return count > 0 ? count : 1;
}
