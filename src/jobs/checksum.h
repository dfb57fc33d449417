// SPDX-License-Identifier: GPL-2.0-or-later
// Checksum (-k): after the operation, the 16-bit sum and CRC-32 of the
// smallest EPROM type's range that holds the highest address the image
// wrote, read back from the board: the figures an EPROM programmer shows.
#pragma once
#include "images/image_sink.h"
#include "link/link.h"

#include <cstdint>
#include <string>
#include <vector>

struct EpromRange {
    const char* type;  // "2764" .. "27010"; null when none holds the address
    int32_t size;
};

// Sum of the bytes, modulo 10000h: the figure an EPROM programmer shows.
uint16_t Sum16(const uint8_t* data, std::size_t size);

// The smallest type whose range (from 0) holds address.
EpromRange SmallestEpromHolding(int32_t address);

// The range to read back for an image whose highest address is highest;
// no type when it wrote nothing (wrote false) or reached past every type.
EpromRange ChecksumRange(bool wrote, int32_t highest);
// The range as the board holds it.
std::vector<uint8_t> ReadEpromRange(const Board& board, const EpromRange& range);

// A sink that notes the highest address of the bytes on their way and
// passes every call on.
struct ChecksumJob {
    CoveringSink cover;
    bool wrote = false;
    int32_t highest = 0;
};
ImageSink NotingHighest(ChecksumJob& job, const ImageSink& covered);
