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
    // The middle half of the rounds lies between these: what tells whether
    // the median is resolved, as one slow round (an interrupt) does not.
    double lowQuarter = 0;
    double highQuarter = 0;
};

inline Spread SpreadOf(std::vector<double> values)
{
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return {values.front(), values[n / 2], values.back(), values[n / 4], values[(3 * n) / 4]};
}

inline Spread Scaled(const Spread& s, double factor)
{
    return {s.min * factor, s.median * factor, s.max * factor, s.lowQuarter * factor, s.highQuarter * factor};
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

// The figures with a goal that were missed, and those that could not be
// told on this machine, so far.
inline int missedFigures = 0;
inline int unresolvedFigures = 0;

// When the middle half of the rounds spreads wider than this share of
// their median, with the goal among them, the rounds cannot tell whether
// the goal is met: the machine is too busy for the figure.
constexpr double ResolvableSpread = 0.25;

enum class Verdict { Met, NotMet, Unresolved };

inline const char* VerdictText(Verdict verdict)
{
    return verdict == Verdict::Met ? "met" : verdict == Verdict::NotMet ? "NOT MET" : "UNRESOLVED";
}

inline void PrintLine(const char* name, const Spread& s, const char* unit)
{
    const int decimals = s.max >= 10000 ? 0 : 3;  // counts and big times need no fraction
    std::printf("%-40s %10.*f %10.*f %10.*f %-9s", name, decimals, s.min, decimals, s.median, decimals, s.max, unit);
}

// One line: the name, min / median / max in the unit, the goal, and whether
// the median meets it; a figure with no goal (null) is there for reference.
// For a figure that is exact, or a goal that is not the spread's.
inline bool PrintFigure(const char* name, const Spread& s, const char* unit, const char* goal, bool met)
{
    PrintLine(name, s, unit);
    if (goal) std::printf(" goal: %s  %s", goal, met ? "met" : "NOT MET");
    std::printf("\n");
    if (goal && !met) ++missedFigures;
    return met;
}

// A timed figure, judged by its median; but when its rounds lie on both
// sides of the goal and spread too wide, it says so rather than pass or
// fail. True only when met.
template <typename Meets>
bool PrintJudged(const char* name, const Spread& s, const char* unit, const char* goal, Meets meets)
{
    const bool agreed = meets(s.lowQuarter) == meets(s.highQuarter);
    const bool tight = s.median != 0 &&
                       (s.highQuarter - s.lowQuarter) / (s.median < 0 ? -s.median : s.median) <= ResolvableSpread;
    const Verdict verdict = !agreed && !tight ? Verdict::Unresolved : meets(s.median) ? Verdict::Met : Verdict::NotMet;
    PrintLine(name, s, unit);
    std::printf(" goal: %s  %s\n", goal, VerdictText(verdict));
    if (verdict == Verdict::NotMet) ++missedFigures;
    if (verdict == Verdict::Unresolved) {
        ++unresolvedFigures;
        std::printf("  (the middle half of the rounds lies on both sides of the goal and spreads by more than "
                    "%.0f %% of their median: this machine is too busy now to tell)\n",
                    ResolvableSpread * 100);
    }
    return verdict == Verdict::Met;
}

// The bench's exit status: 1 when a goal was missed or something else
// failed (ok false), 2 when none was but a figure could not be told, else 0.
inline int ExitStatus(bool ok)
{
    if (!ok || missedFigures > 0) return 1;
    if (unresolvedFigures > 0) {
        std::printf("%d figure(s) cannot be resolved on this machine now: not passed\n", unresolvedFigures);
        return 2;
    }
    return 0;
}

inline void PrintFigureHeader()
{
    std::printf("%-40s %10s %10s %10s\n", "", "min", "median", "max");
}

}  // namespace bench
