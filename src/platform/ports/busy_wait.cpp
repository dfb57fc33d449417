// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/busy_wait.h"

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define ROMUX_HAVE_TSC 1
#endif

namespace {

constexpr long long NanosecondsPerSecond = 1000000000LL;
constexpr long long CalibrationNanoseconds = 2000000;  // 2 ms: the error stays far below 1 ns per us
// Rounds the rate up by a little more than the calibration's error, so that
// the wait is never short.
constexpr double RateMargin = 1.0001;

bool prepared = false;
bool useCounter = false;
double ticksPerNanosecond = 0;

long long Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * NanosecondsPerSecond + t.tv_nsec;
}

void WaitOnClock(unsigned long long nanoseconds)
{
    const long long end = Now() + static_cast<long long>(nanoseconds);
    while (Now() < end) {
    }
}

#ifdef ROMUX_HAVE_TSC
// Both flags, or the counter may stop in a sleep state or change its rate
// with the processor's clock.
bool InvariantCounter()
{
    const int fd = open("/proc/cpuinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static char text[16384];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* flags = std::strstr(text, "\nflags");
    if (!flags) return false;
    const char* end = std::strchr(flags + 1, '\n');
    const auto has = [&](const char* flag) {
        const char* at = std::strstr(flags, flag);
        return at && (!end || at < end);
    };
    return has(" constant_tsc") && has(" nonstop_tsc");
}

void Calibrate()
{
    // The counter is read on both sides of each clock read, and the rate
    // taken from the outer pair: it can come out a little high, never low.
    // The first clock read of a process is far slower than the others, so
    // it is made before.
    Now();
    const unsigned long long c0 = __rdtsc();
    const long long t0 = Now();
    long long t1 = t0;
    while (t1 - t0 < CalibrationNanoseconds) t1 = Now();
    const unsigned long long c1 = __rdtsc();
    ticksPerNanosecond = static_cast<double>(c1 - c0) / static_cast<double>(t1 - t0) * RateMargin;
    useCounter = ticksPerNanosecond > 0;
}

void WaitOnCounter(unsigned long long nanoseconds)
{
    const unsigned long long start = __rdtsc();
    const auto ticks = static_cast<unsigned long long>(static_cast<double>(nanoseconds) * ticksPerNanosecond) + 1;
    while (__rdtsc() - start < ticks) {
    }
}
#endif

}  // namespace

void PrepareBusyWait()
{
    if (prepared) return;
    prepared = true;
#ifdef ROMUX_HAVE_TSC
    if (InvariantCounter()) Calibrate();
#endif
}

void BusyWait(unsigned long long nanoseconds)
{
#ifdef ROMUX_HAVE_TSC
    if (useCounter) {
        WaitOnCounter(nanoseconds);
        return;
    }
#endif
    WaitOnClock(nanoseconds);
}

bool BusyWaitUsesCounter() { return useCounter; }
