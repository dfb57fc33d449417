// SPDX-License-Identifier: GPL-2.0-or-later
// What the benches share: the CPU they run on, rounds taken in a shuffled
// order, and each figure printed as min / median / max beside its goal.
#pragma once
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {

// ROMUX_BENCH_CPU names the CPUs to run on as taskset -c takes them ("3",
// "2,5", "4-7"); unset or empty, the bench runs wherever the system puts
// it. What to print about it; a list that cannot be used ends the bench.
inline std::string PinToBenchCpu()
{
    const char* list = std::getenv("ROMUX_BENCH_CPU");
    if (!list || !*list) return "not pinned (ROMUX_BENCH_CPU unset)";
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const char* at = list; *at;) {
        char* end = nullptr;
        const long first = std::strtol(at, &end, 10);
        long last = first;
        if (end != at && *end == '-') last = std::strtol(end + 1, &end, 10);
        if (end == at || first < 0 || last < first || last >= CPU_SETSIZE || (*end && *end != ',')) {
            std::fprintf(stderr, "ROMUX_BENCH_CPU=%s is not a list of CPUs (3, 2,5 or 4-7)\n", list);
            std::exit(2);
        }
        for (long cpu = first; cpu <= last; ++cpu) CPU_SET(static_cast<int>(cpu), &set);
        at = *end ? end + 1 : end;
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        std::perror("ROMUX_BENCH_CPU");
        std::exit(2);
    }
    return std::string("on CPU ") + list;
}

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread SpreadOf(std::vector<double> values)
{
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// Each body once a round, in a new order every round, so that no figure
// always follows the same one or always meets the machine at the same time.
inline void ShuffledRounds(int rounds, const std::vector<std::function<void()>>& bodies)
{
    std::vector<std::size_t> order(bodies.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t i : order) bodies[i]();
    }
}

// One line: the name, min / median / max in the unit, the goal, and whether
// the median meets it; a figure with no goal (null) is there for reference.
inline bool PrintFigure(const char* name, const Spread& s, const char* unit, const char* goal, bool met)
{
    const int decimals = s.max >= 10000 ? 0 : 3;  // counts and big times need no fraction
    std::printf("%-40s %10.*f %10.*f %10.*f %-9s", name, decimals, s.min, decimals, s.median, decimals, s.max, unit);
    if (goal) std::printf(" goal: %s  %s", goal, met ? "met" : "NOT MET");
    std::printf("\n");
    return met;
}

inline void PrintFigureHeader()
{
    std::printf("%-40s %10s %10s %10s\n", "", "min", "median", "max");
}

}  // namespace bench
