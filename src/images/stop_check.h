// What long work over the link (a load, a save, a fill) asks before it
// starts and between two bytes: can the selected port do it, and does the
// user want it to end.
#pragma once
#include <string>
#include <string_view>

// Where the outcome of work that the user ended would stand.
inline constexpr std::string_view StoppedText = " Stopped";

// Esc in the menu program (other keys that came meanwhile are dropped), or
// SIGINT/SIGTERM during a command-line load.
bool StopRequested();

// " Printer port LPTn not installed": what every load says of a port the
// machine does not have.
std::string NotInstalledText(int lpt);

// " Printer port LPTn not installed" when the selected port is not there,
// the one-line reason of a port that stopped answering (with a leading
// blank), or "" when the port can do the work.
std::string PortTrouble();
