// SPDX-License-Identifier: GPL-2.0-or-later
// A load onto a board set for an EPROM type (type= in its port form): the
// target reads the type's first bytes only, so a byte that lands at or above
// them would never be read, and the image does not fit. The first such byte
// ends the writing; the rest of the file is only counted, so that the
// refusal can say how much of the image lies beyond.
#pragma once
#include "images/image_sink.h"
#include "link/link.h"

#include <cstdint>
#include <string>

struct EpromFit {
    CoveringSink cover;
    const EpromType* type = nullptr;
    std::string typeName;        // as the port form wrote it: "27C256"
    unsigned long bytes = 0;     // every byte the file gave, written or not
    bool beyond = false;         // one would have landed at or above the type's size
    uint32_t firstSource = 0;    // where in the file the first of those came from
    uint32_t lowBeyond = 0;      // the lowest and highest board cells they were meant for
    uint32_t highBeyond = 0;
};

// A sink in front of covered that passes every byte on until one would land
// at or above the board's type's size; from then on it passes none and counts
// them all. Covered itself when the board has no type.
ImageSink FittingEprom(EpromFit& fit, const Board& board, const ImageSink& covered);
// The reason of the refusal: "40960 bytes, a 27256 holds 32768: bytes
// 8000h-9FFFh would never be read (the first from file position 8000h)",
// with "line 12" for a text file (lines).
std::string BeyondEpromWords(const EpromFit& fit, bool lines);
