// SPDX-License-Identifier: GPL-2.0-or-later
// The printer port a diagnostic works on, chosen as the command line
// chooses it.
#pragma once
#include "link/link.h"

#include <string>

// The menu program's current board: the port the settings name.
Board CurrentBoard();

// Selects LPTn (1..3); a port the machine does not have is never driven and
// is reported in one line instead. False then.
bool SelectBoardPort(int lpt);
// How a diagnostic names the port in its first line: "LPT1", and how the
// board there is set up when the port form says so: "LPT1 (a 27256; A0/A1
// swapped)". Its lines are named as the target's socket has them.
std::string BoardPortName(int lpt);
