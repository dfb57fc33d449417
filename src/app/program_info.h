// --help and --version, each only as the single argument; with more
// arguments they are a file name like any other first argument.
#pragma once
#include <string>
#include <vector>

bool AsksForProgramInfo(const std::vector<std::string>& arguments);
// The help text or the version line ("romux 1.1") on standard output.
void PrintProgramInfo(const std::vector<std::string>& arguments);
