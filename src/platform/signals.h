// SPDX-License-Identifier: GPL-2.0-or-later
// The way out on a signal, and the stops a command-line load defers.
#pragma once
#include <signal.h>

// SIGTERM, SIGHUP, SIGINT and the faults give the hardware and the terminal
// back (PlatformStop), then do what they would have done; so does the end
// of the program. A worker's byte under way is finished first, and none
// begins after it. Installing them again (a second start) is harmless.
void InstallSignalHandlers();

// A command-line load ends on SIGINT, SIGTERM or SIGHUP between two bytes,
// so that it can say so: while stops are deferred, such a signal is only
// noted, and blocked file reads give up. EndStopDeferral then ends the
// program by the signal noted, the console and the platform closed first;
// without one it only ends the deferral.
void DeferStopSignals();
int StopSignal();  // the signal noted, 0 when none
void EndStopDeferral();

// A watch holds the stop signals between its loads, and ends at the first
// SIGINT, SIGTERM or SIGHUP: that one is only noted (a load that is running
// is finished), a second one ends the program at once. NoteHeldStopSignal
// takes one the watch read while it kept them blocked. EndStopHold gives the
// one noted (0: none); a SIGTERM or SIGHUP is then the stop signal that
// EndStopDeferral ends the program by, as after a load it stopped.
void HoldStopSignals();
// The signals a watch holds, for a wait that takes them itself.
sigset_t HeldStopSignalSet();
int HeldStopSignal();
void NoteHeldStopSignal(int signal);
int EndStopHold();
