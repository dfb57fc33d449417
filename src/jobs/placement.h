// SPDX-License-Identifier: GPL-2.0-or-later
// Where the bytes of a load land on the board, and whether one lands on
// another. Intel hex and S1 addresses wrap at 128 KB and the link has 18
// address lines, so a byte far above the image (a PIC's configuration word,
// an AVR's fuses) can come down on the reset vector; nothing else would say
// so, and a verify would pass.
#pragma once
#include "images/format_guess.h"
#include "images/image_sink.h"

#include <cstdint>
#include <string>
#include <vector>

// Bytes at consecutive addresses, both where they were meant to go and
// where they went: from meant and landed up.
struct PlacedRun {
    unsigned long count = 0;
    uint32_t meant = 0;
    uint32_t landed = 0;
};

// A count of bytes and the runs they came in: each run is told on its own,
// so that two places far apart (an AVR's EEPROM and fuse bytes, 64 KB
// apart) are not told as one range that covers neither.
struct PlacedSpan {
    unsigned long count = 0;
    std::vector<PlacedRun> runs;
};

// The first byte that would have landed on a cell this load had already
// given another value.
struct AddressConflict {
    bool found = false;
    uint32_t meant = 0;    // the file address it was meant for
    uint32_t landed = 0;   // the board cell
    uint32_t source = 0;   // its line, or its file position
    uint8_t value = 0;
    uint32_t firstSource = 0;
    uint8_t firstValue = 0;
};

struct Placement {
    CoveringSink cover;
    uint32_t offset = 0;          // taken off an image address to give the file's own
    bool lines = true;            // sources are lines (text files), else file positions
    const char* meantWords = "file addresses";  // what the addresses meant are
    uint32_t base = 0;            // taken off the file's addresses before the offset (-z)
    std::vector<uint64_t> taken;  // one bit per board cell this load wrote
    std::vector<uint8_t> values;
    std::vector<uint32_t> sources;
    PlacedSpan wrapped;           // landed elsewhere than their address says
    PlacedSpan aboveTop;          // landed above 1FFFFh, where no EPROM reads
    AddressConflict conflict;
    unsigned long placed = 0;     // bytes that went on
    bool guessing = false;        // a binary file's load: head keeps its first bytes
    uint8_t head[GuessBytes] = {};  // for a guess at the file's type
    std::size_t headCount = 0;
};

// A sink in front of covered that passes every byte on unless it would land
// on a cell the load gave another value: then the load ends with
// AddressConflict, the bytes before it written.
ImageSink CheckingPlacement(Placement& placement, uint32_t offset, bool lines, const ImageSink& covered);

// What a load's bytes did that they were not meant to: those a wrap moved
// and those that landed above 1FFFFh, a line for each run ("8 bytes
// wrapped round: ..."); past a few runs of a kind, one line for the rest.
std::vector<std::string> PlacementLines(const Placement& placement);
// Where in the file a byte came from: "line 12" of a text file (lines), else
// "file position 1F00h".
std::string FileSourceWords(bool lines, uint32_t source);
// The reason of a failed load for its standard-error line.
std::string ConflictWords(const Placement& placement);
