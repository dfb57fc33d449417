// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/image_map.h"

#include "images/image_types.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr uint32_t BlockSize = MapBlockSize;
constexpr uint32_t BlocksPerRow = 32;
constexpr uint32_t BoardBlocks = MapBoardBlocks;
// 20000h / 400h gives 128 blocks, four rows of 32. The board's 18 address lines reach 256, so
// blocks 128 to 255 are the ones above.
constexpr uint32_t MemoryBlocks = (MemoryTop + 1) / BlockSize;  // the 128 KB shown in full
// Works as a mask because the board's size is a power of two.
constexpr uint32_t AddressMask = KnownBoardSize - 1;
constexpr char WrittenMark = '#';
constexpr char EmptyMark = '.';
constexpr char DifferenceMark = 'X';
constexpr char StopMark = 'S';
constexpr const char* Indent = "  ";

Status WriteMapped(void* context, const ImageByte& byte)
{
    auto& map = *static_cast<ImageMap*>(context);
    // The covered sink goes first, because its answer decides which mark the byte gets; that
    // status is then returned unchanged.
    const Status status = SinkWrite(map.cover.covered, byte);
    // Only verify finds a difference; a byte that a stop, a failed port or
    // anything else kept from the board was not written, and the load
    // stopped there.
    if (status == Status::Ok || status == Status::VerifyDifference)
        MapImageByte(map, byte.address, status == Status::VerifyDifference);
    else
        MapStopAt(map, byte.address);
    return status;
}

// Five digits are enough for a board address, whose highest is 3FFFFh.
std::string Hex5(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(value));
    return text;
}

std::string Row(const ImageMap& blocks, uint32_t firstBlock, uint32_t endBlock)
{
    std::string row = Indent + Hex5(firstBlock * BlockSize) + " ";
    // One mark per block, the gravest first: a difference hides a stop, and a stop hides written
    // bytes in the same block. endBlock cuts the row short when the type has fewer blocks than a
    // row, as with the 8 of a 2764.
    for (uint32_t block = firstBlock; block < firstBlock + BlocksPerRow && block < endBlock; ++block)
        row += blocks.differs[block]     ? DifferenceMark
               : blocks.stoppedIn[block] ? StopMark
               : blocks.written[block]   ? WrittenMark
                                         : EmptyMark;
    return row;
}

// "20000-207FF, 3FC00-3FFFF": the runs of blocks written above the 128 KB.
std::string RunsAbove(const ImageMap& blocks)
{
    std::string runs;
    for (uint32_t block = MemoryBlocks; block < BoardBlocks; ++block) {
        if (!blocks.written[block]) continue;
        uint32_t last = block;
        while (last + 1 < BoardBlocks && blocks.written[last + 1]) ++last;
        if (!runs.empty()) runs += ", ";
        // The end is the last byte of the last block: with blocks 128 and 129 written, 130 * 400h
        // - 1 gives 207FFh. The bounds are those of whole blocks, even if a single byte was
        // written in them.
        runs += Hex5(block * BlockSize) + "-" + Hex5((last + 1) * BlockSize - 1);
        // The loop's own step then goes on behind the run, so no block is listed twice.
        block = last;
    }
    return runs;
}

}  // namespace

ImageSink Mapping(ImageMap& map, const ImageSink& covered, const Board* board)
{
    // Marks of an earlier load are cleared, so the map must not be set up again before its lines
    // have been taken.
    map = ImageMap{};
    map.cover.covered = covered;
    if (const EpromType* type = board ? EpromTypeOf(*board) : nullptr) {
        map.shownBlocks = type->size / BlockSize;
        map.typeName = EpromTypeName(*board->setup);
    }
    return Covering(map.cover, WriteMapped);
}

void MapStopAt(ImageMap& map, int32_t address)
{
    // The mask wraps the address as the board does: 40000h falls into block 0 and -1 into block
    // 255, so the index stays inside the arrays.
    map.stoppedIn[(static_cast<uint32_t>(address) & AddressMask) / BlockSize] = true;
    map.stopped = true;
}

void MapImageByte(ImageMap& map, int32_t address, bool differs)
{
    const uint32_t block = (static_cast<uint32_t>(address) & AddressMask) / BlockSize;
    // A block that differs counts as written too, which lets RunsAbove and the warning find it.
    // Marks are only ever set, so one differing byte marks its block for the rest of the load.
    map.written[block] = true;
    if (differs) map.differs[block] = true;
}

std::vector<std::string> ImageMapLines(const ImageMap& blocks)
{
    // shownBlocks is 0 without an EPROM type, and the full 128 KB is shown.
    const uint32_t shown = blocks.shownBlocks ? blocks.shownBlocks : MemoryBlocks;
    const std::string whose = blocks.typeName.empty() ? "" : " of the " + blocks.typeName;
    std::string heading = std::string(Indent) + "1 KB blocks" + whose + ": " + WrittenMark + " written, " + EmptyMark +
                          " not written, " + DifferenceMark + " verify difference";
    if (blocks.stopped) heading += std::string(", ") + StopMark + " stopped";
    std::vector<std::string> lines{heading};
    for (uint32_t block = 0; block < shown; block += BlocksPerRow) lines.push_back(Row(blocks, block, shown));
    // Looks for the first written block above 1FFFFh and stops there, so there is at most one
    // extra row and one warning.
    for (uint32_t block = MemoryBlocks; block < BoardBlocks; ++block) {
        if (!blocks.written[block]) continue;
        // The row of the first block above; the warning names them all.
        lines.push_back(Row(blocks, block / BlocksPerRow * BlocksPerRow, BoardBlocks));
        lines.push_back(std::string(Indent) + "Warning: written above 1FFFFh: " + RunsAbove(blocks));
        break;
    }
    return lines;
}

