// How close a settle delay comes to its deadline: 100,000 delays each of 1, 2
// and 4 units of 500 ns on a port that must be waited for, timed with the
// monotonic clock around each call. The overshoot is the time beyond the
// asked length, less the cost of an empty timing (its median); a delay is
// short when even the cheapest empty timing would not make up for it.
#include "platform/ports/busy_wait.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/ports.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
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
    std::printf("settle wait by %s; an empty timing costs %lld ns (median), %lld ns at least\n",
                BusyWaitUsesCounter() ? "the calibrated time-stamp counter" : "the monotonic clock", timing, cheapest);
    bool met = true;
    for (unsigned units : {1u, 2u, 4u}) {
        const long long asked = static_cast<long long>(units) * Unit;
        std::vector<long long> over(Calls);
        int shortCount = 0;
        for (long long& o : over) {
            const long long start = Now();
            SettleDelay(port, units);
            const long long elapsed = Now() - start;
            if (elapsed - cheapest < asked) ++shortCount;
            o = elapsed - timing - asked;
        }
        const long long median = Median(over);
        const bool ok = median <= GoalNanoseconds && shortCount == 0;
        met = met && ok;
        std::printf("settle %u unit(s) (%lld ns): median overshoot %lld ns (goal <= %.0f ns), short %d of %d "
                    "(goal 0)  %s\n",
                    units, asked, median, GoalNanoseconds, shortCount, Calls, ok ? "met" : "NOT MET");
    }
    AttachPort(1, 0, nullptr, nullptr);
    return met ? 0 : 1;
}
