#pragma once
#include <string>
#include <vector>

void ShowBanner();
// Loads the file named by the first argument; returns the exit status.
int RunCommandLine(const std::vector<std::string>& arguments);
// The program's name as a shell user types it ("romux"), for the messages
// that go to standard error.
std::string CommandName();
// One line on standard error when LPTn is the default simulated board
// because the machine has no printer port.
void NoteDefaultBoard(int lpt);
