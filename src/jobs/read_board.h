// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a range of board memory into a sink: one board, or a pair whose
// boards hold the even and the odd bytes of a 16-bit image, both read at
// once, one thread each. With a stable read every byte is read twice and the
// first one that reads back different ends the work.
#pragma once
#include "jobs/board_writer.h"
#include "link/link.h"

#include <cstddef>
#include <cstdint>

// Where the bytes read go, a block of consecutive image addresses at a time.
struct ReadSink {
    void* context = nullptr;
    // Ok, or the reason the work ends (a write error's status).
    Status (*take)(void* context, uint32_t address, const uint8_t* data, std::size_t count) = nullptr;
    // done of total bytes have been read so far. May be null.
    void (*progress)(void* context, uint64_t done, uint64_t total) = nullptr;
};

struct ReadJob {
    Board boards[2];
    bool pair = false;      // boards[1] holds the odd bytes
    int32_t start = 0;      // board addresses, both included
    int32_t end = 0;
    bool twice = false;     // read every byte twice
    StopCheck stopCheck = StopSignalBeforeByte;
};

// The image address of a board address: itself for one board; for a pair
// the place in the 16-bit image, 2 x address + lane.
uint32_t ImageAddressOf(const ReadJob& job, int32_t address, int lane);

struct ReadOutcome {
    // Ok; VerifyDifference (a byte read back different); LoadStopped;
    // PortStopped or NotInstalled (of boards[lane]); or the sink's status.
    Status status = Status::Ok;
    uint64_t bytes = 0;     // handed to the sink
    int lane = 0;           // the board that ended the work
    int32_t unstableAt = 0; // with VerifyDifference: the board address and its two values
    uint8_t first = 0;
    uint8_t second = 0;
};

// Every byte read goes into the board's known-contents record as the link
// reads it; a board that read back unstable is forgotten, as nothing read
// through that cable can be trusted.
ReadOutcome ReadBoard(const ReadJob& job, const ReadSink& sink);
