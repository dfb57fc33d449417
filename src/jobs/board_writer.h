// SPDX-License-Identifier: GPL-2.0-or-later
// The end of every load's chain: each byte written to a board and, with
// verify, read back. Before each byte it asks whether the user wants the
// load to end; a byte sent after the port stopped answering never arrived,
// whatever a read-back says.
#pragma once
#include "images/image_sink.h"
#include "link/link.h"

#include <string>

// The stop question asked before each byte: Ok, or LoadStopped.
using StopCheck = Status (*)();
// Esc in the menu program, a stop signal on the command line.
Status StopBeforeByte();
// A stop signal alone: for a board's own thread, which must not read keys.
Status StopSignalBeforeByte();

// The byte that did not read back as written, for the failed load's line.
struct VerifyMiss {
    int32_t address = 0;
    uint8_t wrote = 0;
    uint8_t read = 0;
};

// The board a chain ends at, and how it works on it: each byte read back
// after it is written (verify), and the stop question asked before each
// byte (given by the caller: a board's own thread must not read keys).
struct BoardTarget {
    Board board;
    bool verify = false;
    StopCheck stopCheck = nullptr;
};

struct BoardWriter {
    BoardTarget target;
    VerifyMiss miss;  // set when the load ends with a verify difference
};
ImageSink BoardSink(BoardWriter& writer);
// "verify difference at 01234h: wrote 12h, read 34h"
std::string VerifyMissWords(const VerifyMiss& miss);
