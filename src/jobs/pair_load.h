// SPDX-License-Identifier: GPL-2.0-or-later
// Pair load: a 16-bit target reads its ROM as words from two 8-bit EPROMs,
// one holding the even bytes and one the odd. The even bytes of the image go
// to the board on the port named, the odd bytes to the board on the next
// port, each half to consecutive addresses from the offset, and both boards
// are written at once, one thread per port.
#pragma once
#include "jobs/pair_board.h"
#include "jobs/plan.h"

#include <thread>
#include <vector>

// A board's thread, joined before the load ends whichever way it ends.
struct Worker {
    std::thread thread;
    ~Worker();
};

struct PairLoad {
    PairBoard boards[2];
    uint32_t offset = 0;
    std::vector<HalfByte> filling[2];  // the chunk being read for each board
    bool guessing = false;             // a binary file: head keeps its first bytes
    uint8_t head[GuessBytes] = {};
    std::size_t headCount = 0;
    Worker workers[2];                 // declared last: joined first
};

// Judges each board's record for a delta load, starts both boards' passes
// and reads the file into them, split by the byte's place in the file's
// own address space: its file position, or its record address for Intel
// hex and S-records (the image's lane is not used). Place p goes to board
// p % 2 at offset + p / 2. Gives the reading's outcome once it is over; the
// boards' passes may still be at work.
Outcome StartPairLoad(PairLoad& load, const Plan& plan);
// Once the pair is over: the targets on the boards' reset lines, held from
// the start of the passes (unless it compares), run again, after each
// board's tag, when both boards hold their halves (loaded).
void EndPairLoad(PairLoad& load, const Plan& plan, bool loaded);
// Waits until the board's pass is over.
void FinishPairBoard(PairLoad& load, int lane);
// The board holds its whole half of the file.
bool PairBoardHoldsHalf(const PairBoard& board, const Outcome& pass);
