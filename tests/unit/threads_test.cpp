// SPDX-License-Identifier: GPL-2.0-or-later
// The workers of a job side by side: each on CPUs of its own when the
// process may use two or more, wherever it is put otherwise.
#include "platform/threads.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <string>
#include <thread>
#include <vector>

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

// The workers of a job under the allowed set; what each may run on, as
// "CPUs of worker 0 | ... | ...".
std::string WorkersUnder(const cpu_set_t& allowed, int workers)
{
    return testkit::InChild([&] {
        if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) return std::string("cannot set the allowed CPUs");
        std::string report;
        for (int worker = 0; worker < workers; ++worker) {
            Seen seen{};
            std::thread thread;
            if (!StartWorkerThread(thread, Look, &seen, worker, workers)) return std::string("no thread");
            thread.join();
            if (worker) report += " | ";
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &seen.cpus)) report += std::to_string(cpu) + " ";
        }
        return report;
    });
}

// The first count CPUs this process may use, as a set and as "0 3 ".
bool FirstCpus(int count, cpu_set_t& set, std::vector<std::string>& names)
{
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) != 0) return false;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(names.size()) < count; ++cpu) {
        if (!CPU_ISSET(cpu, &all)) continue;
        CPU_SET(cpu, &set);
        names.push_back(std::to_string(cpu) + " ");
    }
    return static_cast<int>(names.size()) == count;
}

TEST(WorkerThreads, EachOnCpusOfItsOwnWhenThereAreTwoOrMore)
{
    cpu_set_t two, three, one;
    std::vector<std::string> a, b, c;
    if (!FirstCpus(3, three, c)) GTEST_SKIP() << "this process may use fewer than three CPUs";
    ASSERT_TRUE(FirstCpus(2, two, a));
    EXPECT_EQ(WorkersUnder(two, 2), a[0] + " | " + a[1]) << "one CPU each";
    EXPECT_EQ(WorkersUnder(three, 2), c[0] + c[2] + " | " + c[1]) << "disjoint shares of three";
    EXPECT_EQ(WorkersUnder(two, 3), a[0] + " | " + a[1] + " | " + a[0]) << "more workers than CPUs: round again";
    ASSERT_TRUE(FirstCpus(1, one, b));
    EXPECT_EQ(WorkersUnder(one, 2), b[0] + " | " + b[0]) << "one CPU: as before";
}

}  // namespace
