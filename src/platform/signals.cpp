// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/signals.h"

#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/known_store.h"
#include "platform/ports/trace.h"
#include "platform/threads.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <signal.h>
#include <unistd.h>

namespace {

// The signals that end the program after everything is given back, and the
// faults, which end it at once where they happened.
constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// How long a handler waits for the ending thread before it ends the program
// itself with what it can do from a handler.
constexpr long HandOverLimitNs = 900'000'000;
constexpr long ParkStepNs = 10'000'000;
// How long the way out waits for a worker to finish the byte it is on; a
// byte takes microseconds, and a trace that cannot be written is cut well
// within it.
constexpr long WorkerStepLimitNs = 300'000'000;

bool exitHookInstalled = false;
volatile sig_atomic_t deferringStops = 0;
// Read by the pair's threads while a handler may set it: an atomic that
// needs no lock, so that the handler may touch it.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile sig_atomic_t holdingStops = 0;
std::atomic<int> heldSignal{0};

// The ending thread waits on this pipe for the signal a handler hands over.
int endPipe[2] = {-1, -1};
bool enderStarted = false;
volatile sig_atomic_t endingSignal = 0;

void OnSignal(int signal);

bool IsFault(int signal);

// Everything given back, then the signal does what it would have done.
// Possibly in a handler: the trace is then not waited for. The workers'
// bytes under way are done first; a fault ends the program where it
// happened, which may be in a worker's byte.
void EndBySignal(int signal, bool inHandler)
{
    if (inHandler) TraceMustNotWait();
    if (!IsFault(signal)) CloseWorkerSteps(WorkerStepLimitNs);
    PlatformStop();
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
}

// Outside any handler, so the trace can be waited for (a little) and
// flushed. The thread that took the signal stays parked in its handler
// meanwhile, so nothing drives a port or the terminal under our feet.
void EndingThread(void*)
{
    char note = 0;
    for (;;) {
        const ssize_t got = read(endPipe[0], &note, 1);
        if (got == 1 && endingSignal != 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
    }
    const int signal = endingSignal;
    // No worker writes a trace line, a port or a record from here on.
    CloseWorkerSteps(WorkerStepLimitNs);
    CloseTraceForEnd();
    EndBySignal(signal, false);
    _exit(128 + signal);  // the signal's own action did not end us
}

// A forked child has no such thread: it ends from its handler.
void ForgetEndingThread() { enderStarted = false; }

void StartEndingThread()
{
    if (enderStarted || pipe2(endPipe, O_CLOEXEC) != 0) return;
    static bool forkHookInstalled = false;
    if (!forkHookInstalled) forkHookInstalled = pthread_atfork(nullptr, nullptr, ForgetEndingThread) == 0;
    // The thread takes no signals: a handler always runs on a thread it can
    // park, and the thread itself unblocks the one it ends by.
    std::thread thread;
    enderStarted = StartThreadWithoutSignals(thread, EndingThread, nullptr);
    if (enderStarted) thread.detach();
}

// In a handler: only async-signal-safe calls. The ending thread does the
// work; this thread waits here, where it touches nothing, until the program
// is gone. Should the thread not come, the handler ends the program itself.
void HandOverEnd(int signal)
{
    if (enderStarted && endingSignal == 0) {
        endingSignal = signal;
        const char note = 1;
        if (write(endPipe[1], &note, 1) == 1) {
            const timespec step{0, ParkStepNs};
            for (long waited = 0; waited < HandOverLimitNs; waited += ParkStepNs) nanosleep(&step, nullptr);
        }
    }
    EndBySignal(signal, true);
}

void InstallHandler(int signal)
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
}

void OnBusFault(int signal, siginfo_t* info, void* context);

void InstallBusHandler()
{
    struct sigaction action {};
    action.sa_sigaction = OnBusFault;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_SIGINFO;
    sigaction(SIGBUS, &action, nullptr);
}

// A record whose file another program cut short under its mapping: the
// access goes on in memory of our own, and the record is taken anew before
// it is trusted again. Any other bus fault ends the program as a fault.
void OnBusFault(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    if (KnownStoreTakesFault(info->si_addr)) {
        InstallBusHandler();
        errno = savedErrno;
        return;
    }
    OnSignal(signal);
    errno = savedErrno;
}

constexpr int HeldSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A hang-up (the terminal closed, an ssh session lost) stops a load as
// Ctrl+C and a kill do.
bool IsStopSignal(int signal) { return signal == SIGINT || signal == SIGTERM || signal == SIGHUP; }

bool IsHeldSignal(int signal)
{
    for (int held : HeldSignals)
        if (held == signal) return true;
    return false;
}

bool IsFault(int signal)
{
    for (int fault : FaultSignals)
        if (fault == signal) return true;
    return false;
}

// While a load defers stops, the first SIGINT or SIGTERM is only noted (the
// load sees it between two bytes); a second one ends the program at once.
// A fault ends it where it happened, so that its core shows the place.
void OnSignal(int signal)
{
    const int savedErrno = errno;  // the code it interrupted may be about to read it
    // A trace that cannot be written is cut rather than waited for.
    if (!IsFault(signal)) TraceStopComing();
    if (holdingStops && heldSignal == 0 && IsHeldSignal(signal)) {
        heldSignal = signal;
        InstallHandler(signal);
    } else if (!holdingStops && deferringStops && stopSignal == 0 && IsStopSignal(signal)) {
        stopSignal = signal;
        InstallHandler(signal);
    } else if (IsFault(signal)) {
        EndBySignal(signal, true);
    } else {
        HandOverEnd(signal);
    }
    errno = savedErrno;
}

}  // namespace

void InstallSignalHandlers()
{
    // A reader that goes away is a write error of the file or the trace,
    // told where it happens; it never ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    StartEndingThread();
    for (int signal : EndingSignals) InstallHandler(signal);
    for (int signal : FaultSignals) InstallHandler(signal);
    InstallBusHandler();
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
    EndBySignal(signal, false);
}

void HoldStopSignals()
{
    heldSignal = 0;
    holdingStops = 1;
}

sigset_t HeldStopSignalSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : HeldSignals) sigaddset(&signals, signal);
    return signals;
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
