// SPDX-License-Identifier: GPL-2.0-or-later
// The modes the arguments choose between: the usage pages, a load from the
// command line, the menu program, and --help/--version. Each returns the
// exit status.
#pragma once
#include "app/read_command.h"
#include "platform/port_startup.h"

#include <string>
#include <vector>

// The usage pages on the terminal (the last page stays after the end), or
// printed as plain text when there is no terminal.
int RunUsage();
// --help or --version alone: plain text on standard output, no port needed.
int RunProgramInfo(const std::vector<std::string>& arguments);
int RunMenuProgram();
// The mode the arguments choose, with a read's plan parsed once for both
// the port start-up and the read.
struct ModeChoice {
    std::vector<std::string> arguments;
    bool read = false;
    ReadRequest readRequest;
};
ModeChoice ChooseMode(const std::vector<std::string>& arguments);
int RunMode(const ModeChoice& mode);
// What the chosen mode needs of the platform: the usage pages, and a menu
// program that has no terminal to run on, need no board.
PortUse PortsForMode(const ModeChoice& mode);
