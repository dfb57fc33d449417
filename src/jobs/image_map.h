// SPDX-License-Identifier: GPL-2.0-or-later
// Where a load put the image: one mark per 1 KB block of the 128 KB, from
// the bytes on their way to the sink it covers, so a wrong offset, an image
// too big or one that wrapped around shows at a glance.
#pragma once
#include "images/image_sink.h"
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
};
// An empty map that marks each byte the covered sink is given.
ImageSink Mapping(ImageMap& map, const ImageSink& covered);
// Marks a byte, differs for one that did not read back.
void MapImageByte(ImageMap& map, int32_t address, bool differs);
// Marks the block of the byte that a stop (a signal, Esc, a port that
// stopped answering) kept from the board.
void MapStopAt(ImageMap& map, int32_t address);
// A heading (which names the stop's mark only when there is one), four rows
// of 32 blocks with their address in front, and for blocks written above
// 1FFFFh a fifth row and one warning line.
std::vector<std::string> ImageMapLines(const ImageMap& map);
