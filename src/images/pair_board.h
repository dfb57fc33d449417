// One board of a pair load: its half of the image, the pass over it that
// runs in the board's own thread, and what is reported of it afterwards.
#pragma once
#include "images/compare.h"
#include "images/delta_load.h"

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
};

// The reading hands a half over this many bytes at a time, so that a
// board's thread starts on the first bytes while the rest are read.
constexpr std::size_t HalfChunkBytes = 4096;

// What the pass over a half does, the same for both boards.
struct HalfWork {
    bool verify = false;    // each byte written is read back
    bool compare = false;   // each byte is read and compared; nothing is written
    bool checksum = false;  // afterwards the board's EPROM range is read back
};

// The chunks on their way from the reading to the board's thread.
struct alignas(64) HalfQueue {
    std::mutex lock;
    std::condition_variable handed;
    std::deque<std::vector<HalfByte>> chunks;
    bool closed = false;  // the reading is over: no chunk follows
};

// Each board on cache lines of its own: the two threads write their own
// board's counts while the other one's are read.
struct alignas(64) PairBoard {
    int lpt = 0;
    int lane = 0;                 // 0: the even bytes, 1: the odd ones
    const HalfWork* work = nullptr;
    uint16_t dataPort = 0;
    std::vector<HalfByte> bytes;  // in the order of the file: all before the thread starts, or from the queue
    std::size_t handed = 0;       // bytes the pass reached, the one that failed among them
    std::size_t done = 0;         // of them, the bytes the board holds (or that were compared)
    bool failed = false;          // a byte did not read back: the pass ended there
    bool stopped = false;         // Ctrl+C or a kill ended the pass between two bytes
    bool portFailed = false;      // the port stopped answering: what followed never arrived
    bool holds = false;           // every byte of the half is done
    DeltaLoad delta;              // NoRecord unless a delta load trusts the record
    CompareTally compare;         // with compare
    bool reachedAny = false;      // the pass reached a byte, the highest address of them:
    int32_t highest = 0;          // what a checksum's range is chosen by
    std::vector<uint8_t> range;   // with checksum: the EPROM range read back
    HalfQueue queue;
};

// The reading's side of the queue: chunk goes over (and is left empty);
// after the last, the queue is closed.
void HandOver(PairBoard& board, std::vector<HalfByte>& chunk);
void CloseQueue(PairBoard& board);

// "LPT1 even:", "LPT2 odd: ": as wide as each other, so that what follows
// them lines up.
std::string BoardLabel(const PairBoard& board);
// Judges the board's record by its half (all in bytes); says so when it is
// not trusted.
void PrepareBoardDelta(PairBoard& board);
// The whole pass over the half, chunk by chunk until the queue is closed;
// the thread's function.
void WorkOnBoard(PairBoard* board);
// What the options asked for, for this board; false when a compare found a
// difference or a checksum could give no figures.
bool ShowBoardReport(const PairBoard& board, const HalfWork& work, bool delta, bool map);
