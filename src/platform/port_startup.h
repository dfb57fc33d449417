// SPDX-License-Identifier: GPL-2.0-or-later
// The start of the platform: the printer ports read once from the
// environment, and the BIOS words that said on DOS which ports there are.
#pragma once
#include <cstdint>

enum class PortUse { Open, None };
// Reads ROMUX_LPT1..3, ROMUX_TRACE, ROMUX_DELAY_NS, opens and claims every
// configured port and reports the ones that cannot be used on stderr (one
// line each), each line beginning with the program's name in lower case.
// With PortUse::None (a mode that needs no board) no port, no trace and no
// board file is touched: every port is then not installed.
void PlatformStart(const char* programName, PortUse portUse = PortUse::Open);

// BIOS words 0040:0008/000A/000C: base of LPT1..3, 0 when absent.
uint16_t BiosPrinterBase(int lpt);
// The port form behind LPTn (its device, io:0x378, "board file PATH" with
// the full path); empty when the port is not installed.
const char* PortFormOf(int lpt);
// Why start-up could not use LPTn, the reason it told on standard error
// after the port's name ("in use by another program"); null when it told
// none (the port was used, or not configured). Such a port is not
// installed, but saying so after its reason would contradict it.
const char* PortTroubleReason(int lpt);
// True when start-up has told on standard error why LPTn cannot be used.
bool PortTroubleTold(int lpt);
// No port has had its trouble told (as before start-up).
void ForgetPortTrouble();
// Opens and claims again a port that start-up could not open or claim (held
// by another program, say), telling nothing on standard error; true when it
// is now attached and has its base word. A port that failed otherwise, or
// none, is not tried.
bool RetryHeldPort(int lpt);
// True when LPT1 is the default simulated board because no printer port
// exists on this machine (command-line mode says so on stderr).
bool UsingDefaultBoard();
