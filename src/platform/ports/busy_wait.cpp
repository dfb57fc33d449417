#include "platform/ports/busy_wait.h"

#include <ctime>

namespace {

constexpr long long NanosecondsPerSecond = 1000000000LL;

long long Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * NanosecondsPerSecond + t.tv_nsec;
}

}  // namespace

void BusyWait(unsigned long long nanoseconds)
{
    const long long end = Now() + static_cast<long long>(nanoseconds);
    while (Now() < end) {
    }
}
