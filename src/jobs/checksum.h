// SPDX-License-Identifier: GPL-2.0-or-later
// Checksum (-k): after the operation, the 16-bit sum and CRC-32 of the
// range of the EPROM type the board is set for, or else of the smallest
// type's that holds the highest address the image wrote, read back from the
// board: the figures an EPROM programmer shows.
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

// A sink that notes the highest address of the bytes on their way and
// passes every call on.
struct ChecksumJob {
    CoveringSink cover;
    bool wrote = false;
    int32_t highest = 0;
    const EpromType* boardType = nullptr;  // the type the board is set for, if said
};
ImageSink NotingHighest(ChecksumJob& job, const EpromType* boardType, const ImageSink& covered);

// The range to read back: the board's type's, or the smallest type's that
// holds the highest address; no type when the image wrote nothing or
// reached past every type.
EpromRange ChecksumRange(const ChecksumJob& job);
// The range as the board holds it.
std::vector<uint8_t> ReadEpromRange(const Board& board, const EpromRange& range);
