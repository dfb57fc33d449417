// SPDX-License-Identifier: GPL-2.0-or-later
// The line test (romux -t): tells a dead board, a stuck, open or shorted
// address line and a bad data line apart, which a verified load cannot (it
// reads back through the same address path it wrote). Every cell it touches
// is read first and written back at the end.
#pragma once

// Tests the board on LPTn and prints one line per fault and a summary.
// Returns the exit status: 0 when every line passes, 1 otherwise.
int RunLineTest(int lpt);
