// SPDX-License-Identifier: GPL-2.0-or-later
// The printer port a diagnostic works on, chosen as the command line
// chooses it.
#pragma once
#include "link/link.h"

// The menu program's current board: the port the settings name.
Board CurrentBoard();

// Selects LPTn (1..3); a port the machine does not have is never driven and
// is reported in one line instead. False then.
bool SelectBoardPort(int lpt);
