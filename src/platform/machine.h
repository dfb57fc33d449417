// What the BIOS data area said on DOS, read once from the environment, and
// the start and end of the platform.
#pragma once
#include <cstdint>
#include <string>

// Reads ROMUX_LPT1..3, ROMUX_TRACE, ROMUX_DELAY_NS, opens and claims every
// configured port and reports the ones that cannot be used on stderr (one
// line each), each line beginning with the program's name in lower case.
void PlatformStart(const char* programName);
// The name the platform's messages begin with ("romux").
const std::string& ProgramName();
// Undoes everything PlatformStart and the console did, last first. Safe to
// call more than once; also run at exit and on SIGTERM/SIGHUP/SIGINT.
void PlatformStop();

// BIOS words 0040:0008/000A/000C: base of LPT1..3, 0 when absent.
uint16_t BiosPrinterBase(int lpt);
// The port form behind LPTn (its device, io:0x378, "board file PATH" with
// the full path); empty when the port is not installed.
const char* PortFormOf(int lpt);
// True when LPT1 is the default simulated board because no printer port
// exists on this machine (command-line mode says so on stderr).
bool UsingDefaultBoard();
// Path of the default board file ($XDG_STATE_HOME/romux/board.ram).
const char* DefaultBoardPath();

// Start-up warnings printed on standard error (unusable ports, a bad
// variable, a failed self-check). The full screen would cover them at once,
// so the terminal device lets the user read them first.
void NoteStartupWarning();
int StartupWarnings();

// Cleanup stack: each set-up step that succeeds pushes its undo at once;
// PlatformStop runs them last-first.
void PushCleanup(void (*undo)());
