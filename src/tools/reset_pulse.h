// SPDX-License-Identifier: GPL-2.0-or-later
// A reset pulse on its own (romux -x [MS]): the target on the port's reset
// line is held for a while and then let run, as its reset button would.
#pragma once

// The pulse when no length is given, in milliseconds.
constexpr unsigned DefaultPulseMilliseconds = 100;

// Holds the target on LPTn for milliseconds, then lets it run. Returns the
// exit status: 1 when the port is not installed or has no reset line, or a
// stop signal came before the end of the pulse (the target stays held).
int RunResetPulse(int lpt, unsigned milliseconds);
