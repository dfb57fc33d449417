// SPDX-License-Identifier: GPL-2.0-or-later
// The board as it is set up: the EPROM type it stands in for, of which the
// target sees the first bytes only, and the lines that the wiring between
// the target's socket and the board exchanges. Every address and value the
// program handles is the target's; the link turns them into the board's on
// the way there and back.
#pragma once
#include <cstdint>
#include <string>

// A0-A16 reach the largest socket (a 27010); D0-D7 every one.
constexpr int SocketAddressLines = 17;
constexpr int SocketDataLines = 8;

struct EpromType {
    const char* name;   // as the help pages list it: "27256"
    uint32_t size;      // bytes the target sees
    int addressLines;   // A0 up to A(addressLines - 1)
};

// Two lines the wiring exchanges, by number (A13 is 13, D7 is 7).
struct LineSwap {
    uint8_t first;
    uint8_t second;
};

struct BoardSetup {
    const EpromType* type = nullptr;  // null: not said, the whole board
    bool typeWithC = false;           // written as on CMOS chips: 27C256
    LineSwap addressSwaps[SocketAddressLines / 2] = {};
    int addressSwapCount = 0;
    LineSwap dataSwaps[SocketDataLines / 2] = {};
    int dataSwapCount = 0;
};

// What follows "type=" ("27256", "27C256") and "swap=" ("A13:A14",
// "D0:D7"), into setup; false with the reason when it is refused.
bool ParseBoardType(const std::string& text, BoardSetup& setup, std::string& error);
bool ParseLineSwap(const std::string& text, BoardSetup& setup, std::string& error);
inline bool HasLineSwaps(const BoardSetup& setup) { return setup.addressSwapCount + setup.dataSwapCount > 0; }

// The wiring exchanges lines in pairs, so each of these is its own inverse:
// the target's address or value gives the board's, and the board's the target's.
int32_t SwapAddressLines(const BoardSetup& setup, int32_t address);
uint8_t SwapDataLines(const BoardSetup& setup, uint8_t value);

// The smallest type that holds address (counted from 0); null when it is
// past every one.
const EpromType* SmallestEpromType(uint32_t address);

// "27256" or "27C256" as it was written; empty when no type was said.
std::string EpromTypeName(const BoardSetup& setup);
// How the messages name the setup: "a 27256; A0/A1 and D0/D7 swapped";
// empty when nothing was said.
std::string DescribeBoardSetup(const BoardSetup& setup);
