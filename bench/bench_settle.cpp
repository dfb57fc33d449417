// SPDX-License-Identifier: GPL-2.0-or-later
// How close a settle delay comes to its deadline: 100,000 delays each of 1, 2
// and 4 units of 500 ns on a port that must be waited for, timed with the
// monotonic clock around each call, the three lengths taken in a new random
// order each time. The overshoot is the time beyond the asked length, less
// the cost of an empty timing (its median); a delay is short when even the
// cheapest empty timing would not make up for it. The goal is on the median:
// the max is whatever the system took from the CPU in between.
#include "bench_kit.h"

#include "platform/ports/busy_wait.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/ports.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr unsigned Unit = 500;
constexpr int Calls = 100000;
constexpr double GoalNanoseconds = 25;

long long Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long Median(std::vector<long long> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void Quiet(void*, int, uint8_t) {}
uint8_t Low(void*, int) { return 0; }
const PortBackend waited{"waited", Quiet, Low, nullptr};

}  // namespace

int main()
{
    const std::string where = bench::PinToBenchCpu();
    AttachPort(1, 0x378, &waited, nullptr);
    SetDelayUnit(Unit);
    const PortHandle port = PortHandleOf(0x378);
    std::vector<long long> empty(Calls);
    for (long long& t : empty) {
        const long long start = Now();
        t = Now() - start;
    }
    const long long timing = Median(empty);
    const long long cheapest = *std::min_element(empty.begin(), empty.end());
    std::printf("settle wait by %s, %s; an empty timing costs %lld ns (median), %lld ns at least\n",
                BusyWaitUsesCounter() ? "the calibrated time-stamp counter" : "the monotonic clock", where.c_str(),
                timing, cheapest);

    const std::vector<unsigned> lengths = {1, 2, 4};
    std::vector<std::vector<double>> over(lengths.size());
    std::vector<int> shortCount(lengths.size());
    std::vector<std::function<void()>> bodies;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        bodies.push_back([&, i] {
            const long long asked = static_cast<long long>(lengths[i]) * Unit;
            const long long start = Now();
            SettleDelay(port, lengths[i]);
            const long long elapsed = Now() - start;
            if (elapsed - cheapest < asked) ++shortCount[i];
            over[i].push_back(static_cast<double>(elapsed - timing - asked));
        });
    }
    bench::ShuffledRounds(Calls, bodies);

    bool met = true;
    char goal[64];
    std::snprintf(goal, sizeof goal, "median <= %.0f ns", GoalNanoseconds);
    bench::PrintFigureHeader();
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "overshoot of %u unit(s) (%u ns)", lengths[i], lengths[i] * Unit);
        const bench::Spread s = bench::SpreadOf(over[i]);
        met = bench::PrintJudged(name, s, "ns", goal, [](double ns) { return ns <= GoalNanoseconds; }) && met;
        std::printf("  short: %d of %d   goal: 0  %s\n", shortCount[i], Calls, shortCount[i] == 0 ? "met" : "NOT MET");
        met = met && shortCount[i] == 0;
    }
    AttachPort(1, 0, nullptr, nullptr);
    return bench::ExitStatus(met);
}
