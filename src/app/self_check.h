// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up check that the program file is the one that was built: the build
// appends "RMXC" and the CRC-32 (little-endian) of everything before it.
#pragma once
#include <string>

enum SelfCheckResult {
    SelfCheckPassed,
    SelfCheckMismatch,
    SelfCheckNoTrailer,   // e.g. stripped after the build: nothing to check against
    SelfCheckUnreadable,
};

SelfCheckResult CheckProgramFile(const std::string& path);
// Checks the running program's own file; a mismatch is reported in one line
// on standard error and the program goes on.
void RunSelfCheck();
