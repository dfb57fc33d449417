// SPDX-License-Identifier: GPL-2.0-or-later
// The full-screen console device on the user's terminal (ncursesw).
#pragma once
// Full screen on the user's terminal; false when stdin/stdout is not a
// terminal or the terminal cannot be set up (unknown, or cannot place its
// cursor). Redraws the changed cells at every key wait, and after output at
// most every 50 ms (at once for the first output after a key) and on
// ConsoleTick. Needs 80x24 (row 25 shows when there is room); a smaller
// terminal gets a request to enlarge it, and keys are refused meanwhile.
// The terminal's modes are restored from the platform's cleanup stack on a
// signal or crash; CloseConsoleDevice does the full job on the normal way out.
bool UseTerminalConsole();
// The screen is left on the terminal when the program ends (the usage
// pages): printed after the terminal is given back.
void KeepScreenOnExit();
// Standard input and output are both a terminal.
bool OnATerminal();
// Why the terminal type cannot show the full screen (TERM unset, unknown to
// terminfo, or unable to place the cursor), or null when it can.
const char* TerminalTypeProblem();
