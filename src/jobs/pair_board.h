// SPDX-License-Identifier: GPL-2.0-or-later
// One board of a pair load: its half of the image on its way from the
// reading, the pass over it that runs in the board's own thread (the
// board's sink chain, as a single load's), and what is reported of it
// afterwards.
#pragma once
#include "jobs/chain.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct HalfByte {
    int32_t address;
    uint8_t value;
    uint32_t source;  // the line or file position it came from
};

// The reading hands a half over this many bytes at a time, so that a
// board's thread starts on the first bytes while the rest are read, and
// waits while this many chunks are queued: a half never holds more than a
// board's worth of bytes at once, whatever the file's size.
constexpr std::size_t HalfChunkBytes = 4096;
constexpr std::size_t MaxChunksQueued = 64;

// The chunks on their way from the reading to the board's thread.
struct alignas(64) HalfQueue {
    std::mutex lock;
    std::condition_variable handed;  // a chunk came, or the reading is over
    std::condition_variable taken;   // room for a chunk, or the pass is over
    std::deque<std::vector<HalfByte>> chunks;
    bool closed = false;  // the reading is over: no chunk follows
    bool ended = false;   // the pass is over: a chunk handed now is dropped
};

// Each board on cache lines of its own: the two threads write their own
// board's counts while the other one's are read.
struct alignas(64) PairBoard {
    int lane = 0;                 // 0: the even bytes, 1: the odd ones
    BoardTarget target;
    const Plan* plan = nullptr;
    bool threaded = false;        // its pass runs in a thread of its own
    Chain chain;
    ImageSink sink;
    DeltaLoad delta;              // NoRecord unless a delta load trusts the record
    std::size_t handed = 0;       // bytes the pass reached, the one that failed among them
    std::size_t done = 0;         // of them, the bytes the board holds (or that were compared)
    Status status = Status::Ok;   // how the pass ended: a verify difference, a stop, a failed port
    bool holds = false;           // every byte of the half is done
    std::vector<uint8_t> range;   // with checksum: the EPROM range read back
    HalfQueue queue;
};

// Makes the board's chain for the plan; delta must be judged first.
void SetUpBoardChain(PairBoard& board, const Plan& plan);
// The reading's side of the queue: chunk goes over (and is left empty),
// waiting while the queue is full; after the last, the queue is closed. A
// board with no thread of its own takes the chunk at once.
void HandOver(PairBoard& board, std::vector<HalfByte>& chunk);
void CloseQueue(PairBoard& board);

// The whole pass over the half, chunk by chunk until the queue is closed;
// the thread's function.
void WorkOnBoard(PairBoard* board);
// What follows the pass of a board with no thread of its own.
void EndBoardPass(PairBoard& board);
