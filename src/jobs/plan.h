// SPDX-License-Identifier: GPL-2.0-or-later
// One run as the user asked for it: the file and how it is taken, the board
// or the pair of boards, and what is done beyond writing each byte. The
// command line, -r and the menu's dialogs each make one from their own
// words; the jobs take it as it is and keep nothing of it.
#pragma once
#include "jobs/image_file.h"

#include <cstdint>

// The range -r reads; with no addresses given, the largest EPROM's.
struct ReadRange {
    uint32_t start = 0;
    uint32_t end = MemoryTop;
    int given = 0;  // how many of start and end were typed
};

struct Plan {
    ImageFile image;        // a load's image; for -r the file written, in its format
    int lpt = 1;            // the board; a pair's odd bytes go to the next port
    bool pair = false;      // two boards, the even bytes and the odd, at once
    bool verify = false;    // each byte written is read back (-r: each byte read twice)
    bool delta = false;     // a byte the trusted record says the board holds is passed over
    bool watch = false;     // loaded again, as a delta, whenever the file changes
    bool map = false;       // the 1 KB blocks the load wrote, afterwards
    bool compare = false;   // each byte read and compared; nothing is written
    bool checksum = false;  // the sum and CRC-32 of the EPROM range, afterwards
    bool read = false;      // -r: the board into the file
    bool tagBoard = false;  // a load that leaves the board holding its image tags it (the command line's)
    ReadRange range;
};
