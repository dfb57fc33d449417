// What the BIOS data area said on DOS, read once from the environment, and
// the start and end of the platform.
#pragma once
#include <cstdint>
#include <string>
#include <thread>

enum class PortUse { Open, None };
// Reads ROMUX_LPT1..3, ROMUX_TRACE, ROMUX_DELAY_NS, opens and claims every
// configured port and reports the ones that cannot be used on stderr (one
// line each), each line beginning with the program's name in lower case.
// With PortUse::None (a mode that needs no board) no port, no trace and no
// board file is touched: every port is then not installed.
void PlatformStart(const char* programName, PortUse portUse = PortUse::Open);
// The name the platform's messages begin with ("romux").
const std::string& ProgramName();
// Undoes everything PlatformStart and the console did, last first. Safe to
// call more than once; also run at exit and on SIGTERM/SIGHUP/SIGINT.
void PlatformStop();

// A command-line load ends on SIGINT or SIGTERM between two bytes, so that
// it can say so: while stops are deferred, such a signal is only noted, and
// blocked file reads give up. EndStopDeferral then ends the program by the
// signal noted, the console and the platform closed first; without one it
// only ends the deferral.
void DeferStopSignals();
int StopSignal();  // the signal noted, 0 when none
void EndStopDeferral();
// Starts body in a thread that takes no signals, so that a stop always
// reaches the thread that can give up a blocked read; the new one polls
// StopSignal. False when no thread could be made.
bool StartThreadWithoutSignals(std::thread& thread, void (*body)(void*), void* argument);
// The CPUs this process may run on (at least 1).
int UsableCpus();

// BIOS words 0040:0008/000A/000C: base of LPT1..3, 0 when absent.
uint16_t BiosPrinterBase(int lpt);
// The port form behind LPTn (its device, io:0x378, "board file PATH" with
// the full path); empty when the port is not installed.
const char* PortFormOf(int lpt);
// True when LPT1 is the default simulated board because no printer port
// exists on this machine (command-line mode says so on stderr).
bool UsingDefaultBoard();
// Path of the default board file ($XDG_STATE_HOME/romux/board.ram); empty
// when there is no home folder to put it in.
const char* DefaultBoardPath();
// mkdir -p of the directory that holds path (mode 0700); the first folder
// that could not be made, with the reason, else an empty text.
std::string MakeParentDirectories(const std::string& path);
// Called before a file is loaded: when ROMUX_TRACE is that file (same
// device and inode), the trace is turned off for good, so that the load
// never reads the traffic it makes. Says so on stderr (at once, or at the
// end when the full screen covers stderr); true when it did.
bool TraceOffForFile(const std::string& path);

// Start-up warnings printed on standard error (unusable ports, a bad
// variable, a failed self-check). The full screen would cover them at once,
// so the terminal device lets the user read them first.
void NoteStartupWarning();
int StartupWarnings();

// Cleanup stack: each set-up step that succeeds pushes its undo at once;
// PlatformStop runs them last-first.
void PushCleanup(void (*undo)());
