// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include "jobs/plan.h"

#include <string>
#include <vector>

void ShowBanner();
// The plan of a load the arguments make, the file first, the offset and the
// options after it in any order, each later one over an earlier one. False
// (said on standard error) when an argument makes no load at all.
bool ParseLoadPlan(const std::vector<std::string>& arguments, Plan& plan);
// Loads the file named by the first argument; returns the exit status.
int RunCommandLine(const std::vector<std::string>& arguments);
// The program's name as a shell user types it ("romux"), for the messages
// that go to standard error.
std::string CommandName();
// When LPT1 is the default simulated board because the machine has no
// printer port and lpt is 1: says so in one line on standard error, true.
bool NoteDefaultBoard(int lpt);
