// SPDX-License-Identifier: GPL-2.0-or-later
// The workers of a job side by side: each on a CPU of its own when the
// process may use two or more, wherever it is put otherwise.
#include "platform/threads.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <string>
#include <thread>

namespace {

// The CPUs a worker may run on, as it finds them itself.
struct Seen {
    cpu_set_t cpus;
};

void Look(void* seen)
{
    auto* s = static_cast<Seen*>(seen);
    pthread_getaffinity_np(pthread_self(), sizeof s->cpus, &s->cpus);
}

// Two workers (and a third, which shares again) under the allowed set;
// what each may run on, as "CPUs of worker 0 | ... | ...".
std::string WorkersUnder(const cpu_set_t& allowed)
{
    return testkit::InChild([&] {
        if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) return std::string("cannot set the allowed CPUs");
        std::string report;
        for (int worker = 0; worker < 3; ++worker) {
            Seen seen{};
            std::thread thread;
            if (!StartWorkerThread(thread, Look, &seen, worker)) return std::string("no thread");
            thread.join();
            if (worker) report += " | ";
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &seen.cpus)) report += std::to_string(cpu) + " ";
        }
        return report;
    });
}

TEST(WorkerThreads, EachOnACpuOfItsOwnWhenThereAreTwo)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = -1, second = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &all)) continue;
        (first < 0 ? first : second) = cpu;
        if (second >= 0) break;
    }
    if (second < 0) GTEST_SKIP() << "this process may use one CPU only";

    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(first, &two);
    CPU_SET(second, &two);
    const std::string a = std::to_string(first) + " ", b = std::to_string(second) + " ";
    EXPECT_EQ(WorkersUnder(two), a + " | " + b + " | " + a);

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(second, &one);
    EXPECT_EQ(WorkersUnder(one), b + " | " + b + " | " + b) << "one CPU: as before";
}

}  // namespace
