// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <system_error>

namespace {

// A slot for each worker that may be at work at once; a pair needs two.
constexpr int WorkerSlots = 8;
constexpr long StepPollNs = 1'000'000;

// Each on a cache line of its own: a worker marks its steps there on every
// byte while the other worker marks its own.
struct alignas(64) WorkerSlot {
    std::atomic<bool> used{false};
    std::atomic<bool> inStep{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);

WorkerSlot slots[WorkerSlots];
std::atomic<bool> stepsClosed{false};
thread_local WorkerSlot* ownSlot = nullptr;

WorkerSlot* ClaimSlot()
{
    for (WorkerSlot& slot : slots) {
        bool unused = false;
        if (slot.used.compare_exchange_strong(unused, true)) return &slot;
    }
    return nullptr;
}

void RunInSlot(void (*body)(void*), void* argument, WorkerSlot* slot)
{
    ownSlot = slot;
    body(argument);
    ownSlot = nullptr;
    slot->inStep.store(false);
    slot->used.store(false);
}

bool AnyStepUnderWay()
{
    for (const WorkerSlot& slot : slots)
        if (slot.inStep.load()) return true;
    return false;
}

}  // namespace

bool StartThreadWithoutSignals(std::thread& thread, void (*body)(void*), void* argument)
{
    // A worker whose steps could not be waited for is no worker.
    WorkerSlot* slot = ClaimSlot();
    if (!slot) return false;
    // The new thread keeps the mask it starts with.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
        thread = std::thread(RunInSlot, body, argument, slot);
    } catch (const std::system_error&) {
        started = false;
        slot->used.store(false);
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

// The step is marked before the gate is looked at, and the gate closed
// before the marks are: one of the two always sees the other.
bool EnterWorkerStep()
{
    if (!ownSlot) return true;
    ownSlot->inStep.store(true);
    if (!stepsClosed.load()) return true;
    ownSlot->inStep.store(false);
    return false;
}

void LeaveWorkerStep()
{
    if (ownSlot) ownSlot->inStep.store(false);
}

void CloseWorkerSteps(long limitNs)
{
    stepsClosed.store(true);
    const timespec step{0, StepPollNs};
    for (long waited = 0; AnyStepUnderWay() && waited < limitNs; waited += StepPollNs) nanosleep(&step, nullptr);
}
