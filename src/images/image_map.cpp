#include "images/image_map.h"

#include "images/image_writer.h"
#include "platform/console/console.h"
#include "platform/known_store.h"
#include "state/settings.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr uint32_t BlockSize = 0x400;
constexpr uint32_t BlocksPerRow = 32;
constexpr uint32_t BoardBlocks = KnownBoardSize / BlockSize;   // what the 18 address lines reach
constexpr uint32_t MemoryBlocks = (MemoryTop + 1) / BlockSize;  // the 128 KB shown in full
constexpr uint32_t AddressMask = KnownBoardSize - 1;
constexpr char WrittenMark = '#';
constexpr char EmptyMark = '.';
constexpr char DifferenceMark = 'X';
constexpr const char* Indent = "  ";

struct BlockMap {
    bool written[BoardBlocks];
    bool differs[BoardBlocks];
    ImageWriter covered;
};
BlockMap blocks{};

void BeginMapped(void*)
{
    BeginCovered(blocks.covered);
}

void Mark(int32_t address, bool differs)
{
    const uint32_t block = (static_cast<uint32_t>(address) & AddressMask) / BlockSize;
    blocks.written[block] = true;
    if (differs) blocks.differs[block] = true;
}

bool WriteMapped(void*, const ImageByte& byte)
{
    const bool same = blocks.covered.write(blocks.covered.context, byte);
    Mark(byte.address, !same);
    return same;
}

void FinishMapped(void*, bool complete)
{
    FinishCovered(blocks.covered, complete);
}

std::string Hex5(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(value));
    return text;
}

std::string Row(uint32_t firstBlock)
{
    std::string row = Indent + Hex5(firstBlock * BlockSize) + " ";
    for (uint32_t block = firstBlock; block < firstBlock + BlocksPerRow; ++block)
        row += blocks.differs[block] ? DifferenceMark : blocks.written[block] ? WrittenMark : EmptyMark;
    return row;
}

// "20000-207FF, 3FC00-3FFFF": the runs of blocks written above the 128 KB.
std::string RunsAbove()
{
    std::string runs;
    for (uint32_t block = MemoryBlocks; block < BoardBlocks; ++block) {
        if (!blocks.written[block]) continue;
        uint32_t last = block;
        while (last + 1 < BoardBlocks && blocks.written[last + 1]) ++last;
        if (!runs.empty()) runs += ", ";
        runs += Hex5(block * BlockSize) + "-" + Hex5((last + 1) * BlockSize - 1);
        block = last;
    }
    return runs;
}

}  // namespace

void StartImageMap()
{
    blocks = BlockMap{};
    blocks.covered = CurrentImageWriter();
    UseImageWriter({BeginMapped, WriteMapped, FinishMapped, nullptr});
}

void StopImageMap() { UseImageWriter(blocks.covered); }

void ClearImageMap() { blocks = BlockMap{}; }

void MapImageByte(int32_t address, bool differs) { Mark(address, differs); }

std::vector<std::string> ImageMapLines()
{
    std::vector<std::string> lines{std::string(Indent) + "1 KB blocks: " + WrittenMark + " written, " + EmptyMark +
                                   " not written, " + DifferenceMark + " verify difference"};
    for (uint32_t block = 0; block < MemoryBlocks; block += BlocksPerRow) lines.push_back(Row(block));
    for (uint32_t block = MemoryBlocks; block < BoardBlocks; ++block) {
        if (!blocks.written[block]) continue;
        // The row of the first block above; the warning names them all.
        lines.push_back(Row(block / BlocksPerRow * BlocksPerRow));
        lines.push_back(std::string(Indent) + "Warning: written above 1FFFFh: " + RunsAbove());
        break;
    }
    return lines;
}

void ShowImageMap()
{
    for (const std::string& line : ImageMapLines()) WriteLine(line);
}
