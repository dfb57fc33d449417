// SPDX-License-Identifier: GPL-2.0-or-later
// Watch mode (-w): after the load the program stays, and each time the image
// file has changed and then been left alone for a moment it loads it again
// as a delta load, one line per load, until Ctrl+C.
#pragma once
#include "jobs/plan.h"

// The whole command-line load as the plan asks: the load (one board or a
// pair), then with watch the reloads, each as a delta load told in a line
// (a line per board for a pair). Gives the exit status of the last load
// (0: the board holds the file).
int RunLoad(const Plan& plan);
