// SPDX-License-Identifier: GPL-2.0-or-later
// What is attached as LPT1..3: the port forms of ROMUX_LPTn, their defaults,
// the base words the BIOS data area reports for them, and how each is opened.
#pragma once
#include "platform/ports/board_setup.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/reset_line.h"
#include "platform/ports/sim_board.h"

#include <cstdint>
#include <string>

enum class PortKind { None, Ppdev, DirectIo, Sim };

struct PortForm {
    PortKind kind = PortKind::None;
    std::string device;     // ppdev device path
    uint16_t ioBase = 0;    // direct I/O base
    SimBoardOptions board;  // simulated board
    bool defaultBoard = false;
    ResetLine reset;        // the target's reset line; any form but none
    BoardSetup setup;       // the type the board stands in for, the lines its wiring swaps
};

// Parses one value: "/dev/...", "io:0x378", "sim:PATH[,stuck=A-B][,absent][,addr=An:L][,data=Dn:L][,slow=NS]",
// "none"; any form but none may take "reset=Dn:L", "type=TYPE" and
// "swap=LINE:LINE" among its options, after commas in any order. False,
// with the reason, for anything else.
bool ParsePortForm(const char* text, PortForm& form, std::string& error);
// What LPTn is when its variable is not set: /dev/parport(n-1) when that
// exists; else LPT1 is the simulated board in defaultBoardFile, the others none.
PortForm DefaultPortForm(int lpt, bool (*deviceExists)(const char*), const char* defaultBoardFile);
// The base word for a port: ppdev asks procRoot/parportN/base-addr, the
// other forms fixed values.
uint16_t PortBaseWord(const PortForm& form, int lpt, const char* procRoot);
// How messages name the port: its device, io:0x378 or "board file PATH".
std::string DescribePortForm(const PortForm& form);
// Opens and claims the port. Its backend, with the context in context; a
// null context with the reason when it cannot be used, and a null backend
// for none.
const PortBackend* OpenPortForm(const PortForm& form, void*& context, std::string& error);
// 378h, 278h, 3BCh: the classic bases of LPT1..3.
uint16_t ClassicBase(int lpt);
