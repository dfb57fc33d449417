// SPDX-License-Identifier: GPL-2.0-or-later
// romux -r FILE [start] [end] [options]: board memory into a file, binary,
// Intel hex or S-records, from one board or a pair.
#pragma once
#include "jobs/plan.h"

#include <string>
#include <vector>

// The first argument that asks for a read.
inline constexpr const char* ReadArgument = "-r";
bool AsksForRead(const std::vector<std::string>& arguments);

// The plan of a read as its arguments make it (read once, before any port
// is opened), or why they make none: then no port may be touched, and the
// read says why.
struct ReadRequest {
    Plan plan;
    std::string refusal;
};
ReadRequest ParseReadRequest(const std::vector<std::string>& arguments);
// The read, its texts on standard output, or on standard error when the
// file is "-"; returns the exit status.
int RunReadCommand(const ReadRequest& request);
// The same on the console device in use.
int ReadOnConsole(const ReadRequest& request);
