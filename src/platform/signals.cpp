#include "platform/signals.h"

#include "platform/cleanup.h"
#include "platform/console/console.h"

#include <csignal>
#include <cstdlib>
#include <signal.h>

namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool exitHookInstalled = false;
volatile sig_atomic_t deferringStops = 0;
volatile sig_atomic_t stopSignal = 0;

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

// The handlers give the hardware and the terminal back, then let the signal
// do what it would have done. While a load defers stops, the first SIGINT or
// SIGTERM is only noted (the load sees it between two bytes); a second one
// ends the program at once.
void OnSignal(int signal)
{
    if (deferringStops && stopSignal == 0 && IsStopSignal(signal)) {
        stopSignal = signal;
        InstallHandler(signal);
        return;
    }
    EndBySignal(signal);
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
