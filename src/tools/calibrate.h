// SPDX-License-Identifier: GPL-2.0-or-later
// Settle-delay calibration (romux -a): finds the shortest delay unit at
// which the board still takes and gives back test patterns without error,
// and tells the ROMUX_DELAY_NS to use. It overwrites the board's memory.
#pragma once

// Calibrates on LPTn; returns the exit status: 0 when a unit was found, 1
// when the board gives errors even at the longest unit tried.
int RunCalibration(int lpt);

// The units tried, shortest first, in nanoseconds.
extern const unsigned calibrationUnits[];
extern const int calibrationUnitCount;
