// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/reset_pulse.h"

#include "link/target_reset.h"
#include "platform/console/console.h"
#include "platform/messages.h"
#include "platform/signals.h"
#include "tools/board_port.h"

#include <cerrno>
#include <ctime>
#include <string>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr long NanosecondsPerMillisecond = 1000000;
constexpr long MillisecondsPerSecond = 1000;

// Sleeps until the pulse is over or a stop signal is noted; false then.
bool WaitOutPulse(unsigned milliseconds)
{
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / MillisecondsPerSecond;
    until.tv_nsec += static_cast<long>(milliseconds % MillisecondsPerSecond) * NanosecondsPerMillisecond;
    // Both parts are under a second, so one carry is enough: 1500 ms begun at 0.7 s gives 1 s and
    // 1200000000 ns, which becomes 2 s and 200000000 ns. Without it clock_nanosleep would fail
    // with EINVAL and the pulse would end at once.
    if (until.tv_nsec >= NanosecondsPerMillisecond * MillisecondsPerSecond) {
        ++until.tv_sec;
        until.tv_nsec -= NanosecondsPerMillisecond * MillisecondsPerSecond;
    }
    // The deadline is absolute, so sleeping again after an unrelated signal does not lengthen the
    // pulse. The error is the return value, not errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
        if (StopSignal() != 0) return false;
    return StopSignal() == 0;
}

}  // namespace

int RunResetPulse(int lpt, unsigned milliseconds)
{
    if (!SelectBoardPort(lpt)) return ExitFailed;
    const Board board = CurrentBoard();
    if (!HasResetLine(board)) {
        const std::string port = "LPT" + std::to_string(lpt);
        SayError(port + " has no reset line: add reset=Dn:L to its ROMUX_" + port + ", e.g. ROMUX_" + port +
                 "=/dev/parport0,reset=D7:1");
        return ExitFailed;
    }
    // Must come before the hold, so that a stop signal is noted instead of ending the program with
    // the target in reset.
    DeferStopSignals();
    HoldTarget(board);
    if (!WaitOutPulse(milliseconds)) {
        // LetTargetRun is not called on this path, so the target stays held.
        TellTargetHeld(board, "the pulse was stopped");
        EndStopDeferral();
        return ExitFailed;
    }
    LetTargetRun(board);
    EndStopDeferral();
    WriteLine("Target held in reset (" + ResetLineText(board) + ") for " + std::to_string(milliseconds) +
              " ms, now running");
    return ExitDone;
}
