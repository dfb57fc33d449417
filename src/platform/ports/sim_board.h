// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated emulator board: a backend that decodes the port traffic clock
// by clock, the way the board's shift registers would, and keeps its RAM in a
// file.
#pragma once
#include "platform/ports/port_backend.h"
#include "platform/ports/reset_line.h"
#include "platform/ports/sim_faults.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// The board has 18 address lines: its file is exactly this long.
constexpr size_t BoardSize = 0x40000;

struct SimBoardOptions {
    std::string path;
    bool stuck = false;        // writes in stuckFirst..stuckLast are ignored
    int32_t stuckFirst = 0;
    int32_t stuckLast = 0;
    bool absent = false;       // no board on the cable
    bool highShift = false;    // byte clocks shift the high-address register too: no word kept
    SimFaults faults{};        // stuck lines, a slow board
    // Every rise of INIT stores the chain, whatever SELECT IN does (the
    // protocol's store has SELECT IN high; with it low, as in the 0Ch of a
    // kernel's claim, a real board may store or not). For tests only.
    bool initStore = false;
    // The port's reset line, wired to a target whose reset pin the board
    // logs beside its file (sim_target.h).
    ResetLine resetLine{};
};

extern const PortBackend simBoardBackend;
// The backend for a board with these options: the plain one, or one that is
// told every settle wait when the board is slow.
const PortBackend* SimBoardBackendFor(const SimBoardOptions& options);

// Opens the board file (a new one is filled with FFh) and locks it for this
// program. Null, with the reason, when it cannot be opened or is in use.
void* OpenSimBoard(const SimBoardOptions& options, std::string& error);

// True when a board open in this program keeps its RAM in this file (device
// and inode), so that no other write may ever reach it.
bool IsOpenBoardFile(dev_t device, ino_t inode);
