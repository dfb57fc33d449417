// SPDX-License-Identifier: GPL-2.0-or-later
// Where a load put the image: one mark per 1 KB block of the 128 KB (of the
// EPROM type the board is set for, when its port form says one), from the
// bytes on their way to the sink it covers, so a wrong offset, an image too
// big or one that wrapped around shows at a glance.
#pragma once
#include "images/image_sink.h"
#include "link/link.h"
#include "platform/known_store.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t MapBlockSize = 0x400;
constexpr uint32_t MapBoardBlocks = KnownBoardSize / MapBlockSize;  // what the 18 address lines reach

struct ImageMap {
    CoveringSink cover;
    bool written[MapBoardBlocks] = {};
    bool differs[MapBoardBlocks] = {};
    bool stoppedIn[MapBoardBlocks] = {};  // a stop kept its next byte from the board
    bool stopped = false;
    uint32_t shownBlocks = 0;  // the rows cover these; all of the 128 KB when 0
    std::string typeName;      // the board's EPROM type, which the heading names
};
// An empty map that marks each byte the covered sink is given; for a board
// set for an EPROM type, of that type's blocks.
ImageSink Mapping(ImageMap& map, const ImageSink& covered, const Board* board = nullptr);
// Marks a byte, differs for one that did not read back.
void MapImageByte(ImageMap& map, int32_t address, bool differs);
// Marks the block of the byte that a stop (a signal, Esc, a port that
// stopped answering) kept from the board.
void MapStopAt(ImageMap& map, int32_t address);
// A heading (which names the stop's mark only when there is one), four rows
// of 32 blocks with their address in front (as many as the board's type
// has, the last one shorter for a 2764), and for blocks written above 1FFFFh
// a fifth row and one warning line.
std::vector<std::string> ImageMapLines(const ImageMap& map);
