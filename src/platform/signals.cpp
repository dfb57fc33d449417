// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/signals.h"

#include "platform/cleanup.h"
#include "platform/console/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <signal.h>

namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool exitHookInstalled = false;
volatile sig_atomic_t deferringStops = 0;
// Read by the pair's threads while a handler may set it: an atomic that
// needs no lock, so that the handler may touch it.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile sig_atomic_t holdingStops = 0;
std::atomic<int> heldSignal{0};

void OnSignal(int signal);

// Everything given back, then the signal does what it would have done.
void EndBySignal(int signal)
{
    PlatformStop();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandler(int signal)
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
}

bool IsStopSignal(int signal) { return signal == SIGINT || signal == SIGTERM; }
bool IsHeldSignal(int signal) { return IsStopSignal(signal) || signal == SIGHUP; }

// The handlers give the hardware and the terminal back, then let the signal
// do what it would have done. While a load defers stops, the first SIGINT or
// SIGTERM is only noted (the load sees it between two bytes); a second one
// ends the program at once.
void OnSignal(int signal)
{
    const int savedErrno = errno;  // the code it interrupted may be about to read it
    if (holdingStops && heldSignal == 0 && IsHeldSignal(signal)) {
        heldSignal = signal;
        InstallHandler(signal);
    } else if (!holdingStops && deferringStops && stopSignal == 0 && IsStopSignal(signal)) {
        stopSignal = signal;
        InstallHandler(signal);
    } else {
        EndBySignal(signal);
    }
    errno = savedErrno;
}

}  // namespace

void InstallSignalHandlers()
{
    for (int signal : HandledSignals) InstallHandler(signal);
    if (!exitHookInstalled) {
        std::atexit(PlatformStop);
        exitHookInstalled = true;
    }
}

void DeferStopSignals()
{
    stopSignal = 0;
    deferringStops = 1;
}

int StopSignal() { return stopSignal; }

void EndStopDeferral()
{
    deferringStops = 0;
    const int signal = stopSignal;
    if (signal == 0) return;
    CloseConsoleDevice();
    EndBySignal(signal);
}

void HoldStopSignals()
{
    heldSignal = 0;
    holdingStops = 1;
}

int HeldStopSignal() { return heldSignal; }

void NoteHeldStopSignal(int signal)
{
    if (heldSignal == 0) heldSignal = signal;
}

int EndStopHold()
{
    holdingStops = 0;
    const int signal = heldSignal.exchange(0);
    if (signal != SIGINT && stopSignal == 0) stopSignal = signal;
    return signal;
}
