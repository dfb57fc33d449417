#pragma once
#include <string>
#include <vector>

void ShowBanner();
// Loads the file named by the first argument; returns the exit status.
int RunCommandLine(const std::vector<std::string>& arguments);
