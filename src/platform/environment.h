// SPDX-License-Identifier: GPL-2.0-or-later
// The environment variables the platform reads, and the folders it derives
// from them.
#pragma once
#include <string>

// The variable's value; nullptr when it is unset or empty.
const char* Environment(const char* name);
// Path of the default board file ($XDG_STATE_HOME/romux/board.ram); empty
// when there is no home folder to put it in.
const char* DefaultBoardPath();
// mkdir -p of the directory that holds path (mode 0700); the first folder
// that could not be made, with the reason, else an empty text.
std::string MakeParentDirectories(const std::string& path);
