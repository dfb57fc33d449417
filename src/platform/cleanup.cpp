// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cleanup.h"

#include "platform/messages.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Far more than the platform and the console push; running out is a fault
// of the program, never of the machine it runs on.
constexpr int MaxCleanups = 64;

void (*cleanups[MaxCleanups])();
volatile sig_atomic_t cleanupCount = 0;

}  // namespace

void PushCleanup(void (*undo)())
{
    if (cleanupCount == MaxCleanups) {
        // Going on would leave this step's set-up in place at exit; the
        // abort still runs the steps that were kept.
        SayError("more than " + std::to_string(MaxCleanups) + " undo steps");
        std::abort();
    }
    cleanups[cleanupCount] = undo;
    cleanupCount = cleanupCount + 1;
}

void PushCleanupOnce(void (*undo)())
{
    for (int i = 0; i < cleanupCount; ++i)
        if (cleanups[i] == undo) return;
    PushCleanup(undo);
}

// Each undo is taken off the stack before it runs, so a signal that arrives
// during PlatformStop never runs one twice.
void PlatformStop()
{
    while (cleanupCount > 0) {
        const int top = cleanupCount - 1;
        cleanupCount = top;
        cleanups[top]();
    }
}
