// SPDX-License-Identifier: GPL-2.0-or-later
// --help and --version, each only as the single argument; with more
// arguments they are a file name like any other first argument.
#pragma once
#include <string>
#include <vector>

bool AsksForProgramInfo(const std::vector<std::string>& arguments);
// The help text or the version line ("romux 1.1") on standard output;
// false, after a line on standard error, when it could not be written.
bool PrintProgramInfo(const std::vector<std::string>& arguments);
