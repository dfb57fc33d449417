// SPDX-License-Identifier: GPL-2.0-or-later
// The target behind a simulated board with a reset line: what its reset pin
// saw, kept in a log beside the board file (PATH.reset), one line a change,
// "MICROSECONDS held" or "MICROSECONDS running" on the monotonic clock. The
// port's data register keeps its value when a program lets the port go, so
// the next program on the board starts from the level the last line says.
#pragma once
#include "platform/ports/reset_line.h"

#include <string>

constexpr const char* TargetLogSuffix = ".reset";

// Opens (appends to) the log of the board in boardPath; -1 with the reason
// when it cannot. level gets the line's bit as the last line left it (for
// a new log: 0) and the log gets a line for it.
int OpenTargetLog(const std::string& boardPath, ResetLine line, uint8_t& level, std::string& error);
// One line for the target so, now. System calls only: it may run in a
// signal handler's park of the port.
void LogTarget(int fd, Target target);
