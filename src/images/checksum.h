// Checksum (-k): after the operation, the 16-bit sum and CRC-32 of the
// smallest EPROM type's range that holds the highest address the image
// wrote, read back from the board: the figures an EPROM programmer shows.
#pragma once
#include <cstdint>

struct EpromRange {
    const char* type;  // "2764" .. "27010"; null when none holds the address
    int32_t size;
};

// The smallest type whose range (from 0) holds address.
EpromRange SmallestEpromHolding(int32_t address);

// Puts a writer in the slot that notes the highest address and passes every
// call on to the writer it replaces.
void StartChecksum();
// Reads the range back and prints type, range, sum and CRC-32; puts back the
// writer StartChecksum replaced. False when no figures could be given (the
// image wrote nothing, or reached past every EPROM type).
bool ReportChecksum();
