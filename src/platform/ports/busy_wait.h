// SPDX-License-Identifier: GPL-2.0-or-later
// The settle delays' busy wait: never shorter than asked, and stopping within
// a few tens of nanoseconds of the deadline. Where the processor's time-stamp
// counter runs at one rate in every state (invariant TSC) it is read instead
// of the clock, which costs a system-call-free read of its own per spin.
#pragma once

// Measures the counter against the monotonic clock (about 2 ms, once); until
// it has run, and where there is no invariant counter, the wait reads the
// clock. Not for a signal handler.
void PrepareBusyWait();
// Safe in a signal handler.
void BusyWait(unsigned long long nanoseconds);
// True when the wait reads the calibrated counter.
bool BusyWaitUsesCounter();
