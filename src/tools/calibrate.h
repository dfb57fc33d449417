// SPDX-License-Identifier: GPL-2.0-or-later
// Settle-delay calibration (romux -a): finds the shortest delay unit at
// which the board still takes and gives back test patterns without error,
// and tells the ROMUX_DELAY_NS to use; then whether the board keeps its
// high-address word between operations, which its record keeps for every
// later operation. It overwrites the board's memory.
#pragma once
#include "link/link.h"

#include <string>

// Calibrates on LPTn; returns the exit status: 0 when a unit was found, 1
// when the board gives errors even at the longest unit tried.
int RunCalibration(int lpt);

// "high address kept between operations: yes" or "...: no", as the board's
// record has it.
std::string HighWordAnswer(const Board& board);

// The units tried, shortest first, in nanoseconds.
extern const unsigned calibrationUnits[];
extern const int calibrationUnitCount;
