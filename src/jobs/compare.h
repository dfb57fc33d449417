// SPDX-License-Identifier: GPL-2.0-or-later
// Compare (-c): the loaders run as for a load, but each byte is read from the
// board at the address it would go to and compared with the image; nothing
// is written.
#pragma once
#include "images/image_sink.h"
#include "jobs/board_writer.h"
#include "jobs/data_lines.h"
#include "link/link.h"

#include <cstdint>
#include <string>

constexpr int ShownDifferences = 16;

struct CompareDifference {
    int32_t address;
    uint8_t board;
    uint8_t image;
};

// What a compare found on one board.
struct CompareTally {
    long compared = 0;
    long differing = 0;
    CompareDifference first[ShownDifferences] = {};
    WrongLines lines;  // what all the differences have in common
};

// Reads address on the board and counts it against value; PortStopped when
// the port no longer answers (nothing is counted then).
Status CompareBoardByte(const Board& board, int32_t address, uint8_t value, CompareTally& tally);

// The end of a compare's chain: each byte is read from the board and
// counted; a difference is no reason to stop, a stop or a port that no
// longer answers is.
struct CompareJob {
    BoardTarget target;
    CompareTally tally;
};
ImageSink CompareSink(CompareJob& job);
