// SPDX-License-Identifier: GPL-2.0-or-later
// Everything program-wide, as the program starts: the menu program's
// settings and shared state, the screen kit's tables, the console, the
// ports and their backends, the undo steps, the start-up warnings, the
// command interpreter. Whatever runs the program more than once in one
// process (the tests) starts each run from here.
#pragma once

void ResetProgram();
