// SPDX-License-Identifier: GPL-2.0-or-later
// What the menu program's work over the link says of the current board
// before it starts and when the port stops answering.
#pragma once
#include "link/link.h"

#include <string>

// " Printer port LPTn not installed" when the board's port is not there,
// the one-line reason (with a leading blank) of a port that start-up could
// not use or that stopped answering, or "" when the port can do the work.
std::string PortTrouble(const Board& board);
std::string PortTrouble();  // of the current board

// Tries again the current board's port when start-up or another program
// kept it from use; true when it came back.
bool RetryCurrentPort();
// The same for every such port, before the Options menu steps among them;
// true when one came back.
bool RetryHeldPorts();
