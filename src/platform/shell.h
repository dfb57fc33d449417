// SPDX-License-Identifier: GPL-2.0-or-later
// The command interpreter (/bin/sh) run on the user's terminal in its normal
// mode; returns when it ends (at once when it cannot be started).
#pragma once

void RunCommandInterpreter();

// Tests point the shell item at another program (one that ends at once, or
// one that does not exist) instead of the user's interactive /bin/sh.
void SetCommandInterpreter(const char* path);
