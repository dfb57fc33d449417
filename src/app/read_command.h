// SPDX-License-Identifier: GPL-2.0-or-later
// romux -r FILE [start] [end] [options]: board memory into a file, binary,
// Intel hex or S-records, from one board or a pair.
#pragma once
#include <string>
#include <vector>

// The first argument that asks for a read.
inline constexpr const char* ReadArgument = "-r";
bool AsksForRead(const std::vector<std::string>& arguments);
// True when the arguments make a read; when they do not, no port may be
// touched, and RunReadCommand says why.
bool ReadArgumentsValid(const std::vector<std::string>& arguments);
// The read, its texts on standard output, or on standard error when the
// file is "-"; returns the exit status.
int RunReadCommand(const std::vector<std::string>& arguments);
// The same on the console device in use.
int ReadOnConsole(const std::vector<std::string>& arguments);
