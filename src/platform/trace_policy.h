// SPDX-License-Identifier: GPL-2.0-or-later
// When the port trace is written: from ROMUX_TRACE on, never into a file the
// program reads or keeps its data in, and a trace that lost lines is said at
// the end.
#pragma once
#include <string>

// Opens ROMUX_TRACE when it is set; a trace that cannot be opened is a
// start-up warning.
void StartTrace();
// True when the trace is on and writes to the file at path (same device and
// inode).
bool TraceIsThisFile(const std::string& path);
// Turns the trace off for good, saying on stderr that its file is what.
void RefuseTrace(const std::string& what);
// Called before a file is loaded: when ROMUX_TRACE is that file, the trace
// is turned off for good, so that the load never reads the traffic it
// makes. Says so on stderr (at once, or at the end when the full screen
// covers stderr); true when it did.
bool TraceOffForFile(const std::string& path);
